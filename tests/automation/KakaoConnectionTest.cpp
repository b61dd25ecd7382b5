// Connecting to the messenger, revealing its chat list, the search field's visibility, blocking windows and
// synthesized input.
#include "KakaoTestBed.h"

#include "automation/KakaoTalkElements.h"

using namespace std::chrono_literals;
using Kind = KakaoError::Kind;

namespace {
// Shortcuts for the two steps that precede most checks. Connecting comes first because revealing
// needs the application root and process id it returns. The tests call start with their scenario
// before using either.
class KakaoConnectionTest : public testbed::Bed {
protected:
    // Connects and reveals the chat list; the revealed window.
    AXNode reveal() {
        const auto c = run(inner().connect());
        return run(inner().revealChatWindow(c.root, c.app));
    }
    // For tests that need the application root itself or that expect the reveal to fail.
    auto connect() { return run(inner().connect()); }
};
} // namespace

TEST_F(KakaoConnectionTest, ConnectLaunchesOrActivatesTheMessenger) {
    sim::Scenario s = testbed::scenario();
    s.running = false;
    start(s);
    // Shows that the process id found after connecting belongs to a launch made by connect.
    EXPECT_FALSE(desk->messengerPid());
    const auto c = connect();
    EXPECT_EQ(desk->messengerPid(), c.app);
    // The launched messenger has no window yet: revealing waits for it.
    EXPECT_TRUE(c.root.nodes(ax::Attribute::windows).empty());
    const AXNode window = run(inner().revealChatWindow(c.root, c.app));
    // The handle is turned back into its element, so this compares identity and not merely equal
    // titles or roles.
    EXPECT_EQ(desk->element(window.element), messenger().mainWindow());
    EXPECT_TRUE(desk->isActive(c.app));

    // Running already: the same process is brought forward.
    desk->stealFocus();
    EXPECT_EQ(connect().app, c.app);
    // Activation is checked only after some virtual time has passed, since it need not have
    // happened when connect returns.
    clock.runFor(100ms);
    EXPECT_TRUE(desk->isActive(c.app));
}

TEST_F(KakaoConnectionTest, AMessengerThatCannotBeOpenedIsUnavailable) {
    // The one flag drives both fields. False gives a messenger that is not installed, true gives
    // one that is installed but whose launch fails, and callers see the same kind of error for
    // both.
    for (const bool installed : {false, true}) {
        sim::Scenario s = testbed::scenario();
        s.running = false;
        s.installed = installed;
        s.faults.launchFails = installed;
        start(s);
        EXPECT_EQ(failure(inner().connect()), Kind::unavailable);
    }
}

// Whatever the starting state, the result is the one main window, not minimised, focused and in
// the chats view, with its application active.
TEST_F(KakaoConnectionTest, RevealShowsTheChatListWhateverTheMainWindowShows) {
    struct Case {
        const char* what;
        sim::MainWindowState state;
    };
    for (const Case& c :
         {Case{"open", sim::MainWindowState::open}, Case{"closed", sim::MainWindowState::closed},
          Case{"minimised", sim::MainWindowState::minimised},
          Case{"friends view", sim::MainWindowState::friendsView}}) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        s.mainWindow = c.state;
        start(s);
        // Focus is taken away first, so an active messenger at the end is the work of connecting
        // and revealing.
        desk->stealFocus();
        const AXNode window = reveal();
        clock.runFor(100ms);
        EXPECT_EQ(desk->element(window.element), messenger().mainWindow());
        EXPECT_FALSE(messenger().mainWindow()->minimized);
        EXPECT_EQ(desk->focusedWindow(*desk->messengerPid()), messenger().mainWindow());
        EXPECT_TRUE(desk->isActive(*desk->messengerPid()));
        // The chats view: its search toggle and table are there (the friends view has neither).
        EXPECT_TRUE(window.find(3, [](const AXNode& n) { return n.matches(LabelSet{"검색"}); }));
    }
}

// Three different causes must all end in the same error kind, so that callers need to handle only
// one.
TEST_F(KakaoConnectionTest, AChatListThatCannotBeRevealedIsReported) {
    struct Case {
        const char* what;
        std::function<void(sim::Scenario&)> set;
    };
    const std::vector<Case> cases{
        {"closed, no chats menu item",
         [](sim::Scenario& s) {
             s.mainWindow = sim::MainWindowState::closed;
             s.faults.chatsMenuItemMissing = true;
         }},
        {"friends view, sidebar button refuses AXPress and is covered",
         [](sim::Scenario& s) {
             s.mainWindow = sim::MainWindowState::friendsView;
             s.faults.chatsSidebarAXPressUnsupported = true;
         }},
        {"every call times out", [](sim::Scenario& s) { s.faults.axLatency = 600ms; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        c.set(s);
        start(s);
        // The cover is laid in every case but matters for the sidebar button: with AXPress
        // refused, a click is the remaining way to press it, and a covered control is not clicked.
        desk->cover(QRectF(40, 140, 80, 60));
        // Connecting has to succeed even in these cases, which pins the failure on the reveal that
        // follows.
        const auto conn = connect();
        EXPECT_EQ(failure(inner().revealChatWindow(conn.root, conn.app)), Kind::chatListUnavailable);
    }
}

// The call states the wanted visibility and is not a plain toggle, so repeating it must not press
// again and hide the field.
TEST_F(KakaoConnectionTest, SearchVisibilityPressesTheToggleOnlyWhenNeeded) {
    start();
    const AXNode window = reveal();
    const qint32 app = *desk->messengerPid();
    EXPECT_FALSE(inner().searchField(window));
    run(inner().setSearchVisibility(true, window, app));
    EXPECT_TRUE(inner().searchField(window));
    EXPECT_TRUE(messenger().searchVisible());
    // The log keeps growing, so the number of presses so far is the baseline. The second request
    // for a visible field must leave it unchanged.
    const int presses = desk->logTexts().filter(QStringLiteral("AXPress")).size();
    run(inner().setSearchVisibility(true, window, app));
    EXPECT_EQ(desk->logTexts().filter(QStringLiteral("AXPress")).size(), presses);
    run(inner().setSearchVisibility(false, window, app));
    EXPECT_FALSE(inner().searchField(window));

    // A new scenario without the toggle: the field starts hidden and cannot be shown, so the
    // request fails instead of returning as if it had worked.
    sim::Scenario s = testbed::scenario();
    s.faults.searchToggleMissing = true;
    start(s);
    const AXNode other = reveal();
    EXPECT_EQ(failure(inner().setSearchVisibility(true, other, *desk->messengerPid())),
              Kind::searchUnavailable);
}

TEST_F(KakaoConnectionTest, ASynthesizedClickLandsOnlyOnAnUncoveredControlOfTheActiveMessenger) {
    start();
    const AXNode window = reveal();
    clock.runFor(100ms);
    const qint32 app = *desk->messengerPid();
    const auto toggle = window.find(3, [](const AXNode& n) { return n.matches(LabelSet{"검색"}); });
    ASSERT_TRUE(toggle);
    // The pointer is parked away from the toggle, so that a move which is not undone shows up in
    // the later checks.
    desk->warpCursor({5, 5});

    // The cover spans 400 to 440 across and 90 to 130 down, which includes the toggle's centre at
    // (416, 108), where the click would land.
    const auto cover = desk->cover(QRectF(400, 90, 40, 40));
    EXPECT_FALSE(run(inner().pressControl(*toggle, app, false)));
    desk->uncover(cover);
    // The toggle is uncovered again, so the refusal that follows comes from the messenger not
    // being active.
    desk->stealFocus();
    EXPECT_FALSE(run(inner().pressControl(*toggle, app, false)));
    EXPECT_EQ(desk->cursor(), (ax::Point{5, 5}));
    // A refused press returns false before any mouse event is sent. It does not click first and
    // check afterwards.
    EXPECT_TRUE(desk->logTexts().filter(QStringLiteral("mouse")).isEmpty());

    desk->setFrontmost(app);
    EXPECT_TRUE(run(inner().pressControl(*toggle, app, false)));
    // Clicked at the centre, then the pointer went back.
    EXPECT_TRUE(desk->logTexts().contains(QStringLiteral("mouse down (416, 108)")));
    EXPECT_EQ(desk->cursor(), (ax::Point{5, 5}));
    clock.runFor(100ms);
    EXPECT_TRUE(messenger().searchVisible());

    // A click cancelled during its hold still puts the pointer back.
    CancelSource cancel;
    // Scheduled on the virtual clock before the press starts, so the cancellation arrives while
    // the button is held down.
    clock.singleShot(50ms, desk.get(), [&] { cancel.cancel(); });
    EXPECT_THROW(run(inner().pressControl(*toggle, app, false, cancel.token())), Cancelled);
    EXPECT_EQ(desk->cursor(), (ax::Point{5, 5}));
}

// A window left open by the user must stop an operation, while one that the operation opened
// itself is cleaned up. The record in openedSettings is what tells the two apart.
TEST_F(KakaoConnectionTest, BlockingWindowsAndOurOwnSettingsWindow) {
    start();
    const auto c = connect();
    EXPECT_NO_THROW(inner().checkForBlockingWindow(c.root));

    // A settings window the user opened blocks; so does a save panel, also for the closing of ours.
    messenger().userOpenSettingsWindow(1);
    // The check is a plain call but failure takes a task, so a small coroutine wraps it. Its
    // captures live until the end of this expression, which must therefore also finish running it.
    EXPECT_EQ(failure([&]() -> QCoro::Task<void> {
                  inner().checkForBlockingWindow(c.root);
                  co_return;
              }()),
              Kind::systemBusy);

    // Recorded as ours, it is closed first and forgotten once it is gone.
    inner().openedSettings() = node(messenger().settingsWindow(1));
    run(inner().closePreviousSettings(c.root));
    EXPECT_FALSE(messenger().settingsWindow(1));
    EXPECT_FALSE(inner().openedSettings());
    EXPECT_NO_THROW(inner().checkForBlockingWindow(c.root));

    messenger().userLeaveSavePanelOpen(2);
    // Nothing is recorded as ours at this point, yet the call still looks for blocking windows and
    // reports the save panel.
    EXPECT_EQ(failure(inner().closePreviousSettings(c.root)), Kind::systemBusy);
}

// The simulated window refuses to close once. The first attempt uses up that refusal and the
// second one succeeds.
TEST_F(KakaoConnectionTest, OurSettingsWindowThatRefusesToCloseStaysRecordedUntilItCloses) {
    sim::Scenario s = testbed::scenario();
    s.faults.settingsRefusesClose = 1;
    start(s);
    const auto c = connect();
    messenger().userOpenSettingsWindow(1);
    inner().openedSettings() = node(messenger().settingsWindow(1));
    const auto before = elapsed();
    // Giving up on the window is not an error: the call returns normally after polling and keeps
    // the record, without which the next attempt would see a stranger's window.
    run(inner().closePreviousSettings(c.root));
    EXPECT_GE(elapsed() - before, 2900ms); // the whole poll
    EXPECT_TRUE(messenger().settingsWindow(1));
    ASSERT_TRUE(inner().openedSettings());
    // The next operation tries again and no longer takes our own window for a blocking one.
    run(inner().closePreviousSettings(c.root));
    EXPECT_FALSE(messenger().settingsWindow(1));
    EXPECT_FALSE(inner().openedSettings());
    EXPECT_NO_THROW(inner().checkForBlockingWindow(c.root));
}

TEST_F(KakaoConnectionTest, KeysCarryTheirFlagsAndText) {
    start();
    EXPECT_TRUE(inner().postKey(input::keyG, input::commandShiftFlags, u""));
    EXPECT_TRUE(inner().postKey(input::keyA, 0, u"/tmp"));
    // Each key went down and up with its flags; the text rides on both.
    const auto keys = desk->keyLog();
    // There is one entry for each key posted, not one for each event, so the release of the second
    // key is looked up in the text log below.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, input::keyG);
    EXPECT_EQ(keys[0].flags, input::commandShiftFlags);
    EXPECT_EQ(keys[0].text, QString());
    EXPECT_EQ(keys[1].key, input::keyA);
    EXPECT_EQ(keys[1].flags, 0u);
    EXPECT_EQ(keys[1].text, QStringLiteral("/tmp"));
    EXPECT_TRUE(desk->logTexts().contains(QStringLiteral("key 0 up flags 0 '/tmp'")));

    sim::Scenario s = testbed::scenario();
    s.faults.eventCreationFails = true;
    // When the system cannot create the event, posting reports false and does not throw, so
    // callers have to look at the result.
    start(s);
    EXPECT_FALSE(inner().postKey(input::keyReturn, 0, u""));
}

// The settings page opens in every case. The system prompt is added only if it was requested and
// the permission is missing, which of the three cases holds for the last.
TEST_F(KakaoConnectionTest, PermissionSettingsPromptOnlyWhenAskedAndMissing) {
    struct Case {
        bool trusted;
        bool request;
        int prompts;
    };
    for (const Case& c : {Case{false, false, 0}, Case{true, true, 0}, Case{false, true, 1}}) {
        sim::Scenario s = testbed::scenario();
        s.trusted = c.trusted;
        start(s);
        KakaoTalk::openPermissionSettings(kakao->platform(), c.request);
        EXPECT_EQ(desk->trustPrompts(), c.prompts);
        // Asserted because front() needs an element. Exactly one address also shows that each
        // start begins with an empty record.
        ASSERT_EQ(desk->openedUrls().size(), 1u);
        EXPECT_EQ(desk->openedUrls().front().toString(), QString::fromLatin1(apps::permissionPageUrl));
    }
}
