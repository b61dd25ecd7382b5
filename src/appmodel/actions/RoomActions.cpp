#include "actions/RoomActions.h"
#include "ErrorMessage.h"

#include "automation/KakaoError.h"
#include "board/RoomBoardState.h"
#include "core/TranscriptFilename.h"
#include "permission/QuillAccessibilityAccess.h"
#include "platform/FileSystemError.h"
#include "platform/Text.h"

#include <QFileInfo>

RoomActions::RoomActions(RoomBoardState& board, std::function<void()> activate, QObject* parent)
    : QObject(parent), board(board), activate(std::move(activate)) {}

// A job still running ends at its next step.
RoomActions::~RoomActions() {
    lifetime.cancel();
}

RoomActions::Action RoomActions::exportAction() const {
    return Action::exportTo(board.exportFolder());
}

RoomActions::Action RoomActions::downloadAction(KakaoTalk::DrawerTab tab) const {
    return Action::download(tab, board.exportFolder());
}

void RoomActions::run(const QUuid& roomID, const Action& action, std::optional<int> index,
                      std::optional<KakaoTalk::SearchResults> held) {
    if (board.running() || board.readingTranscript() || !board.kakao())
        return;
    QString name;
    for (const SavedRoom& room : board.rooms())
        if (room.id == roomID)
            name = room.name;
    if (name.isEmpty() && !held)
        return;
    board.setRunning(true);
    board.setActivity(RoomActivity{RoomActivity::Working{index ? openingPicked : searching}}, roomID);
    job(this, board.kakao(), roomID, action, index, std::move(held), name, lifetime.token());
}

QCoro::Task<void> RoomActions::job(QPointer<RoomActions> self, QPointer<KakaoTalk> kakao, QUuid roomID,
                                   Action action, std::optional<int> index,
                                   std::optional<KakaoTalk::SearchResults> held, QString name,
                                   CancelToken token) {
    std::exception_ptr failure;
    std::optional<KakaoTalk::SearchResults> results = std::move(held);
    if (!results) {
        try {
            if (!kakao)
                throw Cancelled();
            results = co_await kakao->searchRooms(name, token);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    RoomBoardState* board = &self->board;
    QUuid id = roomID;
    std::optional<KakaoTalk::RoomResult> outcome;
    if (!failure) {
        if (!mergesTeamChat(*board, roomID, name, results->name))
            id = board->repairSavedRoom(roomID, results->name);
        board->setActivity(board->activity(), id);
        if (!index && results->rows.size() >= 2) {
            // Several rooms bear the name: the user picks one; the messenger's search stays as it is.
            board->setActivity(std::nullopt, id);
            board->setPendingNumberSearch(*results);
            if (self->activate)
                self->activate();
            board->setSheet(RoomBoardSheet{RoomBoardSheet::SearchResults{*results, id, action}});
            self->finish();
            co_return;
        }
        const auto progress = std::visit(
            [](const auto& a) -> std::optional<QString> {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, Action::Export>)
                    return exporting;
                else if constexpr (std::is_same_v<T, Action::Drawer>)
                    return openingDrawer;
                else if constexpr (std::is_same_v<T, Action::Download>)
                    return downloading;
                else
                    return std::nullopt;
            },
            action.value);
        if (progress)
            board->setActivity(RoomActivity{RoomActivity::Working{*progress}}, id);
        try {
            if (!kakao)
                throw Cancelled();
            outcome = co_await kakao->openRoom(*results, index.value_or(0), action, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (failure) {
        board->setActivity(RoomActivity{RoomActivity::Failed{describe(failure)}}, id);
        if (self->activate)
            self->activate();
        self->finish();
        co_return;
    }
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, KakaoTalk::RoomResult::Exported>) {
                board->markRecent(id, exportTime(r.file, QDateTime::currentDateTimeUtc()));
                board->setActivity(RoomActivity{RoomActivity::Exported{}}, id);
                board->bumpExportListRevision();
                if (self->activate)
                    self->activate();
            } else if constexpr (std::is_same_v<T, KakaoTalk::RoomResult::Downloaded>) {
                board->markRecent(id, std::nullopt);
                board->setActivity(RoomActivity{r.result}, id);
            } else if constexpr (std::is_same_v<T, KakaoTalk::RoomResult::Opened>) {
                board->markRecent(id, std::nullopt);
                board->setActivity(RoomActivity{RoomActivity::Opened{}}, id);
            } else {
                board->markRecent(id, std::nullopt);
                board->setActivity(RoomActivity{RoomActivity::OpenedDrawer{}}, id);
            }
        },
        outcome->value);
    self->finish();
}

bool RoomActions::mergesTeamChat(const RoomBoardState& board, const QUuid& roomID, const QString& asked,
                                 const QString& settled) {
    // The search settles on another name only by dropping a team-chat prefix (and the blanks after it), and
    // that shorter name may be another room's.
    if (text::same(asked, settled))
        return false;
    for (const SavedRoom& room : board.rooms())
        if (room.id != roomID && text::same(room.name, settled))
            return true;
    return false;
}

void RoomActions::finish() {
    board.setRunning(false);
    board.accessibility().refresh();
}

void RoomActions::pick(int index, const std::function<void()>& closeSheet) {
    const std::optional<RoomBoardSheet>& sheet = board.sheet();
    const auto* shown = sheet ? std::get_if<RoomBoardSheet::SearchResults>(&sheet->value) : nullptr;
    if (!shown || !board.pendingNumberSearch())
        return;
    const RoomBoardSheet::SearchResults held = *shown;
    // Taken first, so closing the sheet does not end the search the pick goes on with.
    board.setPendingNumberSearch(std::nullopt);
    if (closeSheet)
        closeSheet();
    if (board.sheet())
        board.setSheet(std::nullopt);
    run(held.roomID, held.action, index, held.results);
}

QString RoomActions::describe(const std::exception_ptr& error) {
    return errorMessage(error, KakaoError::message(KakaoError::Kind::interactionFailed));
}

QDateTime RoomActions::exportTime(const QString& file, const QDateTime& now) {
    const QFileInfo info(file);
    QString stem = info.fileName();
    const int dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        stem.truncate(dot);
    if (const auto name = TranscriptFilename::fromStem(stem))
        return name->date;
    return now;
}
