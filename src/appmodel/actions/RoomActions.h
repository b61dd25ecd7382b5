#pragma once

#include "appmodel/actions/RoomActivity.h"
#include "automation/KakaoTalk.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class RoomBoardModel;
class RoomsState;

// The room actions of the main window and the one job that carries each of them out: find the registered
// room in the messenger by its name, repair the registered name to the one the messenger shows, ask which
// room is meant when several bear that name, run the action and turn its outcome into the activity line.
// Drives the window's one `KakaoTalk`, which the room action state owns and each running job holds. Main
// thread only.
class RoomActions : public QObject {
    Q_OBJECT
public:
    using Action = KakaoTalk::RoomAction;

    static inline const QString searching = QStringLiteral("카카오톡에서 채팅방을 찾는 중…");
    static inline const QString openingPicked = QStringLiteral("선택한 채팅방을 여는 중…");
    static inline const QString exporting = QStringLiteral("TXT 파일을 저장하는 중…");
    static inline const QString openingDrawer = QStringLiteral("채팅방 서랍을 여는 중…");
    static inline const QString downloading =
        QStringLiteral("카카오톡에서 첨부 항목을 확인하고 다운로드하는 중…");

    // The board's room action state must own its messenger automation; `activate` brings the application to
    // the front.
    RoomActions(RoomBoardModel& board, std::function<void()> activate, QObject* parent = nullptr);
    ~RoomActions() override;

    // The actions of the controls, with the export folder in force now.
    static Action openAction() { return Action::open(); }
    Action exportAction() const;
    Action downloadAction(KakaoTalk::DrawerTab tab) const;

    // Starts a job for `roomID` and returns at once; nothing happens while an action runs or a transcript is
    // read. A fresh search (no `held`) looks for the room's registered name as it is now; `index` and `held`
    // come from a pick in the number sheet.
    void run(const QUuid& roomID, const Action& action, std::optional<int> index = std::nullopt,
             std::optional<KakaoTalk::SearchResults> held = std::nullopt);

    // The user picked the room at `index` in the number sheet: the held search goes on with that row.
    // `closeSheet` closes the sheet once the held search is taken, so its dismissal leaves the search alone.
    void pick(int index, const std::function<void()>& closeSheet = {});

    // The export time a saved file's name carries, else `now`.
    static QDateTime exportTime(const QString& file, const QDateTime& now);

private:
    // Holds the connection until it ends; touches the board only while both the actions and the board are
    // there (either going cancels `token`).
    static QCoro::Task<void> job(QPointer<RoomActions> self, QPointer<RoomBoardModel> model,
                                 std::shared_ptr<KakaoTalk> kakao, QUuid roomID, Action action,
                                 std::optional<int> index, std::optional<KakaoTalk::SearchResults> held,
                                 QString name, CancelToken token);
    void finish();
    // The messenger settled on the asked name without its team-chat prefix, and another registration bears
    // that shorter name: the two may be different rooms, so neither is renamed into the other.
    static bool mergesTeamChat(const RoomsState& rooms, const QUuid& roomID, const QString& asked,
                               const QString& settled);

    RoomBoardModel& board;
    std::function<void()> activate;
    CancelSource lifetime;
};
