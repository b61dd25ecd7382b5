#pragma once

#include "appmodel/actions/RoomActivity.h"
#include "automation/KakaoPlatform.h"
#include "automation/KakaoTalk.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class RoomsState;

// The room action of the main window: whether its automation task runs, the activity line of the last
// action and the room it belongs to, a search held while the user picks one of several same-name rooms,
// and the window's one messenger connection, which the room picker shares.
//
// An operation on the connection resumes after its waits whether or not the window is still there, so
// each running operation holds the connection (`connection()`) until it ends, and the state's end cancels
// the operations of whoever registered with `cancelWhenGone`, so that they end promptly.
class RoomActionState : public QObject {
    Q_OBJECT
public:
    // `platform` is what the messenger automation drives (none: no automation, as in tests of the board's
    // other rules). The activity line follows the rooms: a saved or removed room loses its line.
    RoomActionState(RoomsState& rooms, std::optional<KakaoPlatform> platform, QObject* parent = nullptr);
    ~RoomActionState() override;

    // The messenger automation, kept for the window's lifetime and by each operation running on it; none
    // without a platform.
    KakaoTalk* kakao() const { return messenger.get(); }
    std::shared_ptr<KakaoTalk> connection() const { return messenger; }
    // `operations` is cancelled when the state goes.
    void cancelWhenGone(const CancelSource& operations) { dependents.push_back(operations); }

    // A room action's automation task runs.
    bool running() const { return isRunning; }
    void setRunning(bool running);

    const std::optional<RoomActivity>& activity() const { return lastActivity; }
    const std::optional<QUuid>& activityRoom() const { return lastActivityRoom; }
    void setActivity(const std::optional<RoomActivity>& activity, const std::optional<QUuid>& room);
    // The activity when it belongs to the selected room (or to the all-rooms view).
    std::optional<RoomActivity> visibleActivity() const;

    const std::optional<KakaoTalk::SearchResults>& pendingNumberSearch() const { return pendingSearch; }
    void setPendingNumberSearch(const std::optional<KakaoTalk::SearchResults>& results) {
        pendingSearch = results;
    }
    // The number sheet closed without a pick: the held search ends in the messenger. A pick takes the
    // search first, so it is left alone.
    void endHeldSearch();

signals:
    void runningChanged();
    void activityChanged();

private:
    RoomsState& rooms;
    bool isRunning = false;
    std::optional<RoomActivity> lastActivity;
    std::optional<QUuid> lastActivityRoom;
    std::optional<KakaoTalk::SearchResults> pendingSearch;
    std::shared_ptr<KakaoTalk> messenger;
    std::vector<CancelSource> dependents;
};
