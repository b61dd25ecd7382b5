/*
 * Connects the board's rooms to the messenger actions. The constructor creates the actions,
 * registers factories that build the number sheet and the room picker, and then follows the rooms'
 * signals. Each change of the selection or of the room list runs placeControls, which gives the
 * main pane new controls only when the selected room's id differs from the one last shown. The
 * sheet callbacks hold the model and the actions as plain pointers, so both have to outlive an
 * open sheet.
 */
#include "window/RoomActionsFeature.h"

#include "actions/WorkspaceActions.h"
#include "appmodel/actions/RoomActions.h"
#include "appmodel/window/RoomBoardModel.h"
#include "archive/TranscriptChooser.h"
#include "picker/ChatNumberPicker.h"
#include "picker/ChatPicker.h"
#include "rooms/MainPane.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomEditorPane.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <QPointer>

namespace {
// The dialog a callback closes, known only once the dialog exists.
using DialogSlot = std::shared_ptr<QPointer<QDialog>>;

// The slot is read when the returned function runs, not when it is made, so the function can go
// into a dialog's constructor before the slot is filled. Once the dialog is destroyed the QPointer
// is null and the call does nothing.
std::function<void()> closer(const DialogSlot& slot, QDialog::DialogCode code) {
    return [slot, code] {
        if (*slot)
            (*slot)->done(code);
    };
}
} // namespace

RoomActionsFeature::RoomActionsFeature(RoomBoard& board, ArchiveFeature& archive, BoardSheetHost& sheets)
    : QObject(&board), board(board), archive(archive) {
    QPointer<QWidget> window(&board);
    roomActions = new RoomActions(
        board.model(),
        [window] {
            if (!window)
                return;
            window->window()->raise();
            window->window()->activateWindow();
        },
        this);
    RoomActions* actions = roomActions;
    RoomBoardModel* model = &board.model();

    sheets.setFactory(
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
    sheets.setFactory(RoomBoardSheet::Kind::picker,
                      [model](const RoomBoardSheet&, QWidget* parent) -> QDialog* {
                          auto slot = std::make_shared<QPointer<QDialog>>();
                          auto* dialog = new ChatPicker(
                              model->action.connection(), model->accessibility(),
                              [model, slot](const QString& name) {
                                  // The draft is set before the dialog is accepted, so code that
                                  // reacts to the closing already finds the name.
                                  model->rooms.setDraft(name);
                                  closer(slot, QDialog::Accepted)();
                              },
                              closer(slot, QDialog::Rejected), parent);
                          *slot = dialog;
                          return dialog;
                      });
    board.editorPane()->setPickerAvailable(true);

    connect(&model->rooms, &RoomsState::selectionChanged, this, &RoomActionsFeature::placeControls);
    connect(&model->rooms, &RoomsState::roomsChanged, this, &RoomActionsFeature::placeControls);
    placeControls();
}

void RoomActionsFeature::placeControls() {
    RoomBoardModel& model = board.model();
    const std::optional<SavedRoom> room = model.rooms.selectedRoom();
    const std::optional<QUuid> id = room ? std::optional<QUuid>(room->id) : std::nullopt;
    // `placed` lets the first call through: with no room selected, `id` and the initial `shownFor`
    // are both empty and would compare equal. Later, a room list change that keeps the selected id
    // leaves the existing controls alone.
    if (placed && shownFor == id)
        return;
    placed = true;
    shownFor = id;
    TranscriptChooser* chooser = &archive.chooser();
    board.mainPane()->setActions(new WorkspaceActions(model.rooms, model.window, model.accessibility(),
                                                      *roomActions,
                                                      [chooser] { chooser->chooseTranscript(); }));
}
