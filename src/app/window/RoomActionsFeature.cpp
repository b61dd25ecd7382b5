#include "actions/RoomActionsFeature.h"

#include "actions/RoomActions.h"
#include "actions/WorkspaceActions.h"
#include "archive/ArchiveFeature.h"
#include "archive/TranscriptOpener.h"
#include "board/RoomBoardState.h"
#include "picker/ChatNumberPicker.h"
#include "picker/ChatPicker.h"
#include "rooms/MainPane.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomEditorPane.h"
#include "sheets/BoardSheetHost.h"

#include <QPointer>

namespace {
// The dialog a callback closes, known only once the dialog exists.
using DialogSlot = std::shared_ptr<QPointer<QDialog>>;

std::function<void()> closer(const DialogSlot& slot, QDialog::DialogCode code) {
    return [slot, code] {
        if (*slot)
            (*slot)->done(code);
    };
}
} // namespace

RoomActionsFeature::RoomActionsFeature(RoomBoard& board, ArchiveFeature& archive)
    : QObject(&board), board(board), archive(archive) {
    QPointer<QWidget> window(&board);
    roomActions = new RoomActions(
        board.state(),
        [window] {
            if (!window)
                return;
            window->window()->raise();
            window->window()->activateWindow();
        },
        this);
    RoomActions* actions = roomActions;
    RoomBoardState* state = &board.state();

    archive.sheets().setFactory(
        RoomBoardSheet::Kind::searchResults,
        [actions](const RoomBoardSheet& sheet, QWidget* parent) -> QDialog* {
            const auto& results = std::get<RoomBoardSheet::SearchResults>(sheet.value);
            auto slot = std::make_shared<QPointer<QDialog>>();
            auto* dialog = new ChatNumberPicker(
                results.results.name, static_cast<int>(results.results.rows.size()),
                [actions, slot](int index) { actions->pick(index, closer(slot, QDialog::Accepted)); },
                closer(slot, QDialog::Rejected), parent);
            *slot = dialog;
            return dialog;
        });
    archive.sheets().setFactory(RoomBoardSheet::Kind::picker,
                                [actions, state](const RoomBoardSheet&, QWidget* parent) -> QDialog* {
                                    auto slot = std::make_shared<QPointer<QDialog>>();
                                    auto* dialog = new ChatPicker(
                                        *state->kakao(), state->accessibility(),
                                        [state, slot](const QString& name) {
                                            state->setDraft(name);
                                            closer(slot, QDialog::Accepted)();
                                        },
                                        closer(slot, QDialog::Rejected), parent);
                                    *slot = dialog;
                                    return dialog;
                                });
    board.editorPane()->setPickerAvailable(true);

    connect(state, &RoomBoardState::selectionChanged, this, &RoomActionsFeature::placeControls);
    connect(state, &RoomBoardState::roomsChanged, this, &RoomActionsFeature::placeControls);
    placeControls();
}

void RoomActionsFeature::placeControls() {
    const std::optional<SavedRoom> room = board.state().selectedRoom();
    const std::optional<QUuid> id = room ? std::optional<QUuid>(room->id) : std::nullopt;
    if (placed && shownFor == id)
        return;
    placed = true;
    shownFor = id;
    TranscriptOpener* opener = &archive.opener();
    board.mainPane()->setActions(
        new WorkspaceActions(board.state(), *roomActions, [opener] { opener->chooseTranscript(); }));
}
