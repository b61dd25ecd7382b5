/*
 * Turns a room command into one coroutine that drives the messenger and reports back through the
 * board's action state. `run` checks that a job may start, marks the state as running and starts
 * `job`, which searches, settles the registered name, opens the room with the action and leaves
 * through `finish`. When several rows match, `job` parks the results in the pending search and the
 * sheet and ends. `pick` takes them back and calls `run` again with an index, so the second job
 * skips the search.
 */
#include "appmodel/actions/RoomActions.h"

#include "appmodel/ErrorMessage.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "core/TranscriptFilename.h"
#include "platform/Text.h"

#include <QFileInfo>

RoomActions::RoomActions(RoomBoardModel& board, std::function<void()> activate, QObject* parent)
    : QObject(parent), board(board), activate(std::move(activate)) {
    // `job` carries the token of `lifetime`, so a board that goes first cancels it too; the
    // destructor covers the opposite order.
    board.action.cancelWhenGone(lifetime);
}

// A job still running ends at its next step.
RoomActions::~RoomActions() {
    lifetime.cancel();
}

RoomActions::Action RoomActions::exportAction() const {
    return Action::exportTo(board.archive.exportFolder());
}

RoomActions::Action RoomActions::downloadAction(KakaoTalk::DrawerTab tab) const {
    return Action::download(tab, board.archive.exportFolder());
}

void RoomActions::run(const QUuid& roomID, const Action& action, std::optional<int> index,
                      std::optional<KakaoTalk::SearchResults> held) {
    // A refused start is silent: no activity is written and the running job's line stays as it is.
    if (!board.window.canStartRoomAction() || !board.action.kakao())
        return;
    QString name;
    for (const SavedRoom& room : board.rooms.rooms())
        if (room.id == roomID)
            name = room.name;
    // An unregistered room has no name to search for. Held results make the name unnecessary,
    // because `job` then skips the search.
    if (name.isEmpty() && !held)
        return;
    // Set before `job` is called, because a QCoro task runs at once up to its first suspension and
    // may reach `finish` before the call returns.
    board.action.setRunning(true);
    board.action.setActivity(RoomActivity{RoomActivity::Working{index ? openingPicked : searching}}, roomID);
    job(this, &board, board.action.connection(), roomID, action, index, std::move(held), name,
        lifetime.token());
}

// Static and taking its arguments by value, since the coroutine outlives the call in `run`: a
// reference parameter would dangle after the first suspension.
QCoro::Task<void> RoomActions::job(QPointer<RoomActions> self, QPointer<RoomBoardModel> model,
                                   std::shared_ptr<KakaoTalk> kakao, QUuid roomID, Action action,
                                   std::optional<int> index, std::optional<KakaoTalk::SearchResults> held,
                                   QString name, CancelToken token) {
    // An error from the search or from opening the room is kept here, so that the owners are
    // checked before the shared failure branch touches any state.
    std::exception_ptr failure;
    std::optional<KakaoTalk::SearchResults> results = std::move(held);
    if (!results) {
        try {
            results = co_await kakao->searchRooms(name, token);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Either object may have been destroyed during the suspension. The raw pointers below are
    // taken only after this check, and it is repeated after the next `co_await`.
    if (!self || !model)
        co_return;
    RoomsState* rooms = &self->board.rooms;
    RoomActionState* state = &self->board.action;
    QUuid id = roomID;
    std::optional<KakaoTalk::RoomResult> outcome;
    if (!failure) {
        // On a clash `id` stays `roomID` and the registered name is untouched. Otherwise the id
        // returned by the repair stands for the room in everything that follows.
        if (!mergesTeamChat(*rooms, roomID, name, results->name))
            id = rooms->repairSavedRoom(roomID, results->name);
        state->setActivity(state->activity(), id);
        // An index means the user has already chosen. Three rows without an index open the sheet;
        // after a pick of index 2 the same three rows go straight to `openRoom` with 2. A single
        // row is opened with index 0.
        if (!index && results->rows.size() >= 2) {
            // Several rooms bear the name: the user picks one; the messenger's search stays as it is.
            state->setActivity(std::nullopt, id);
            // `pick` needs both this pending search and the sheet, and does nothing if either is
            // absent.
            state->setPendingNumberSearch(*results);
            if (self->activate)
                self->activate();
            self->board.window.setSheet(RoomBoardSheet{RoomBoardSheet::SearchResults{*results, id, action}});
            // The running mark must be lifted while the sheet waits, or the `run` that follows a
            // pick would be refused.
            self->finish();
            co_return;
        }
        // A plain open has no text of its own, so the line keeps the text that `run` set.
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
            state->setActivity(RoomActivity{RoomActivity::Working{*progress}}, id);
        try {
            outcome = co_await kakao->openRoom(*results, index.value_or(0), action, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !model)
            co_return;
    }
    if (failure) {
        state->setActivity(RoomActivity{RoomActivity::Failed{automationErrorMessage(failure)}}, id);
        if (self->activate)
            self->activate();
        self->finish();
        co_return;
    }
    // Only an export hands a time to `markRecent`; the other outcomes pass none. Among the
    // outcomes here, only an export calls `activate`.
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, KakaoTalk::RoomResult::Exported>) {
                rooms->markRecent(id, exportTime(r.file, QDateTime::currentDateTimeUtc()));
                state->setActivity(RoomActivity{RoomActivity::Exported{}}, id);
                // The new revision changes the listing key, so the folder is read again and the
                // saved file can appear in the archive.
                self->board.archive.bumpExportListRevision();
                if (self->activate)
                    self->activate();
            } else if constexpr (std::is_same_v<T, KakaoTalk::RoomResult::Downloaded>) {
                rooms->markRecent(id, std::nullopt);
                state->setActivity(RoomActivity{r.result}, id);
            } else if constexpr (std::is_same_v<T, KakaoTalk::RoomResult::Opened>) {
                rooms->markRecent(id, std::nullopt);
                state->setActivity(RoomActivity{RoomActivity::Opened{}}, id);
            } else {
                rooms->markRecent(id, std::nullopt);
                state->setActivity(RoomActivity{RoomActivity::OpenedDrawer{}}, id);
            }
        },
        outcome->value);
    self->finish();
}

// The room's own registration is left out of the comparison. If room 1 settles on a name that room
// 2 bears, the result is true; if no other room bears it, the result is false and the repair may
// go ahead.
bool RoomActions::mergesTeamChat(const RoomsState& rooms, const QUuid& roomID, const QString& asked,
                                 const QString& settled) {
    // The search settles on another name only by dropping a team-chat prefix (and the blanks after it), and
    // that shorter name may be another room's.
    if (text::same(asked, settled))
        return false;
    for (const SavedRoom& room : rooms.rooms())
        if (room.id != roomID && text::same(room.name, settled))
            return true;
    return false;
}

// The ends of `job` that still have their board pass through here. An end that missed it would
// leave the state running and block later actions.
void RoomActions::finish() {
    board.action.setRunning(false);
    board.accessibility().refresh();
}

void RoomActions::pick(int index, const std::function<void()>& closeSheet) {
    const std::optional<RoomBoardSheet>& sheet = board.window.sheet();
    const auto* shown = sheet ? std::get_if<RoomBoardSheet::SearchResults>(&sheet->value) : nullptr;
    // A second pick from the same sheet finds the pending search already taken and stops here.
    if (!shown || !board.action.pendingNumberSearch())
        return;
    // A copy, because `shown` points into the window's sheet, which is destroyed when the sheet
    // closes.
    const RoomBoardSheet::SearchResults held = *shown;
    // Taken first, so closing the sheet does not end the search the pick goes on with.
    board.action.setPendingNumberSearch(std::nullopt);
    if (closeSheet)
        closeSheet();
    // Covers an empty `closeSheet` and one that leaves the sheet set.
    if (board.window.sheet())
        board.window.setSheet(std::nullopt);
    run(held.roomID, held.action, index, held.results);
}

QDateTime RoomActions::exportTime(const QString& file, const QDateTime& now) {
    const QFileInfo info(file);
    QString stem = info.fileName();
    const int dot = stem.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.b.txt" gives "a.b". A name without a dot (-1) or with just
    // a leading one (0) stays whole.
    if (dot > 0)
        stem.truncate(dot);
    if (const auto name = TranscriptFilename::fromStem(stem))
        return name->date;
    return now;
}
