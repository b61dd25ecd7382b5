/*
 * Drives room actions from the board's controls through a simulated messenger and checks what the
 * window shows afterwards. run() takes one action to its end, while actions->run() followed by
 * settle() splits that, so a test can act while the job is under way. Outcomes are read from the
 * action's activity, the files in the export folder and activations, which counts how often the
 * window came forward. A search that matches several rooms ends its job early and leaves a pending
 * search, which a pick continues and a dismissal drops.
 */
#include "MessengerBoard.h"

#include "automation/KakaoError.h"

#include <QDirIterator>
#include <QSignalSpy>

namespace {

using Action = KakaoTalk::RoomAction;
using Tab = KakaoTalk::DrawerTab;

class RoomActionsTest : public messengerboard::Board {
protected:
    // Every progress text the activity line showed, in order.
    QStringList progress;
    // Call this after start(), since it connects to the action of the board that exists at that
    // moment; a board built later needs its own call. A text equal to the last one recorded is
    // dropped, so searching, searching, exporting is kept as two entries, while a text that
    // returns after another is recorded again.
    void recordProgress() {
        QObject::connect(&board->action, &RoomActionState::activityChanged, [this] {
            const auto& a = board->action.activity();
            if (!a)
                return;
            if (const auto* w = std::get_if<RoomActivity::Working>(&a->value))
                if (progress.isEmpty() || progress.last() != w->text)
                    progress.append(w->text);
        });
    }
    // Lists only the top level of the export folder, so files that a download puts into a room's
    // own folder do not count.
    QStringList transcripts() const {
        return QDir(exportFolder).entryList({QStringLiteral("*.txt")}, QDir::Files);
    }
    void TearDown() override {
        // Every job ends with the window free again.
        if (board)
            EXPECT_FALSE(board->action.running());
    }
};

TEST_F(RoomActionsTest, SavingATranscriptShowsItsProgressAndListsTheArchiveAgain) {
    start({QStringLiteral("가족"), QStringLiteral("친구들")});
    recordProgress();
    // Read before the job, so that the check for revision + 1 below proves one new listing per
    // save, neither none nor two.
    const qint64 revision = board->archive.exportListRevision();
    run(QStringLiteral("친구들"), actions->exportAction());

    ASSERT_EQ(transcripts().size(), 1) << transcripts().join(u',').toStdString();
    EXPECT_TRUE(transcripts().first().startsWith(QStringLiteral("친구들_")));
    EXPECT_EQ(progress, QStringList({RoomActions::searching, RoomActions::exporting}));
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Exported>(board->action.activity()->value));
    EXPECT_EQ(board->action.activityRoom(), id(QStringLiteral("친구들")));
    EXPECT_EQ(board->archive.exportListRevision(), revision + 1);
    // The room was given second to start() and is expected first now: a finished action moves its
    // room to the front.
    EXPECT_EQ(board->rooms.rooms().first().name, QStringLiteral("친구들"));
    EXPECT_TRUE(board->rooms.rooms().first().lastExportedAt);
    EXPECT_EQ(activations, 1);
}

// The export folder of a job is the one stored when its control was pressed.
TEST_F(RoomActionsTest, ChangingTheFolderWhileAJobRunsDoesNotRedirectIt) {
    start({QStringLiteral("친구들")});
    const QString later = dir.filePath(QStringLiteral("later"));
    QDir().mkpath(later);
    board->rooms.setSelection(id(QStringLiteral("친구들")));
    actions->run(id(QStringLiteral("친구들")), actions->exportAction());
    // The job has been started but not yet settled here. If it looked up the folder only when
    // saving, the transcript would land in the new one and both checks on the folders would fail.
    prefs.setValue(ArchiveState::exportFolderKey, later);
    settle();
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Exported>(board->action.activity()->value))
        << failure().value_or(QString()).toStdString();
    EXPECT_EQ(transcripts().size(), 1);
    EXPECT_TRUE(QDir(later).entryList(QDir::Files).isEmpty());
}

TEST_F(RoomActionsTest, OpeningAndDrawerActionsLeaveTheMessengerInFront) {
    start({QStringLiteral("친구들"), QStringLiteral("회사 동기")});
    recordProgress();
    run(QStringLiteral("회사 동기"), Action::open());
    EXPECT_EQ(progress, QStringList({RoomActions::searching}));
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Opened>(board->action.activity()->value));
    EXPECT_EQ(board->rooms.rooms().first().name, QStringLiteral("회사 동기"));
    // Opening a room moves it to the front like an export does, but must not give it an export
    // time.
    EXPECT_FALSE(board->rooms.rooms().first().lastExportedAt);

    progress.clear();
    run(QStringLiteral("친구들"), Action::drawer(Tab::files));
    EXPECT_EQ(progress, QStringList({RoomActions::searching, RoomActions::openingDrawer}));
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::OpenedDrawer>(board->action.activity()->value));
    // Nothing resets the counter between the two runs, so zero covers both the opening and the
    // drawer.
    EXPECT_EQ(activations, 0);
}

TEST_F(RoomActionsTest, ADownloadFillsTheRoomFolderBelowTheExportFolder) {
    start({QStringLiteral("친구들")});
    recordProgress();
    run(QStringLiteral("친구들"), actions->downloadAction(Tab::media));
    EXPECT_EQ(progress, QStringList({RoomActions::searching, RoomActions::downloading}));
    ASSERT_TRUE(board->action.activity());
    const auto* done = std::get_if<RoomActivity::Downloaded>(&board->action.activity()->value);
    // get_if gives null when the activity is of another kind, such as a failure; the assertion
    // then prints the failure's text and stops before done is used.
    ASSERT_TRUE(done) << failure().value_or(QString()).toStdString();
    EXPECT_EQ(done->saved, 2);
    EXPECT_EQ(done->failed, 0);
    // The three numbers and the folder have to agree: two files saved, none failed, two organized,
    // and exactly two files found in the room's folder.
    EXPECT_EQ(done->organized, 2);
    ASSERT_TRUE(done->folder);
    EXPECT_TRUE(done->folder->startsWith(exportFolder + QLatin1Char('/')));
    EXPECT_EQ(QDir(*done->folder).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(activations, 0);
}

TEST_F(RoomActionsTest, SeveralRoomsOfOneNameWaitForAPickThatOpensTheHeldRow) {
    start({QStringLiteral("가족")});
    recordProgress();
    run(QStringLiteral("가족"), actions->exportAction());

    ASSERT_TRUE(board->window.sheet());
    const auto* sheet = std::get_if<RoomBoardSheet::SearchResults>(&board->window.sheet()->value);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->results.rows.size(), 2u);
    EXPECT_EQ(sheet->results.name, QStringLiteral("가족"));
    EXPECT_EQ(sheet->roomID, id(QStringLiteral("가족")));
    ASSERT_TRUE(board->action.pendingNumberSearch());
    EXPECT_FALSE(board->action.activity());
    EXPECT_FALSE(board->action.running());
    // No job runs any more, yet the window stays busy because a search is held. That is a state of
    // its own, which ends with the pick or the dismissal.
    EXPECT_TRUE(board->window.busy());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(desk->messenger().searchText(), QStringLiteral("가족"));

    // Rows count from zero, so this takes the second of the two. The pending search and the sheet
    // are gone as soon as the call returns, before the job that continues has been settled.
    actions->pick(1);
    EXPECT_FALSE(board->action.pendingNumberSearch());
    EXPECT_FALSE(board->window.sheet());
    settle();
    // progress was not cleared after the first job, so the list spans both. The pick adds no
    // second search step, because it opens a row of the held search, and it goes on with the
    // export that was asked for first.
    EXPECT_EQ(progress,
              QStringList({RoomActions::searching, RoomActions::openingPicked, RoomActions::exporting}));
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Exported>(board->action.activity()->value))
        << failure().value_or(QString()).toStdString();
    EXPECT_EQ(transcripts().size(), 1);
}

TEST_F(RoomActionsTest, DismissingTheNumberSheetEndsTheHeldSearchOnce) {
    start({QStringLiteral("가족")});
    run(QStringLiteral("가족"), Action::open());
    ASSERT_TRUE(board->action.pendingNumberSearch());

    board->window.dismissSheet();
    EXPECT_FALSE(board->action.pendingNumberSearch());
    // Checked without settling the clock first: the search has to be ended by the time the
    // dismissal returns.
    EXPECT_TRUE(desk->messenger().searchText().isEmpty());
    EXPECT_FALSE(board->action.activity());
    EXPECT_FALSE(board->window.busy());
}

TEST_F(RoomActionsTest, APickAfterTheUserChangedTheSearchFailsAsChanged) {
    start({QStringLiteral("가족")});
    run(QStringLiteral("가족"), Action::open());
    // The held rows belong to the old search text. Once the user has typed something else, a row
    // number could point to another room, so the pick must fail instead of opening one.
    desk->messenger().userSetSearchText(QStringLiteral("친구"));
    clock.settle();
    actions->pick(0);
    settle();
    EXPECT_EQ(failure(), KakaoError::message(KakaoError::Kind::searchChanged));
}

// Every failure reached from the main window shows the error's own sentence, and the window comes forward.
TEST_F(RoomActionsTest, EachAutomationFailureShowsItsMessage) {
    // before edits the scenario ahead of start(), and after changes the running board just before
    // the press. action is a function because the RoomActions it needs is built anew for each
    // case.
    struct Case {
        const char* what;
        QString room;
        std::function<void(sim::Scenario&)> before;
        std::function<void(messengerboard::Board&)> after;
        std::function<Action(RoomActions&)> action;
        KakaoError::Kind expected;
    };
    const auto none = [](sim::Scenario&) {};
    const auto nothing = [](messengerboard::Board&) {};
    const auto open = [](RoomActions&) { return Action::open(); };
    const auto exportTxt = [](RoomActions& a) { return a.exportAction(); };
    const QString friends = QStringLiteral("친구들");
    const std::vector<Case> cases{
        {"untrusted", friends, [](sim::Scenario& s) { s.trusted = false; }, nothing, open,
         KakaoError::Kind::permission},
        {"not installed", friends, [](sim::Scenario& s) { s.installed = false; }, nothing, open,
         KakaoError::Kind::unavailable},
        {"no such room", QStringLiteral("없는 방"), none, nothing, open, KakaoError::Kind::noMatch},
        {"logged out", friends, [](sim::Scenario& s) { s.faults.loggedOut = true; }, nothing, open,
         KakaoError::Kind::searchUnavailable},
        {"room window never opens", friends, [](sim::Scenario& s) { s.faults.roomWindowNotOpening = true; },
         nothing, open, KakaoError::Kind::openFailed},
        {"no settings item", friends, [](sim::Scenario& s) { s.faults.settingsItemMissing = true; }, nothing,
         exportTxt, KakaoError::Kind::settingsUnavailable},
        {"save panel never opens", friends, [](sim::Scenario& s) { s.faults.savePanelNotOpening = true; },
         nothing, exportTxt, KakaoError::Kind::savePanelUnavailable},
        {"export folder gone", friends, none,
         [](messengerboard::Board& b) {
             // This has to happen after start(), which the loop calls with a valid folder stored.
             // The path is never created, so the export meets a folder that does not exist.
             b.prefs.setValue(ArchiveState::exportFolderKey, b.dir.filePath(QStringLiteral("gone")));
         },
         exportTxt, KakaoError::Kind::exportFolderUnavailable},
        {"no drawer item", friends, [](sim::Scenario& s) { s.faults.drawerItemMissing = true; }, nothing,
         [](RoomActions&) { return Action::drawer(Tab::media); }, KakaoError::Kind::drawerUnavailable},
        {"empty drawer tab", QStringLiteral("회사 동기"), none, nothing,
         [](RoomActions& a) { return a.downloadAction(Tab::media); }, KakaoError::Kind::drawerEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new board and a new scenario, so a fault set for one case cannot leak
        // into the next. The controls go before the board they work on.
        actions.reset();
        board.reset();
        sim::Scenario s = messengerboard::scenario();
        c.before(s);
        // The preferences outlive the board, so the missing folder stored by the "export folder
        // gone" case would otherwise still be set in the cases after it.
        prefs.setValue(ArchiveState::exportFolderKey, exportFolder);
        start({c.room}, s);
        c.after(*this);
        // Zeroed after the setup, so that the single activation expected below can only come from
        // the failed action.
        activations = 0;
        run(c.room, c.action(*actions));
        EXPECT_EQ(failure(), KakaoError::message(c.expected));
        EXPECT_EQ(board->action.activityRoom(), id(c.room));
        EXPECT_EQ(activations, 1);
        EXPECT_FALSE(board->action.running());
        // A failed job must not leave an export time on the room, or the list would show a
        // transcript that was never saved.
        EXPECT_FALSE(board->rooms.rooms().first().lastExportedAt);
    }
}

TEST_F(RoomActionsTest, TheRegisteredNameTakesTheMessengersExactNameButTwoRegistrationsAreNotMerged) {
    start({QStringLiteral("팀채팅, 친구들")});
    run(QStringLiteral("팀채팅, 친구들"), Action::open());
    ASSERT_EQ(board->rooms.rooms().size(), 1);
    // The messenger's exact name replaces the registered one: "팀채팅, 친구들" has become "친구들". A
    // lookup by the old name would no longer fit, so the next check takes the id from the list
    // itself.
    EXPECT_EQ(board->rooms.rooms().first().name, QStringLiteral("친구들"));
    EXPECT_EQ(board->action.activityRoom(), board->rooms.rooms().first().id);

    // A team-chat registration beside a plain one may be another room: neither swallows the other, however
    // many blanks follow the prefix.
    for (const QString& teamName :
         {QStringLiteral("팀채팅, 회사 동기"), QStringLiteral("팀채팅,  회사 동기")}) {
        SCOPED_TRACE(teamName.toStdString());
        actions.reset();
        board.reset();
        start({teamName, QStringLiteral("회사 동기")});
        // Kept from before the action, so that finding the same id under the same name afterwards
        // proves that the registration was neither renamed nor merged into the plain one.
        const QUuid team = id(teamName);
        run(teamName, Action::open());
        EXPECT_EQ(board->rooms.rooms().size(), 2);
        EXPECT_EQ(id(teamName), team);
        EXPECT_EQ(board->action.activityRoom(), team);
        ASSERT_TRUE(board->action.activity());
        EXPECT_TRUE(std::holds_alternative<RoomActivity::Opened>(board->action.activity()->value));
    }
}

TEST_F(RoomActionsTest, NoJobStartsWhileAnotherRunsOrATranscriptIsRead) {
    start({QStringLiteral("친구들")});
    board->archive.setReadingTranscript(true);
    actions->run(id(QStringLiteral("친구들")), Action::open());
    // The refusal is silent: no job starts and no failure is shown either.
    EXPECT_FALSE(board->action.running());
    EXPECT_FALSE(board->action.activity());
    board->archive.setReadingTranscript(false);

    actions->run(id(QStringLiteral("친구들")), Action::open());
    EXPECT_TRUE(board->action.running());
    // This second request is dropped, not queued. After settling, the activity is still that of
    // the opening and no transcript exists, whereas a queued export would have left one.
    actions->run(id(QStringLiteral("친구들")), actions->exportAction());
    settle();
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Opened>(board->action.activity()->value));
    EXPECT_TRUE(transcripts().isEmpty());
}

// The window may close while a job waits on the messenger: the job wakes up later, so the connection it
// drives lives until the job has ended, and the window's end cancels the job at once. Run under the address
// sanitizer, a job that touched a connection or a board already gone would stop the suite.
TEST_F(RoomActionsTest, ClosingTheWindowMidActionEndsTheJobPromptlyAndTheConnectionOnlyAfterIt) {
    struct Case {
        const char* what;
        QString progress;  // the step the job is in when the window goes
        bool actionsFirst; // the window's order: its controls go before the board
    };
    const std::vector<Case> cases{
        {"searching, controls first", RoomActions::searching, true},
        {"searching, board first", RoomActions::searching, false},
        {"saving, controls first", RoomActions::exporting, true},
        {"saving, board first", RoomActions::exporting, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actions.reset();
        board.reset();
        start({QStringLiteral("친구들")});
        actions->run(id(QStringLiteral("친구들")), actions->exportAction());
        const auto reached = [&] {
            const auto& a = board->action.activity();
            const auto* w = a ? std::get_if<RoomActivity::Working>(&a->value) : nullptr;
            return w && w->text == c.progress;
        };
        ASSERT_TRUE(clock.runUntil(reached));
        // Into the step's waits, not at its first instant.
        clock.runFor(std::chrono::milliseconds(200));
        ASSERT_TRUE(board->action.running());
        // A QPointer does not own its object and turns null when the object is destroyed, so it
        // can watch the connection's end. It has to be taken now, because the board that gives
        // access to it is about to go.
        QPointer<KakaoTalk> connection = board->action.kakao();
        // Both orders must work, so neither the controls nor the board may touch the other while
        // being destroyed.
        if (c.actionsFirst) {
            actions.reset();
            board.reset();
        } else {
            board.reset();
            actions.reset();
        }
        EXPECT_TRUE(connection) << "the running job still holds the connection";
        // Time is read from the test's clock, so the limit of 100 ms does not depend on the
        // machine's speed. A job that sat out a long wait before noticing the cancellation would
        // exceed it.
        const auto closed = clock.elapsed();
        EXPECT_TRUE(clock.runUntil([&] { return !connection; }));
        EXPECT_LT(clock.elapsed() - closed, std::chrono::milliseconds(100));
        // This holds for the saving cases too: a job cancelled 200 ms into that step leaves no
        // transcript behind.
        EXPECT_TRUE(transcripts().isEmpty());
    }
}

TEST(RoomActionsExportTime, TheSavedFileNameGivesTheExportTime) {
    const QDateTime now(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The date and time come from the stamp in the name and are taken as local time; the trailing
    // _2 is ignored, so 2024-03-05_142233_2 gives 14:22:33 on 5 March 2024. now lies in another
    // year, so a fallback could not pass for a parsed time.
    EXPECT_EQ(RoomActions::exportTime(QStringLiteral("/x/친구들_2024-03-05_142233_2.txt"), now),
              QDateTime(QDate(2024, 3, 5), QTime(14, 22, 33), Qt::LocalTime));
    // Without a usable stamp the given time is returned unchanged. That covers a name with no
    // stamp at all and, in the next line, one of the right shape whose month 13 is no valid date.
    EXPECT_EQ(RoomActions::exportTime(QStringLiteral("/x/친구들.txt"), now), now);
    EXPECT_EQ(RoomActions::exportTime(QStringLiteral("/x/친구들_2024-13-05_142233.txt"), now), now);
}

} // namespace
