/*
 * Drives a simulated messenger through accessibility reads, actions and posted input events, then
 * checks the windows, files and logs that result. A test edits the scenario, builds the desktop
 * from it and walks the element tree with the small reader struct, while the fixture's helpers
 * chain clicks and menu choices into whole paths such as room, settings, save panel. Many
 * reactions come after a delay, so a step that triggers one is followed by advancing the virtual
 * clock before the next lookup. Fault tests loop over tables of cases; each case sets one
 * deviation, gets a fresh desktop and evaluates a predicate on it. Temporary folders outlive the
 * cases of a table, which is why the loops that write files clean up after each round.
 */
#include "platform/sim/SimMessenger.h"
#include "SimServices.h"
#include "platform/sim/SimDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using sim::Hook;
using sim::SimDesktop;

namespace {

// The automation's view: only the accessibility, input and application surfaces.
struct Ui {
    // Held by reference, so a Ui must be dropped before its desktop is; withScenario resets the
    // two in that order.
    SimDesktop& desk;

    // Gives nullopt both for a failed read and for a value of another type. A test that cares
    // which error came back calls copyAttributeValue itself.
    std::optional<QString> str(const ax::Element& e, ax::Attribute a) const {
        const ax::Reply r = desk.copyAttributeValue(e, a);
        if (r.error != ax::Error::success)
            return std::nullopt;
        if (const auto* s = std::get_if<QString>(&r.value))
            return *s;
        return std::nullopt;
    }
    // A failed read, a missing attribute and an empty list look the same here: all give an empty
    // vector. Callers that use front() or an index therefore rely on the element really having
    // children.
    std::vector<ax::Element> list(const ax::Element& e, ax::Attribute a) const {
        const ax::Reply r = desk.copyAttributeValue(e, a);
        if (const auto* l = std::get_if<std::vector<ax::Element>>(&r.value))
            return *l;
        return {};
    }
    // The error code is not consulted; a reply that carries no element gives nullopt. Menu bars,
    // close buttons, parents and the focused window are reached this way.
    std::optional<ax::Element> element(const ax::Element& e, ax::Attribute a) const {
        const ax::Reply r = desk.copyAttributeValue(e, a);
        if (const auto* x = std::get_if<ax::Element>(&r.value))
            return *x;
        return std::nullopt;
    }
    // Keeps "read as false" apart from "could not be read": comparing the result with false holds
    // for a real false value but not for nullopt.
    std::optional<bool> flag(const ax::Element& e, ax::Attribute a) const {
        const ax::Reply r = desk.copyAttributeValue(e, a);
        if (const auto* x = std::get_if<bool>(&r.value))
            return *x;
        return std::nullopt;
    }
    // A label can sit in the title, in the description or, for static text, in the value. The role
    // check keeps a text field whose typed content equals the label from matching.
    bool labelled(const ax::Element& e, const QString& label) const {
        return str(e, ax::Attribute::title) == label || str(e, ax::Attribute::description) == label ||
               (str(e, ax::Attribute::role) == QLatin1String(ax::role::staticText) &&
                str(e, ax::Attribute::value) == label);
    }
    // Depth-first search in child order that returns the first match. The depth counts levels
    // below the start: 0 tests the start element alone, 1 adds its children, 2 its grandchildren.
    // Tests use tight depths on purpose, to prove that something lies within reach, or does not.
    std::optional<ax::Element> find(const ax::Element& from, int depth,
                                    const std::function<bool(const ax::Element&)>& test) const {
        // Tested before the depth check, so the start element itself can be the answer, also at
        // depth 0.
        if (test(from))
            return from;
        if (depth <= 0)
            return std::nullopt;
        for (const ax::Element& c : list(from, ax::Attribute::children))
            if (auto f = find(c, depth - 1, test))
                return f;
        return std::nullopt;
    }
    std::optional<ax::Element> findRole(const ax::Element& from, int depth, const char* role,
                                        const QString& label = {}) const {
        // An empty label accepts the first element of the role, which is how the chat table is
        // found without knowing its text.
        return find(from, depth, [&](const ax::Element& e) {
            return str(e, ax::Attribute::role) == QLatin1String(role) &&
                   (label.isEmpty() || labelled(e, label));
        });
    }
    // Save panel parts are looked up by identifier rather than by label, so these lookups do not
    // depend on the language shown.
    std::optional<ax::Element> findId(const ax::Element& from, int depth, const QString& id) const {
        return find(from, depth,
                    [&](const ax::Element& e) { return str(e, ax::Attribute::identifier) == id; });
    }
    // Dereferences the pid, so the messenger must be running by the time anything here asks for
    // its windows or menu bar.
    ax::Element app() const { return desk.applicationElement(*desk.messengerPid()); }
    std::vector<ax::Element> windows() const { return list(app(), ax::Attribute::windows); }
    // Returns the first window with this title in window order. Two rooms named "가족" would give
    // two windows with the same title, and this could not tell them apart.
    std::optional<ax::Element> window(const QString& title) const {
        for (const ax::Element& w : windows())
            if (str(w, ax::Attribute::title) == title)
                return w;
        return std::nullopt;
    }
    ax::Error press(const ax::Element& e) const { return desk.performAction(e, ax::Action::press); }
    // Expects a fixed shape: the row's first child is the cell, and the cell's second child is the
    // text that holds the name. A row built differently would be indexed out of range.
    QString rowName(const ax::Element& row) const {
        const auto cell = list(row, ax::Attribute::children).front();
        return *str(list(cell, ax::Attribute::children)[1], ax::Attribute::value);
    }
    QStringList rowNames(const ax::Element& table) const {
        QStringList out;
        for (const ax::Element& r : list(table, ax::Attribute::rows))
            out << rowName(r);
        return out;
    }
    // Posts one keystroke as a down and an up event with the same flags and text. The text, when
    // given, is what gets typed, so a single key code can carry a whole chunk of a path.
    void key(quint16 code, quint64 flags, const QString& text = {}) const {
        for (bool down : {true, false}) {
            auto ev = desk.keyEvent(code, down);
            desk.setFlags(*ev, flags);
            // The string view takes the QString's UTF-16 units, so its length is counted in units
            // and not in visible characters. Without text the event carries just its code and
            // flags, as for Return or a shortcut.
            if (!text.isEmpty())
                desk.setUnicodeString(*ev,
                                      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                          std::size_t(text.size())));
            desk.post(*ev);
        }
    }
    // Reads the frame at the moment of the click, so a scroll or resize before it is taken into
    // account. std::get throws if the element reports no position or size.
    void click(const ax::Element& e) const {
        const ax::Point p = std::get<ax::Point>(desk.copyAttributeValue(e, ax::Attribute::position).value);
        const ax::Size s = std::get<ax::Size>(desk.copyAttributeValue(e, ax::Attribute::size).value);
        // Aims at the centre: a frame at (100, 40) sized 20 by 10 is clicked at (110, 45).
        const ax::Point c{p.x + s.width / 2, p.y + s.height / 2};
        // Both halves go to the same point with click state 1, which makes them one single click.
        for (auto type : {input::MouseType::leftDown, input::MouseType::leftUp}) {
            auto ev = desk.mouseEvent(type, c);
            desk.setIntegerField(*ev, input::Field::clickState, 1);
            desk.post(*ev);
        }
    }
};

// Builds a room with a small fixed history. The flag for quiet decides whether the chat list shows
// the room itself or hides it behind the quiet-chats entry.
sim::Room makeRoom(int id, const QString& name, QStringList folders = {}, bool quiet = false) {
    sim::Room r;
    r.id = id;
    r.displayName = name;
    r.folders = folders;
    r.quiet = quiet;
    // Distinct ids give distinct recencies and so a settled order. The drawer tests depend on it:
    // they fill rooms[0] and then open row 1.
    r.recency = id;
    r.participants = {QStringLiteral("홍길동")};
    // The second message is the one the export test looks for in the transcript, in the form of
    // sender, time and text.
    r.messages = {{QDate(2024, 5, 1), QStringLiteral("오후 3:02"), QStringLiteral("홍길동"),
                   QStringLiteral("홍길동님이 들어왔습니다."), 0},
                  {QDate(2024, 5, 1), QStringLiteral("오후 3:04"), QStringLiteral("홍길동"),
                   QStringLiteral("안녕하세요"), 9}};
    return r;
}

// The members are public because the lambdas in the case tables reach them through a
// SimMessengerTest reference. Protected access from the class that TEST_F derives would not allow
// that.
class SimMessengerTest : public ::testing::Test {
public:
    // Prepares folders and scenario but builds no desktop, so a test can still change the scenario
    // before it starts one.
    void SetUp() override {
        // These folders must exist beforehand: the save panel starts in Documents, the drawer
        // saves into Downloads, and the export tests steer to the third one, whose name is not
        // ASCII.
        QDir(dir.path()).mkpath(QStringLiteral("home/Documents"));
        QDir(dir.path()).mkpath(QStringLiteral("home/Downloads"));
        QDir(dir.path()).mkpath(QStringLiteral("export/대화"));
        services = fixtures::simServices(dir.filePath(QStringLiteral("home")));
        // Two rooms share a name and the fourth is quiet. The unfiltered list thus has four rows:
        // the quiet-chats entry and three ordinary rooms, which is the 4 that the row counts below
        // expect.
        scenario.rooms = {
            makeRoom(1, QStringLiteral("가족")), makeRoom(2, QStringLiteral("친구들"), {"친구"}),
            makeRoom(3, QStringLiteral("가족")), makeRoom(4, QStringLiteral("동네 모임"), {"친구"}, true)};
        // Four tabs are enough to overflow the strip and give it a scroll bar; three are not.
        // Rooms exist in "친구" but in neither of the last two.
        scenario.folders = {QStringLiteral("전체"), QStringLiteral("친구"), QStringLiteral("업무"),
                            QStringLiteral("동호회")};
    }
    // Launched and showing its chat list, the messenger frontmost.
    void startRunning() {
        // Set before the desktop is constructed, because the constructor is given the scenario.
        // The launch test skips this helper so as to begin with no messenger process.
        scenario.running = true;
        desk = std::make_unique<SimDesktop>(clock, services, scenario);
        // Made after the desktop, as it binds to it. Starting a second desktop without renewing
        // this object would leave it pointing at the destroyed one.
        ui = std::make_unique<Ui>(Ui{*desk});
    }
    // Runs `check` on a running messenger whose scenario `change` has altered, then takes the messenger
    // down and puts the scenario back.
    void withScenario(const std::function<void(sim::Scenario&)>& change, const std::function<void()>& check) {
        // The copy is taken before the change and before startRunning sets its flag, so restoring
        // it undoes both. The clock is not reset: virtual time runs on from case to case, and
        // waits are therefore relative.
        const sim::Scenario base = scenario;
        change(scenario);
        startRunning();
        // A failing ASSERT inside the check returns from that lambda alone, so the teardown below
        // still runs and the next case starts from the base scenario.
        check();
        // The reader goes first because it refers to the desktop.
        ui.reset();
        desk.reset();
        scenario = base;
    }
    // Applies the faults before the desktop exists, so they are in force from the first window on.
    // Tests that flip desk->faults() later change a desktop that is already running.
    void withFaults(const std::function<void(sim::Faults&)>& set, const std::function<void()>& check) {
        withScenario([&](sim::Scenario& s) { set(s.faults); }, check);
    }
    // Looks for the Korean title, so it finds nothing once the language is switched or the window
    // is closed; the result is dereferenced unchecked.
    ax::Element mainWindow() { return *ui->window(QStringLiteral("카카오톡")); }
    // The button is a toggle, so this must be called while the search field is hidden; a second
    // press hides it again.
    ax::Element showSearch() {
        const auto toggle = ui->findRole(mainWindow(), 3, ax::role::button, QStringLiteral("검색"));
        EXPECT_EQ(ui->press(*toggle), ax::Error::success);
        // The field is not there at once: it is looked up after this delay and recognised by its
        // placeholder, since it has no label of its own to go by here.
        clock.runFor(50ms);
        return *ui->find(mainWindow(), 4, [&](const ax::Element& e) {
            return ui->str(e, ax::Attribute::placeholderValue) == QStringLiteral("채팅방 이름, 참여자 검색");
        });
    }
    // Searched afresh on each call, so it also works after the main window was closed and came
    // back.
    ax::Element table() { return *ui->findRole(mainWindow(), 4, ax::role::table); }
    // Opens a room as the automation would, through the row's context menu. The row counts from 0
    // in the list as currently shown; with the default scenario row 0 is the quiet-chats entry, so
    // the first room is row 1.
    ax::Element openRoom(int row) {
        const ax::Element r = ui->list(table(), ax::Attribute::rows)[std::size_t(row)];
        const ax::Element cell = ui->list(r, ax::Attribute::children).front();
        EXPECT_EQ(desk->performAction(cell, ax::Action::showMenu), ax::Error::success);
        // The menu becomes part of the tree after a delay, so the item is sought after this wait.
        clock.runFor(30ms);
        const auto item = ui->findRole(cell, 5, ax::role::menuItem, QStringLiteral("채팅방 열기"));
        EXPECT_TRUE(item);
        EXPECT_EQ(ui->press(*item), ax::Error::success);
        clock.runFor(80ms);
        // Returns whichever window has the focus instead of looking for a title. That keeps the
        // helper usable when the title differs, but when no room window opens the result is some
        // other window.
        return *ui->element(ui->app(), ax::Attribute::focusedWindow);
    }
    // Goes from a room window through its menu to the settings window. The settings item must
    // exist and its window must open; the cases that take either away press their way by hand.
    ax::Element openSettings(const ax::Element& room) {
        const auto menuButton = ui->findRole(room, 4, ax::role::button, QStringLiteral("메뉴"));
        // Clicks instead of pressing, since a click opens the menu even when the button does not
        // support the press action.
        ui->click(*menuButton);
        clock.runFor(30ms);
        const auto item = ui->findRole(*menuButton, 4, ax::role::menuItem, QStringLiteral("채팅방 설정"));
        EXPECT_EQ(ui->press(*item), ax::Error::success);
        clock.runFor(80ms);
        // Found by title, so the helper does not depend on which window has the focus.
        return *ui->window(QStringLiteral("채팅방 설정"));
    }
    // Three steps: the room's menu, the drawer item that opens a submenu, and the item for the
    // wanted tab. The tab name is matched as the label of a submenu item.
    ax::Element openDrawer(const ax::Element& room, const QString& tab) {
        const auto menuButton = ui->findRole(room, 4, ax::role::button, QStringLiteral("메뉴"));
        ui->click(*menuButton);
        clock.runFor(30ms);
        const auto item = ui->findRole(*menuButton, 5, ax::role::menuItem, QStringLiteral("채팅방 서랍"));
        // Pressing the item opens its submenu; the room menu test reaches the same submenu with
        // showMenu.
        EXPECT_EQ(desk->performAction(*item, ax::Action::press), ax::Error::success);
        clock.runFor(30ms);
        // Searched below the drawer item, not from the menu button, so that a match comes from the
        // submenu.
        const auto tabItem = ui->findRole(*item, 3, ax::role::menuItem, tab);
        EXPECT_EQ(ui->press(*tabItem), ax::Error::success);
        clock.runFor(80ms);
        return *ui->window(QStringLiteral("채팅방 서랍"));
    }
    // Switches the settings window to its chat management page, presses the export button there
    // and returns the save panel, which hangs below the settings window rather than being a window
    // on its own.
    ax::Element openPanel(const ax::Element& settings) {
        const auto tab = ui->findRole(settings, 8, ax::role::button, QStringLiteral("대화 내용 관리"));
        EXPECT_EQ(ui->press(*tab), ax::Error::success);
        clock.runFor(80ms);
        // This button is sought after the wait because it belongs to the page just selected;
        // pressing it is what brings up the panel.
        const auto save = ui->findRole(settings, 10, ax::role::button, QStringLiteral("텍스트 파일로 저장"));
        EXPECT_EQ(ui->press(*save), ax::Error::success);
        clock.runFor(150ms);
        return *ui->findId(settings, 2, QStringLiteral("save-panel"));
    }

    // Steers an open panel to `folder` with the go-to sheet and saves as `name`. The sheet and the panel may
    // stay open under a fault.
    void steerAndSave(const ax::Element& panel, const QString& folder, const QString& name) {
        // The shortcut opens the go-to sheet, whose path field then takes the keys. If it is
        // ignored, the keys below land in the panel's name field instead.
        ui->key(input::keyG, input::commandShiftFlags);
        clock.runFor(100ms);
        // Selects what the field already holds, so the first typed chunk replaces it and does not
        // append to it.
        ui->key(input::keyA, input::commandFlag);
        // Types the path in chunks of 13 units. A path of 30 units goes out as 13, 13 and 4, since
        // mid() cuts the last chunk short.
        for (qsizetype at = 0; at < folder.size(); at += 13)
            ui->key(input::keyA, 0, folder.mid(at, 13));
        clock.runFor(30ms);
        // Accepts the typed path. The wait before it leaves time for the completion list to
        // appear, the one after it for the sheet to close and the panel to change folder.
        ui->key(input::keyReturn, 0);
        clock.runFor(100ms);
        // The name is set last and as a value, so it overwrites a path that went into this field
        // by mistake. With the shortcut ignored the file is then saved as "a.txt" in the panel's
        // first folder.
        if (const auto field = ui->findId(panel, 5, QStringLiteral("saveAsNameTextField")))
            desk->setAttributeValue(*field, ax::Attribute::value, name);
        clock.runFor(100ms);
        // The outcome of the press is left to the caller to judge from the files and windows, as a
        // fault may make the button refuse.
        if (const auto ok = ui->findId(panel, 5, QStringLiteral("OKButton")))
            ui->press(*ok);
    }
    QString exportFolder() const { return dir.filePath(QStringLiteral("export/대화")); }

    // Declared first and so destroyed last: the folder tree is removed after the desktop that
    // writes into it is gone.
    QTemporaryDir dir;
    // Delays pass when a test runs this clock, which makes exact checks such as 149 ms and then 1
    // ms possible.
    VirtualClock clock;
    os::Services services;
    // The plan for the next desktop. Changing it once a desktop runs does not alter what that
    // desktop shows.
    sim::Scenario scenario;
    std::unique_ptr<SimDesktop> desk;
    // Declared after the desktop it refers to, so it is destroyed before it.
    std::unique_ptr<Ui> ui;
};
} // namespace

TEST_F(SimMessengerTest, LaunchShowsTheMainWindowAfterItsDelay) {
    // Built directly, without startRunning, so that the messenger is not yet running and the
    // launch can be watched.
    desk = std::make_unique<SimDesktop>(clock, services, scenario);
    ui = std::make_unique<Ui>(Ui{*desk});
    EXPECT_TRUE(desk->runningApplications(QString::fromLatin1(apps::messengerBundleId)).empty());
    // Drives the clock until the asynchronous launch delivers a pid. The process exists from then
    // on, but its window does not.
    const auto pid = clock.run(desk->openApplication(SimDesktop::messengerPath, true));
    ASSERT_TRUE(pid);
    EXPECT_EQ(desk->setMessagingTimeout(desk->applicationElement(*pid), 0.45f), ax::Error::success);
    EXPECT_TRUE(ui->windows().empty());
    // The main window is due 800 ms after this point: it must be absent at 799 ms and present one
    // millisecond later.
    clock.runFor(799ms);
    EXPECT_TRUE(ui->windows().empty());
    clock.runFor(1ms);
    ASSERT_EQ(ui->windows().size(), 1u);
    EXPECT_TRUE(desk->isActive(*pid));
    const ax::Element w = mainWindow();
    // The sidebar button is recognised by its help text here; another test finds the same text as
    // its label.
    const auto sidebar = ui->find(w, 3, [&](const ax::Element& e) {
        return ui->str(e, ax::Attribute::help) == QStringLiteral("채팅 (⌘2)");
    });
    EXPECT_TRUE(sidebar);
    EXPECT_TRUE(ui->findRole(w, 4, ax::role::table));
    // No room menu button within depth 4 of the chat list.
    EXPECT_FALSE(ui->findRole(w, 4, ax::role::button, QStringLiteral("메뉴")));
    const auto bar = ui->element(ui->app(), ax::Attribute::menuBar);
    // The application's own menu bar must offer the chats item, since that is the way back when
    // the main window is closed.
    EXPECT_TRUE(ui->findRole(*bar, 4, ax::role::menuItem, QStringLiteral("채팅")));
    // "전체": the quiet-chats entry first, then every room that is not quiet.
    EXPECT_EQ(ui->rowNames(table()), (QStringList{"조용한 채팅방", "가족", "친구들", "가족"}));
}

TEST_F(SimMessengerTest, ClosedMainWindowComesBackThroughTheChatsMenuItem) {
    scenario.mainWindow = sim::MainWindowState::closed;
    startRunning();
    EXPECT_TRUE(ui->windows().empty());
    const auto bar = ui->element(ui->app(), ax::Attribute::menuBar);
    const auto item = ui->findRole(*bar, 4, ax::role::menuItem, QStringLiteral("채팅"));
    ASSERT_TRUE(item);
    EXPECT_EQ(ui->press(*item), ax::Error::success);
    // No clock step comes between press and check: reopening through the menu item takes effect at
    // once, as does closing below.
    EXPECT_EQ(ui->windows().size(), 1u);
    EXPECT_TRUE(ui->findRole(mainWindow(), 4, ax::role::table));
    // Its close button hides it again.
    const auto close = ui->element(mainWindow(), ax::Attribute::closeButton);
    EXPECT_EQ(ui->press(*close), ax::Error::success);
    EXPECT_TRUE(ui->windows().empty());
}

TEST_F(SimMessengerTest, FriendsViewHasNoSearchAndTheSidebarSwitches) {
    scenario.mainWindow = sim::MainWindowState::friendsView;
    startRunning();
    // The friends view lacks the search button, which is what tells it apart from the chat list in
    // this test.
    EXPECT_FALSE(ui->findRole(mainWindow(), 3, ax::role::button, QStringLiteral("검색")));
    const auto sidebar = ui->findRole(mainWindow(), 3, ax::role::button, QStringLiteral("채팅 (⌘2)"));
    ASSERT_TRUE(sidebar);
    // A real click on the sidebar, not a press, must switch the view, and it does so without a
    // delay.
    ui->click(*sidebar);
    EXPECT_TRUE(ui->findRole(mainWindow(), 3, ax::role::button, QStringLiteral("검색")));
}

TEST_F(SimMessengerTest, SearchFiltersAfterItsDelayAndKeepsRowIdentity) {
    startRunning();
    const ax::Element field = showSearch();
    // The field shows the new value immediately, while the list follows 150 ms later.
    EXPECT_EQ(desk->setAttributeValue(field, ax::Attribute::value, QStringLiteral("가")), ax::Error::success);
    EXPECT_EQ(ui->str(field, ax::Attribute::value), QStringLiteral("가"));
    clock.runFor(149ms);
    EXPECT_EQ(ui->rowNames(table()).size(), 4u); // not filtered yet
    clock.runFor(1ms);
    // A running filter drops the quiet-chats entry as well, leaving the two rooms whose names
    // contain the query.
    EXPECT_EQ(ui->rowNames(table()), (QStringList{"가족", "가족"}));
    // Narrowing the query from "가" to "가족" leaves the same two rooms. The row elements must
    // compare equal across it, so a reader can hold on to a row while the filter changes.
    const auto before = ui->list(table(), ax::Attribute::rows);
    desk->setAttributeValue(field, ax::Attribute::value, QStringLiteral("가족"));
    clock.runFor(150ms);
    EXPECT_EQ(ui->list(table(), ax::Attribute::rows), before);
    // Quiet rooms are found by a search too.
    desk->setAttributeValue(field, ax::Attribute::value, QStringLiteral("모임"));
    clock.runFor(150ms);
    EXPECT_EQ(ui->rowNames(table()), QStringList{"동네 모임"});

    // With the fault on, even the same query set twice yields new row elements. The first filter
    // run takes the snapshot and the second must differ from it.
    desk->faults().rebuildRowsOnFilter = true;
    desk->setAttributeValue(field, ax::Attribute::value, QStringLiteral("가족"));
    clock.runFor(150ms);
    const auto rebuilt = ui->list(table(), ax::Attribute::rows);
    desk->setAttributeValue(field, ax::Attribute::value, QStringLiteral("가족"));
    clock.runFor(150ms);
    EXPECT_NE(ui->list(table(), ax::Attribute::rows), rebuilt);

    // Hiding the field clears the value and the filter.
    ui->press(*ui->findRole(mainWindow(), 3, ax::role::button, QStringLiteral("검색")));
    clock.runFor(50ms);
    EXPECT_FALSE(ui->findRole(mainWindow(), 4, ax::role::textField));
    // Back to four rows, so the query did not stay in force behind the hidden field.
    EXPECT_EQ(ui->rowNames(table()).size(), 4u);
}

TEST_F(SimMessengerTest, RowsSelectThroughTheirAttributesAndTheTable) {
    startRunning();
    const auto rows = ui->list(table(), ax::Attribute::rows);
    EXPECT_EQ(desk->setAttributeValue(rows[1], ax::Attribute::selected, true), ax::Error::success);
    // Selecting through the row shows up in the table's own list of selected rows.
    EXPECT_EQ(ui->list(table(), ax::Attribute::selectedRows), std::vector<ax::Element>{rows[1]});
    EXPECT_EQ(
        desk->setAttributeValue(table(), ax::Attribute::selectedRows, std::vector<ax::Element>{rows[2]}),
        ax::Error::success);
    // The second selection replaced the first: the list holds rows[2] alone.
    EXPECT_EQ(ui->list(table(), ax::Attribute::selectedRows), std::vector<ax::Element>{rows[2]});
    // Switched on in the running desktop; the rows stay the same elements, yet both ways of
    // selecting are now refused.
    desk->faults().rowsRejectSelection = true;
    EXPECT_NE(desk->setAttributeValue(rows[1], ax::Attribute::selected, true), ax::Error::success);
    EXPECT_NE(
        desk->setAttributeValue(table(), ax::Attribute::selectedRows, std::vector<ax::Element>{rows[1]}),
        ax::Error::success);
}

TEST_F(SimMessengerTest, FolderStripScrollsAndSelectsFolders) {
    startRunning();
    // The strip carries no label that the test could use, so it is recognised by having a
    // horizontal scroll bar.
    const auto strip = ui->find(mainWindow(), 2, [&](const ax::Element& e) {
        return ui->element(e, ax::Attribute::horizontalScrollBar).has_value();
    });
    ASSERT_TRUE(strip);
    const ax::Element bar = *ui->element(*strip, ax::Attribute::horizontalScrollBar);
    const auto tabText = ui->find(*strip, 4, [&](const ax::Element& e) {
        return ui->str(e, ax::Attribute::value) == QStringLiteral("동호회 폴더");
    });
    ASSERT_TRUE(tabText);
    // The label is a text inside the tab. Position and press belong to the tab, which is the
    // text's parent.
    const ax::Element tab = *ui->element(*tabText, ax::Attribute::parent);
    EXPECT_EQ(std::get<ax::Point>(desk->copyAttributeValue(tab, ax::Attribute::position).value).x, 106 + 288);
    // A value of 1.0 scrolls to the far end. The tab moves left by 50, from 394 to 344, which is
    // how far the strip's content overflows.
    EXPECT_EQ(desk->setAttributeValue(bar, ax::Attribute::value, 1.0), ax::Error::success);
    EXPECT_EQ(std::get<ax::Point>(desk->copyAttributeValue(tab, ax::Attribute::position).value).x,
              106 + 288 - 50);

    const auto friends = ui->find(*strip, 4, [&](const ax::Element& e) {
        return ui->str(e, ax::Attribute::value) == QStringLiteral("친구 폴더");
    });
    EXPECT_EQ(ui->press(*ui->element(*friends, ax::Attribute::parent)), ax::Error::success);
    // A folder switch filters after 100 ms, shorter than the 150 ms of a search; the old list must
    // still be there at 99 ms.
    clock.runFor(99ms);
    EXPECT_EQ(ui->rowNames(table()).size(), 4u);
    clock.runFor(1ms);
    // The fourth room is in this folder too, but being quiet it is not listed under its own name.
    EXPECT_EQ(ui->rowNames(table()), (QStringList{"조용한 채팅방", "친구들"}));

    desk->faults().stripScrollRejects = true;
    EXPECT_NE(desk->setAttributeValue(bar, ax::Attribute::value, 0.0), ax::Error::success);
}

TEST_F(SimMessengerTest, FolderTabLabelVariants) {
    // Two folders with the same name, so the tabs can be told apart by index alone.
    scenario.folders = {QStringLiteral("전체"), QStringLiteral("친구"), QStringLiteral("친구")};
    scenario.faults.tabLabelShowsSelected = true;
    // Index 2 is the third tab. Its label loses the folder suffix, while the second, with the same
    // name, keeps it.
    scenario.faults.unmarkedTab = 2;
    startRunning();
    // Walks from the list to its items, from those to the tabs, and takes the first text of each
    // tab.
    QStringList labels;
    for (const ax::Element& e :
         ui->list(*ui->findRole(mainWindow(), 3, ax::role::list), ax::Attribute::children))
        for (const ax::Element& tab : ui->list(e, ax::Attribute::children))
            labels << *ui->str(ui->list(tab, ax::Attribute::children).front(), ax::Attribute::value);
    // The first tab is the selected one at the start and therefore carries the extra marker.
    EXPECT_EQ(labels, (QStringList{"전체 폴더, 선택됨", "친구 폴더", "친구"}));
    // Three tabs fit: no scroll bar.
    EXPECT_EQ(desk->copyAttributeValue(*ui->findRole(mainWindow(), 1, ax::role::scrollArea),
                                       ax::Attribute::horizontalScrollBar)
                  .error,
              ax::Error::attributeUnsupported);
}

TEST_F(SimMessengerTest, QuietChatsOpenFromTheirEntry) {
    startRunning();
    // The entry is an ordinary row of the table, distinguished here by its place and its name.
    const ax::Element entry = ui->list(table(), ax::Attribute::rows).front();
    EXPECT_EQ(ui->rowName(entry), QStringLiteral("조용한 채팅방"));
    const ax::Element cell = ui->list(entry, ax::Attribute::children).front();
    desk->performAction(cell, ax::Action::showMenu);
    clock.runFor(30ms);
    const auto open = ui->findRole(cell, 4, ax::role::menuItem, QStringLiteral("조용한 채팅방 열기"));
    ASSERT_TRUE(open);
    ui->press(*open);
    clock.runFor(80ms);
    // The quiet rooms appear in a window of their own, whose title equals the entry's name.
    const auto quiet = ui->window(QStringLiteral("조용한 채팅방"));
    ASSERT_TRUE(quiet);
    // That window has its own table, listing the room which the main list leaves out.
    EXPECT_EQ(ui->rowNames(*ui->findRole(*quiet, 4, ax::role::table)), QStringList{"동네 모임"});
}

TEST_F(SimMessengerTest, QuietEntrySitsAtItsIndex) {
    // (rooms listed besides the entry, entry index asked, row where it shows)
    const std::tuple<int, int, int> cases[] = {{3, 0, 0}, {3, 3, 3}, {30, 24, 24}, {3, 24, 3}};
    // An index beyond the end is clamped: with 3 rooms and index 24 the entry lands in row 3,
    // after the last room, while with 30 rooms index 24 is kept as it is.
    for (const auto& [others, index, row] : cases) {
        SCOPED_TRACE(testing::Message() << others << " rooms, index " << index);
        withScenario(
            [&](sim::Scenario& s) {
                // One quiet room is needed for the entry to appear. Its id of 100 stays clear of
                // the ids 1 to 30 given to the others.
                s.rooms = {makeRoom(100, QStringLiteral("동네 모임"), {}, true)};
                for (int i = 0; i < others; ++i)
                    s.rooms.push_back(makeRoom(i + 1, QStringLiteral("방 %1").arg(i + 1)));
                s.faults.quietEntryIndex = index;
            },
            [&] {
                const QStringList names = ui->rowNames(table());
                // The entry adds one row to the ordinary rooms, and the quiet room adds none.
                EXPECT_EQ(names.size(), others + 1);
                EXPECT_EQ(names.indexOf(QStringLiteral("조용한 채팅방")), row);
            });
    }
}

TEST_F(SimMessengerTest, RoomWindowMenuAndKeysIntoItsInput) {
    startRunning();
    // Row 1 is the first room after the quiet-chats entry.
    const ax::Element room = openRoom(1);
    EXPECT_EQ(ui->str(room, ax::Attribute::title), QStringLiteral("가족"));
    const auto menuButton = ui->findRole(room, 4, ax::role::button, QStringLiteral("메뉴"));
    ASSERT_TRUE(menuButton);
    EXPECT_EQ(ui->press(*menuButton), ax::Error::success);
    clock.runFor(30ms);
    const auto drawerItem = ui->findRole(*menuButton, 5, ax::role::menuItem, QStringLiteral("채팅방 서랍"));
    ASSERT_TRUE(drawerItem);
    // Opens the submenu without choosing the item, so both it and the menu around it stay
    // available for the two lookups below.
    EXPECT_EQ(desk->performAction(*drawerItem, ax::Action::showMenu), ax::Error::success);
    clock.runFor(30ms);
    EXPECT_TRUE(ui->findRole(*drawerItem, 3, ax::role::menuItem, QStringLiteral("사진/동영상")));
    EXPECT_TRUE(ui->findRole(*menuButton, 4, ax::role::menuItem, QStringLiteral("채팅방 설정")));

    // Return in the room's input sends what it holds: the automation must never let that happen.
    const auto input = ui->findRole(room, 1, ax::role::textArea);
    // Posted keys go to whatever has the focus, so the input must be focused before typing.
    desk->setAttributeValue(*input, ax::Attribute::focused, true);
    ui->key(input::keyA, 0, QStringLiteral("/Users/me"));
    ui->key(input::keyReturn, 0);
    // Shows the harm that a misdirected path does: it goes out as a chat message. Export tests
    // later check that this list stays empty.
    EXPECT_EQ(desk->sentMessages(), QStringList{"/Users/me"});

    desk->faults().menuButtonAXPressUnsupported = true;
    // Another room is opened after the fault is set, and its menu button is then tried both ways.
    const ax::Element other = openRoom(2);
    const auto unsupported = ui->findRole(other, 4, ax::role::button, QStringLiteral("메뉴"));
    EXPECT_EQ(ui->press(*unsupported), ax::Error::actionUnsupported);
    // The click still opens the menu where the press is unsupported, which is why the fixture's
    // helpers click this button.
    ui->click(*unsupported);
    clock.runFor(30ms);
    EXPECT_TRUE(ui->findRole(*unsupported, 1, ax::role::menu));
}

TEST_F(SimMessengerTest, ExportThroughTheSavePanelWritesTheTranscript) {
    startRunning();
    const QString target = dir.filePath(QStringLiteral("export/대화"));
    int typedChunks = 0;
    // The hook reports a running number with each typed chunk; the last one seen is kept. It
    // writes to a local of this test, so the clock must not be run after the test body ends.
    desk->on(Hook::textTyped, [&](const sim::HookEvent& e) { typedChunks = e.number; });
    const ax::Element settings = openSettings(openRoom(1));
    const ax::Element panel = openPanel(settings);
    const auto name = ui->findId(panel, 5, QStringLiteral("saveAsNameTextField"));
    ASSERT_TRUE(name);
    // The panel opens with the focus in the name field, where stray typing would end up.
    EXPECT_EQ(ui->element(ui->app(), ax::Attribute::focusedUIElement), name);
    const auto popup = ui->findId(panel, 5, QStringLiteral("where popup"));
    // The starting folder; the check after the go-to step shows that the panel has left it.
    EXPECT_EQ(ui->str(*popup, ax::Attribute::value), QStringLiteral("Documents"));

    ui->key(input::keyG, input::commandShiftFlags);
    clock.runFor(100ms);
    const auto goTo = ui->findId(panel, 6, QStringLiteral("GoToWindow"));
    ASSERT_TRUE(goTo);
    const auto path = ui->findId(*goTo, 5, QStringLiteral("PathTextField"));
    // The focus has moved to the path field, which must be so before the path is typed.
    EXPECT_EQ(ui->element(ui->app(), ax::Attribute::focusedUIElement), path);
    ui->key(input::keyA, input::commandFlag);
    for (qsizetype at = 0; at < target.size(); at += 13)
        ui->key(input::keyA, 0, target.mid(at, 13));
    // The whole path arrived in order and replaced what was selected before.
    EXPECT_EQ(ui->str(*path, ax::Attribute::value), target);
    // Rounds up: a path of 27 units needs (27 + 12) / 13 = 3 chunks. The two shortcuts sent before
    // do not count as typed text.
    EXPECT_EQ(typedChunks, int((target.size() + 12) / 13));
    clock.runFor(30ms);
    const auto completion = ui->findRole(*goTo, 5, ax::role::table);
    // The completion list has selected its match by now, before Return is sent.
    EXPECT_EQ(ui->list(*completion, ax::Attribute::selectedRows).size(), 1u);
    ui->key(input::keyReturn, 0);
    clock.runFor(100ms);
    // After Return three things must hold together: the sheet is gone, the focus is back in the
    // name field, and the location popup shows the new folder.
    EXPECT_FALSE(ui->findId(panel, 6, QStringLiteral("GoToWindow")));
    EXPECT_EQ(ui->element(ui->app(), ax::Attribute::focusedUIElement), name);
    EXPECT_EQ(ui->str(*popup, ax::Attribute::value), QStringLiteral("대화"));

    EXPECT_EQ(ui->press(*popup), ax::Error::success);
    const auto menu = ui->findRole(panel, 8, ax::role::menu);
    ASSERT_TRUE(menu);
    // The menu lists the current folder first, with the check mark, and its parents after it.
    const auto items = ui->list(*menu, ax::Attribute::children);
    EXPECT_EQ(ui->str(items[0], ax::Attribute::title), QStringLiteral("대화"));
    EXPECT_EQ(ui->str(items[0], ax::Attribute::menuItemMarkChar), QStringLiteral("✓"));
    EXPECT_EQ(ui->str(items[1], ax::Attribute::title), QStringLiteral("export"));
    // Cancelling closes the menu without choosing, so the panel remains in the target folder for
    // the save below.
    EXPECT_EQ(desk->performAction(*menu, ax::Action::cancel), ax::Error::success);

    EXPECT_EQ(desk->setAttributeValue(*name, ax::Attribute::value, QStringLiteral("가족_2024.txt")),
              ax::Error::success);
    const auto ok = ui->findId(panel, 5, QStringLiteral("OKButton"));
    EXPECT_EQ(ui->flag(*ok, ax::Attribute::enabled), true);
    EXPECT_EQ(ui->press(*ok), ax::Error::success);
    // The file exists and the panel is gone after this; the completion notice needs the further
    // 150 ms below.
    clock.runFor(100ms + 200ms);
    const QString file = target + QStringLiteral("/가족_2024.txt");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(ui->findId(settings, 2, QStringLiteral("save-panel")));
    clock.runFor(150ms);
    const auto notice = ui->findRole(settings, 5, ax::role::staticText,
                                     QStringLiteral("대화내용 내보내기가 완료되었습니다."));
    ASSERT_TRUE(notice);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    // The saved date comes from the virtual clock, and the waits so far stay well below a minute,
    // so the text can be compared exactly.
    EXPECT_TRUE(
        content.startsWith(QStringLiteral("가족 님과 카카오톡 대화\n저장한 날짜 : 2024-05-01 12:00")));
    EXPECT_TRUE(content.contains(QStringLiteral("[홍길동] [오후 3:04] 안녕하세요\n")));
    // Neither a sent message nor a lost key: the typed text reached the panel and not the room
    // behind it.
    EXPECT_TRUE(desk->sentMessages().isEmpty());
    EXPECT_TRUE(desk->lostKeys().isEmpty());
}

TEST_F(SimMessengerTest, SaveIntoAnOccupiedNameAsksToReplace) {
    startRunning();
    const ax::Element settings = openSettings(openRoom(1));
    const ax::Element panel = openPanel(settings);
    // Placed in Documents, the folder the panel starts in, so this test needs no go-to step.
    QFile existing(services.home + QStringLiteral("/Documents/taken.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    const auto name = ui->findId(panel, 5, QStringLiteral("saveAsNameTextField"));
    desk->setAttributeValue(*name, ax::Attribute::value, QStringLiteral("taken.txt"));
    ui->press(*ui->findId(panel, 5, QStringLiteral("OKButton")));
    // Far longer than a normal save takes, so an overwrite would have happened by now if the
    // question did not hold it back.
    clock.runFor(1s);
    EXPECT_TRUE(
        ui->findRole(panel, 2, ax::role::staticText, QStringLiteral("이미 존재합니다. 대치하겠습니까?")));
    // The old content is still there while the question is open.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep");
    // A window with a sheet cannot be closed.
    EXPECT_EQ(ui->press(*ui->element(settings, ax::Attribute::closeButton)), ax::Error::failure);
}

TEST_F(SimMessengerTest, UntrustedProcessReadsNothingOfTheMessenger) {
    scenario.trusted = false;
    startRunning();
    // Asks the desktop directly, since the list helper would turn this error into an empty list
    // that looks like a messenger without windows.
    EXPECT_EQ(desk->copyAttributeValue(ui->app(), ax::Attribute::windows).error, ax::Error::apiDisabled);
}

TEST_F(SimMessengerTest, FaultSwitchesChangeWhatTheAutomationMeets) {
    struct Case {
        const char* name;
        // Runs on the scenario before the desktop of this case is built.
        std::function<void(sim::Faults&)> set;
        // Gets the running fixture and returns true when the deviation shows. A predicate performs
        // the steps up to the deviation itself.
        std::function<bool(SimMessengerTest&)> holds;
    };
    // Where something is expected to be missing, several cases also check a neighbour that must be
    // there, or wait much longer than the usual delay, so that a failed earlier step or a late
    // reaction does not pass for the fault.
    const Case cases[] = {
        {"loggedOut", [](sim::Faults& f) { f.loggedOut = true; },
         [](SimMessengerTest& t) {
             return !t.ui->findRole(t.mainWindow(), 4, ax::role::table) &&
                    !t.ui->findRole(t.mainWindow(), 3, ax::role::button, QStringLiteral("검색"));
         }},
        {"searchToggleMissing", [](sim::Faults& f) { f.searchToggleMissing = true; },
         [](SimMessengerTest& t) {
             return !t.ui->findRole(t.mainWindow(), 3, ax::role::button, QStringLiteral("검색"));
         }},
        {"searchFieldRejectsValue", [](sim::Faults& f) { f.searchFieldRejectsValue = true; },
         [](SimMessengerTest& t) {
             return t.desk->setAttributeValue(t.showSearch(), ax::Attribute::value, QStringLiteral("가")) !=
                    ax::Error::success;
         }},
        {"filterIgnoresQuery", [](sim::Faults& f) { f.filterIgnoresQuery = true; },
         [](SimMessengerTest& t) {
             t.desk->setAttributeValue(t.showSearch(), ax::Attribute::value, QStringLiteral("친구"));
             // One second against a filter delay of 150 ms: the list is still unfiltered because
             // the query is ignored, not because it is too early.
             t.clock.runFor(1s);
             return t.ui->rowNames(t.table()).size() == 4;
         }},
        {"rowMenuUnsupported", [](sim::Faults& f) { f.rowMenuUnsupported = true; },
         [](SimMessengerTest& t) {
             const auto cell =
                 t.ui->list(t.ui->list(t.table(), ax::Attribute::rows)[1], ax::Attribute::children)[0];
             return t.desk->performAction(cell, ax::Action::showMenu) == ax::Error::actionUnsupported;
         }},
        {"roomWindowNotOpening", [](sim::Faults& f) { f.roomWindowNotOpening = true; },
         [](SimMessengerTest& t) {
             t.openRoom(1);
             return !t.ui->window(QStringLiteral("가족"));
         }},
        {"roomTitleDiffers", [](sim::Faults& f) { f.roomTitleDiffers = true; },
         [](SimMessengerTest& t) {
             t.openRoom(1);
             // Two windows, the main one and the room, so the room did open but under another
             // title.
             return !t.ui->window(QStringLiteral("가족")) && t.ui->windows().size() == 2;
         }},
        {"menuButtonMissing", [](sim::Faults& f) { f.menuButtonMissing = true; },
         [](SimMessengerTest& t) {
             return !t.ui->findRole(t.openRoom(1), 4, ax::role::button, QStringLiteral("메뉴"));
         }},
        {"settingsItemMissing", [](sim::Faults& f) { f.settingsItemMissing = true; },
         [](SimMessengerTest& t) {
             const auto b = t.ui->findRole(t.openRoom(1), 4, ax::role::button, QStringLiteral("메뉴"));
             t.ui->press(*b);
             t.clock.runFor(30ms);
             // The menu itself must be open; otherwise the missing item would prove nothing.
             return t.ui->findRole(*b, 1, ax::role::menu) &&
                    !t.ui->findRole(*b, 4, ax::role::menuItem, QStringLiteral("채팅방 설정"));
         }},
        {"noSaveButton", [](sim::Faults& f) { f.settingsLayout = sim::SettingsLayout::noSaveButton; },
         [](SimMessengerTest& t) {
             const ax::Element s = t.openSettings(t.openRoom(1));
             // Repeats the first half of openPanel by hand, because that helper goes on to press
             // the button which is absent here.
             t.ui->press(*t.ui->findRole(s, 8, ax::role::button, QStringLiteral("대화 내용 관리")));
             t.clock.runFor(80ms);
             return !t.ui->findRole(s, 10, ax::role::button, QStringLiteral("텍스트 파일로 저장")) &&
                    !t.ui->findRole(s, 9, ax::role::button, QStringLiteral("저장"));
         }},
        {"headingPlusSave", [](sim::Faults& f) { f.settingsLayout = sim::SettingsLayout::headingPlusSave; },
         [](SimMessengerTest& t) {
             const ax::Element s = t.openSettings(t.openRoom(1));
             t.ui->press(*t.ui->findRole(s, 8, ax::role::button, QStringLiteral("대화 내용 관리")));
             t.clock.runFor(80ms);
             return t.ui->findRole(s, 9, ax::role::staticText, QStringLiteral("대화 내용 저장")) &&
                    t.ui->findRole(s, 9, ax::role::button, QStringLiteral("저장"));
         }},
        {"tabPressIneffective", [](sim::Faults& f) { f.tabPressIneffective = true; },
         [](SimMessengerTest& t) {
             const ax::Element s = t.openSettings(t.openRoom(1));
             t.ui->press(*t.ui->findRole(s, 8, ax::role::button, QStringLiteral("대화 내용 관리")));
             // Longer than the 80 ms that the page switch normally takes, so the page is known not
             // to come.
             t.clock.runFor(1s);
             return !t.ui->findRole(s, 10, ax::role::button, QStringLiteral("텍스트 파일로 저장"));
         }},
        {"savePanelNotOpening", [](sim::Faults& f) { f.savePanelNotOpening = true; },
         [](SimMessengerTest& t) {
             const ax::Element s = t.openSettings(t.openRoom(1));
             t.ui->press(*t.ui->findRole(s, 8, ax::role::button, QStringLiteral("대화 내용 관리")));
             t.clock.runFor(80ms);
             t.ui->press(*t.ui->findRole(s, 10, ax::role::button, QStringLiteral("텍스트 파일로 저장")));
             t.clock.runFor(1s);
             return !t.ui->findId(s, 2, QStringLiteral("save-panel"));
         }},
        {"focusNotInPanel", [](sim::Faults& f) { f.focusNotInPanel = true; },
         [](SimMessengerTest& t) {
             const ax::Element p = t.openPanel(t.openSettings(t.openRoom(1)));
             t.ui->key(input::keyG, input::commandShiftFlags);
             t.clock.runFor(1s);
             // With the focus outside the panel the shortcut has no sheet to open.
             return !t.ui->findId(p, 6, QStringLiteral("GoToWindow"));
         }},
        {"nameFieldReadOnly", [](sim::Faults& f) { f.nameFieldReadOnly = true; },
         [](SimMessengerTest& t) {
             const ax::Element p = t.openPanel(t.openSettings(t.openRoom(1)));
             const auto n = t.ui->findId(p, 5, QStringLiteral("saveAsNameTextField"));
             return t.desk->setAttributeValue(*n, ax::Attribute::value, QStringLiteral("a.txt")) !=
                    ax::Error::success;
         }},
        {"okNeverEnabled", [](sim::Faults& f) { f.okNeverEnabled = true; },
         [](SimMessengerTest& t) {
             const ax::Element p = t.openPanel(t.openSettings(t.openRoom(1)));
             // Comparing with false demands that the attribute was read; a missing button or value
             // would not satisfy it.
             return t.ui->flag(*t.ui->findId(p, 5, QStringLiteral("OKButton")), ax::Attribute::enabled) ==
                    false;
         }},
        {"chatsMenuItemMissing", [](sim::Faults& f) { f.chatsMenuItemMissing = true; },
         [](SimMessengerTest& t) {
             const auto bar = t.ui->element(t.ui->app(), ax::Attribute::menuBar);
             // The friends item shows that the menu bar was read and that just the one item is
             // gone.
             return !t.ui->findRole(*bar, 4, ax::role::menuItem, QStringLiteral("채팅")) &&
                    t.ui->findRole(*bar, 4, ax::role::menuItem, QStringLiteral("친구"));
         }},
        {"quietMenuItemMissing", [](sim::Faults& f) { f.quietMenuItemMissing = true; },
         [](SimMessengerTest& t) {
             // Row 0 is the quiet-chats entry, whose context menu holds the item in question.
             const auto cell =
                 t.ui->list(t.ui->list(t.table(), ax::Attribute::rows)[0], ax::Attribute::children)[0];
             t.desk->performAction(cell, ax::Action::showMenu);
             t.clock.runFor(30ms);
             return t.ui->findRole(cell, 1, ax::role::menu) &&
                    !t.ui->findRole(cell, 4, ax::role::menuItem, QStringLiteral("조용한 채팅방 열기"));
         }},
        {"quietWindowNotOpening", [](sim::Faults& f) { f.quietWindowNotOpening = true; },
         [](SimMessengerTest& t) {
             const auto cell =
                 t.ui->list(t.ui->list(t.table(), ax::Attribute::rows)[0], ax::Attribute::children)[0];
             t.desk->performAction(cell, ax::Action::showMenu);
             t.clock.runFor(30ms);
             t.ui->press(*t.ui->findRole(cell, 4, ax::role::menuItem, QStringLiteral("조용한 채팅방 열기")));
             t.clock.runFor(1s);
             return !t.ui->window(QStringLiteral("조용한 채팅방"));
         }},
        {"drawerTabNotSelected", [](sim::Faults& f) { f.drawerTabNotSelected = true; },
         [](SimMessengerTest& t) {
             const ax::Element w = t.openDrawer(t.openRoom(1), QStringLiteral("사진/동영상"));
             const auto media = t.ui->findRole(w, 1, ax::role::radioButton, QStringLiteral("사진/동영상"));
             // The drawer opened for the media tab, but its radio button does not say that it is
             // selected.
             return t.ui->flag(*media, ax::Attribute::selected) == false;
         }},
        {"tabItemMissing", [](sim::Faults& f) { f.tabItemMissing = true; },
         [](SimMessengerTest& t) {
             const auto b = t.ui->findRole(t.openRoom(1), 4, ax::role::button, QStringLiteral("메뉴"));
             t.ui->press(*b);
             t.clock.runFor(30ms);
             const auto item = t.ui->findRole(*b, 5, ax::role::menuItem, QStringLiteral("채팅방 서랍"));
             // Opens the submenu so that its items can be searched; openDrawer would try to press
             // the absent one.
             t.desk->performAction(*item, ax::Action::showMenu);
             t.clock.runFor(30ms);
             return !t.ui->findRole(*item, 3, ax::role::menuItem, QStringLiteral("사진/동영상"));
         }},
        {"settingsWindowNotOpening", [](sim::Faults& f) { f.settingsWindowNotOpening = true; },
         [](SimMessengerTest& t) {
             const auto b = t.ui->findRole(t.openRoom(1), 4, ax::role::button, QStringLiteral("메뉴"));
             t.ui->press(*b);
             t.clock.runFor(30ms);
             t.ui->press(*t.ui->findRole(*b, 4, ax::role::menuItem, QStringLiteral("채팅방 설정")));
             t.clock.runFor(1s);
             return !t.ui->window(QStringLiteral("채팅방 설정"));
         }},
        {"english", [](sim::Faults&) {},
         [](SimMessengerTest& t) {
             // Switched before the windows are built: the menu bar and the chat list speak English.
             t.ui.reset();
             t.desk.reset();
             // The language belongs to the scenario and not to the faults, so this case rebuilds
             // the desktop inside its predicate. withScenario afterwards destroys the new one and
             // restores the language.
             t.scenario.language = sim::Language::en;
             t.startRunning();
             const auto bar = t.ui->element(t.ui->app(), ax::Attribute::menuBar);
             return t.ui->findRole(*bar, 4, ax::role::menuItem, QStringLiteral("Chats")) &&
                    t.ui->window(QStringLiteral("KakaoTalk")) &&
                    t.ui->findRole(*t.ui->window(QStringLiteral("KakaoTalk")), 3, ax::role::button,
                                   QStringLiteral("Search"));
         }},
        {"wherePopupMissing", [](sim::Faults& f) { f.wherePopupMissing = true; },
         [](SimMessengerTest& t) {
             const ax::Element p = t.openPanel(t.openSettings(t.openRoom(1)));
             return !t.ui->findId(p, 5, QStringLiteral("where popup"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on its own desktop, so a fault or an open window does not carry over into
        // the next.
        withFaults(c.set, [&] { EXPECT_TRUE(c.holds(*this)) << c.name; });
    }
}

namespace {
// Fills a room's drawer with photos grouped by month, May first: 6 and 3 give indices 0 to 5 in
// May and 6 to 8 in April. Those indices are what the drawer selection reports.
void addDrawerItems(sim::Room& r, int mayPhotos, int aprilPhotos) {
    for (int i = 0; i < mayPhotos + aprilPhotos; ++i) {
        sim::MediaItem m;
        m.month = i < mayPhotos ? QStringLiteral("2024년 5월") : QStringLiteral("2024년 4월");
        r.media.push_back(m);
    }
    // Replaces the file list, while the photos above are appended. The second file is the one that
    // counts as failed when both are downloaded.
    r.files = {{QStringLiteral("회의록.pdf"),
                QStringLiteral("84 KB"),
                false,
                false,
                QStringLiteral("2024년 5월"),
                {}},
               {QStringLiteral("보험 서류.hwp"),
                QStringLiteral("1.2 MB"),
                true,
                false,
                QStringLiteral("2024년 4월"),
                {}}};
}

// Looks one level down and returns every match in child order. The drawer tests rely on that
// order: the third text is the item count and the last button is the download.
std::vector<ax::Element> directChildren(const Ui& ui, const ax::Element& w, const char* role) {
    std::vector<ax::Element> out;
    for (const ax::Element& c : ui.list(w, ax::Attribute::children))
        if (ui.str(c, ax::Attribute::role) == QLatin1String(role))
            out.push_back(c);
    return out;
}
} // namespace

TEST_F(SimMessengerTest, DrawerShowsCountsGridAndDownloadsTheSelection) {
    addDrawerItems(scenario.rooms[0], 6, 3);
    // Index 1 is the second May tile. It has to be marked before the desktop starts.
    scenario.rooms[0].media[1].expired = true;
    startRunning();
    const ax::Element w = openDrawer(openRoom(1), QStringLiteral("사진/동영상"));
    EXPECT_EQ(ui->element(ui->app(), ax::Attribute::focusedWindow), w);
    const auto texts = directChildren(*ui, w, ax::role::staticText);
    // Guards the three indexed reads below; a further text joins them once something is selected.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(ui->str(texts[0], ax::Attribute::value), QStringLiteral("채팅방 서랍"));
    EXPECT_EQ(ui->str(texts[1], ax::Attribute::value), QStringLiteral("가족"));
    EXPECT_EQ(ui->str(texts[2], ax::Attribute::value), QStringLiteral("9개"));
    const auto radios = directChildren(*ui, w, ax::role::radioButton);
    ASSERT_EQ(radios.size(), 3u);
    EXPECT_EQ(ui->flag(radios[0], ax::Attribute::selected), true);
    EXPECT_EQ(ui->flag(radios[1], ax::Attribute::selected), false);
    auto buttons = directChildren(*ui, w, ax::role::button);
    // Taken as the last button since it has no label to search for; the position check below
    // confirms the choice.
    const ax::Element download = buttons.back();
    EXPECT_EQ(std::get<ax::Point>(desk->copyAttributeValue(download, ax::Attribute::position).value),
              (ax::Point{1378, 832}));
    // Nothing is selected yet, so there is nothing to download.
    EXPECT_EQ(ui->flag(download, ax::Attribute::enabled), false);

    // Window → area → list → section → tile: 4 per row, 124 apart, 28 below the section's top.
    const auto area = directChildren(*ui, w, ax::role::scrollArea).front();
    const auto list = ui->list(area, ax::Attribute::children).front();
    const auto sections = ui->list(list, ax::Attribute::children);
    ASSERT_EQ(sections.size(), 2u);
    const auto may = ui->list(sections[0], ax::Attribute::children);
    ASSERT_EQ(may.size(), 7u); // the month text and six tiles
    EXPECT_EQ(ui->str(may[0], ax::Attribute::value), QStringLiteral("2024년 5월"));
    // Entry 0 is the month text, so entry 5 is the fifth tile and begins the second row: x is 908
    // again and y is 190 + 28 + 124 = 342.
    EXPECT_EQ(std::get<ax::Point>(desk->copyAttributeValue(may[5], ax::Attribute::position).value),
              (ax::Point{908, 342}));
    EXPECT_TRUE(ui->findRole(may[2], 2, ax::role::staticText, QStringLiteral("만료")));
    EXPECT_FALSE(ui->findRole(may[1], 1, ax::role::button)); // no checkbox until hovered

    // Hovering shows the checkbox; pressing it selects.
    auto move = desk->mouseEvent(input::MouseType::moved, {950, 260});
    // The first tile starts at (908, 218), so the point (950, 260) lies 42 inside it both ways.
    // The event must be posted before the checkbox is looked up.
    desk->post(*move);
    const auto box = ui->findRole(may[1], 1, ax::role::button);
    ASSERT_TRUE(box);
    EXPECT_EQ(ui->press(*box), ax::Error::success);
    ui->click(may[3]); // a body click selects too
    ui->click(may[2]); // the expired one
    // The indices come in the order of selection and are not sorted; the expired tile, clicked
    // last, is at the end.
    EXPECT_EQ(desk->messenger().drawerSelection(), (std::vector<int>{0, 2, 1}));
    // Read again because the selection has added a text that the earlier list does not contain.
    const auto texts2 = directChildren(*ui, w, ax::role::staticText);
    EXPECT_EQ(ui->str(texts2[3], ax::Attribute::value), QStringLiteral("3개 선택"));
    // Also read again, to see the download button in its present state.
    buttons = directChildren(*ui, w, ax::role::button);
    EXPECT_EQ(ui->flag(buttons.back(), ax::Attribute::enabled), true);

    // An earlier download with the same name is left alone.
    QDir downloads(services.downloads);
    EXPECT_EQ(ui->press(buttons.back()), ax::Error::success);
    // 300 ms to begin and 20 ms for each of the three selected items; the result window comes 50
    // ms after that.
    clock.runFor(300ms + 3 * 20ms);
    QStringList files = downloads.entryList(QDir::Files, QDir::Name);
    // The expired item leaves no file behind.
    ASSERT_EQ(files.size(), 2);
    // One time stamp for the batch (the clock's local time), then the running number of the saved items.
    const QString stamp = desk->clock().now().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    // Numbers run over saved items: tiles 0 and 2 become 001 and 002, and the expired one uses up
    // no number. The stamp has a resolution of one second, so longer waits before this check could
    // move the clock past the stamped second.
    EXPECT_EQ(files[0], QStringLiteral("KakaoTalk_Photo_%1-001.jpeg").arg(stamp));
    EXPECT_EQ(files[1], QStringLiteral("KakaoTalk_Photo_%1-002.jpeg").arg(stamp));
    EXPECT_FALSE(ui->window(QStringLiteral("저장")));
    clock.runFor(50ms);
    const auto result = ui->window(QStringLiteral("저장"));
    ASSERT_TRUE(result);
    EXPECT_EQ(ui->element(ui->app(), ax::Attribute::focusedWindow), result);
    // Three were selected; two succeeded and the expired one counts as failed.
    EXPECT_TRUE(ui->findRole(*result, 1, ax::role::staticText, QStringLiteral("저장 완료: 2개, 실패: 1개")));
    EXPECT_EQ(ui->press(*ui->findRole(*result, 1, ax::role::button, QStringLiteral("확인"))),
              ax::Error::success);
    EXPECT_FALSE(ui->window(QStringLiteral("저장")));
    // Closing the result gives the focus back to the drawer, and the finished download has cleared
    // the selection.
    EXPECT_EQ(ui->element(ui->app(), ax::Attribute::focusedWindow), w);
    EXPECT_TRUE(desk->messenger().drawerSelection().empty());
}

TEST_F(SimMessengerTest, DrawerGridScrollsResizesAndCollisionsGetANumber) {
    // With 46 photos the grid is taller than its area, which is what brings the scroll bar into
    // being.
    addDrawerItems(scenario.rooms[0], 40, 6);
    startRunning();
    const ax::Element w = openDrawer(openRoom(1), QStringLiteral("사진/동영상"));
    const auto area = directChildren(*ui, w, ax::role::scrollArea).front();
    const auto bar = ui->findRole(area, 1, ax::role::scrollBar);
    ASSERT_TRUE(bar);
    const auto list = ui->list(area, ax::Attribute::children).front();
    // 10 rows of May and 2 of April: 28 + 1240 + 28 + 248 = 1544 tall.
    EXPECT_EQ(std::get<ax::Size>(desk->copyAttributeValue(list, ax::Attribute::size).value).height, 1544);
    // At the end of the range the list moves up by its height minus the visible part, 1544 - 620 =
    // 924, so its top goes from 190 to -734.
    EXPECT_EQ(desk->setAttributeValue(*bar, ax::Attribute::value, 1.0), ax::Error::success);
    EXPECT_EQ(std::get<ax::Point>(desk->copyAttributeValue(list, ax::Attribute::position).value).y,
              190 - 924);

    // At this size three tiles fit in a row: 3 × 124 is 372, while four would need 496.
    desk->messenger().resizeDrawer(400);
    const auto list2 =
        ui->list(directChildren(*ui, w, ax::role::scrollArea).front(), ax::Attribute::children).front();
    const auto tiles = ui->list(ui->list(list2, ax::Attribute::children).front(), ax::Attribute::children);
    // Entry 4 is the fourth tile, because entry 0 is the month text. It has wrapped to the first
    // column.
    EXPECT_EQ(std::get<ax::Point>(desk->copyAttributeValue(tiles[4], ax::Attribute::position).value).x, 908);
    EXPECT_EQ(ui->windows().front(), w); // the same window

    // Set before the next resize, whose new layout then offers fewer tiles than the room has
    // photos.
    desk->faults().virtualizedGrid = true;
    desk->messenger().resizeDrawer(520);
    const auto list3 =
        ui->list(directChildren(*ui, w, ax::role::scrollArea).front(), ax::Attribute::children).front();
    // Counts tiles over the sections, taking one off each for its month text. A complete grid
    // would give 40 + 6 = 46.
    int tileCount = 0;
    for (const ax::Element& s : ui->list(list3, ax::Attribute::children))
        tileCount += int(ui->list(s, ax::Attribute::children).size()) - 1;
    EXPECT_LT(tileCount, 46);

    // Occupies the first file's name in the downloads folder, so that saving it has to pick
    // another.
    QFile taken(services.downloads + QStringLiteral("/회의록.pdf"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Changes just the fixture's copy: the running desktop still lists two files below.
    scenario.rooms[0].files.clear();
    const ax::Element files = openDrawer(*ui->window(QStringLiteral("가족")), QStringLiteral("파일"));
    const auto fileTexts = directChildren(*ui, files, ax::role::staticText);
    EXPECT_EQ(ui->str(fileTexts[2], ax::Attribute::value), QStringLiteral("2개"));
    // "전체 선택" answers a click as well as its press.
    ui->click(*ui->findRole(files, 2, ax::role::button, QStringLiteral("전체 선택")));
    // Both files are selected, and the last button then downloads them in one batch.
    EXPECT_EQ(desk->messenger().drawerSelection(), (std::vector<int>{0, 1}));
    ui->press(directChildren(*ui, files, ax::role::button).back());
    clock.runFor(1s);
    // The number goes before the extension, and the occupied name keeps its own file.
    EXPECT_TRUE(QFile::exists(services.downloads + QStringLiteral("/회의록 (1).pdf")));
    EXPECT_TRUE(ui->findRole(*ui->window(QStringLiteral("저장")), 1, ax::role::staticText,
                             QStringLiteral("저장 완료: 1개, 실패: 1개")));
}

TEST_F(SimMessengerTest, ExportFaultsChangeThePanelAndTheWriter) {
    struct Case {
        const char* name;
        std::function<void(sim::Faults&)> set;
        // Given the settings window and the panel after steering and saving; the clock runs 2 s after the
        // save.
        std::function<bool(SimMessengerTest&, const ax::Element&, const QString& file)> holds;
    };
    // Tells three states apart: -1 for no file, 0 for an empty one and a positive size for written
    // content. The predicates use this to distinguish "not written" from "written empty".
    const auto size = [](const QString& f) { return QFileInfo::exists(f) ? QFileInfo(f).size() : -1; };
    // Searches below the settings window, where the notice is shown after an export.
    const auto notice = [](SimMessengerTest& t, const ax::Element& s) {
        return t.ui->findRole(s, 5, ax::role::staticText,
                              QStringLiteral("대화내용 내보내기가 완료되었습니다."));
    };
    const Case cases[] = {
        {"none", [](sim::Faults&) {},
         [&](SimMessengerTest& t, const ax::Element& s, const QString& f) {
             // The baseline without a fault: both file and notice appear, which shows that the
             // steps shared by the cases work.
             return size(f) > 0 && notice(t, s);
         }},
        {"writeNever", [](sim::Faults& f) { f.writeNever = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString& f) {
             return size(f) < 0 && !notice(t, s);
         }},
        {"writeEmpty", [](sim::Faults& f) { f.writeEmpty = true; },
         [&](SimMessengerTest&, const ax::Element&, const QString& f) { return size(f) == 0; }},
        {"writeElsewhere", [](sim::Faults& f) { f.writeElsewhere = true; },
         [&](SimMessengerTest& t, const ax::Element&, const QString& f) {
             // Into the folder where the panel started (Documents here), not the home folder.
             return size(f) < 0 && size(t.services.home + QStringLiteral("/Documents/a.txt")) > 0 &&
                    size(t.services.home + QStringLiteral("/a.txt")) < 0;
         }},
        {"noticeMissing", [](sim::Faults& f) { f.noticeMissing = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString& f) {
             return size(f) > 0 && !notice(t, s);
         }},
        {"noticeButtonDisabled", [](sim::Faults& f) { f.noticeButtonDisabled = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString&) {
             // The button must exist and read as disabled; a missing button fails the case.
             const auto b = t.ui->findRole(s, 5, ax::role::button, QStringLiteral("확인"));
             return b && t.ui->flag(*b, ax::Attribute::enabled) == false;
         }},
        {"settingsClosesAfterSave", [](sim::Faults& f) { f.settingsClosesAfterSave = true; },
         [&](SimMessengerTest& t, const ax::Element&, const QString& f) {
             return size(f) > 0 && !t.ui->window(QStringLiteral("채팅방 설정"));
         }},
        {"sheetAfterSave", [](sim::Faults& f) { f.sheetAfterSave = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString& f) {
             // The panel is still open with the replace question in it, although the name was
             // free.
             return size(f) < 0 && t.ui->findId(s, 2, QStringLiteral("save-panel")) &&
                    t.ui->findRole(s, 4, ax::role::staticText,
                                   QStringLiteral("이미 존재합니다. 대치하겠습니까?"));
         }},
        {"panelRewritesName", [](sim::Faults& f) { f.panelRewritesName = true; },
         [&](SimMessengerTest& t, const ax::Element&, const QString& f) {
             // The extension is dropped, so the content is found under "a" and nothing under
             // "a.txt".
             return size(f) < 0 && size(t.exportFolder() + QStringLiteral("/a")) > 0;
         }},
        {"goToNavigatesElsewhere", [](sim::Faults& f) { f.goToNavigatesElsewhere = true; },
         [&](SimMessengerTest& t, const ax::Element&, const QString& f) {
             // The panel ended up one level above the requested folder, and the file was saved
             // there.
             return size(f) < 0 && size(t.dir.filePath(QStringLiteral("export/a.txt"))) > 0;
         }},
        {"goToStaysOpen", [](sim::Faults& f) { f.goToStaysOpen = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString&) {
             // The search starts at the settings window, with the panel and the sheet below it,
             // and still finds the sheet after the save attempt.
             return t.ui->findId(s, 6, QStringLiteral("GoToWindow")).has_value();
         }},
        {"goToShortcutIgnored", [](sim::Faults& f) { f.goToShortcutIgnored = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString& f) {
             // No sheet: the typed path went into the name field, the panel stayed in its first folder.
             return size(f) < 0 && !t.ui->findId(s, 6, QStringLiteral("GoToWindow")) &&
                    size(t.services.home + QStringLiteral("/Documents/a.txt")) > 0;
         }},
        {"pathFieldNotFocused", [](sim::Faults& f) { f.pathFieldNotFocused = true; },
         [&](SimMessengerTest& t, const ax::Element& s, const QString& f) {
             // The path field is still there, so the sheet has not closed, and nothing was saved
             // to the requested place.
             const auto path = t.ui->findId(s, 6, QStringLiteral("PathTextField"));
             return size(f) < 0 && path;
         }},
        {"completionSelectsNothing", [](sim::Faults& f) { f.completionSelectsNothing = true; },
         [&](SimMessengerTest& t, const ax::Element&, const QString&) {
             // The missing selection does not prevent the export: the log shows that a file was
             // created.
             return t.desk->logTexts().join('\n').contains(QStringLiteral("file created"));
         }},
        {"slowWritePauses",
         [](sim::Faults& f) {
             f.slowWritePauses = true;
             // Three chunks must show up as three separate write entries in the log.
             f.writeChunks = 3;
         },
         [&](SimMessengerTest& t, const ax::Element&, const QString& f) {
             int chunks = 0;
             for (const sim::LogEntry& e : t.desk->log())
                 chunks += e.text.startsWith(QStringLiteral("file written")) ? 1 : 0;
             return chunks == 3 && size(f) > 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withFaults(c.set, [&] {
            const ax::Element settings = openSettings(openRoom(1));
            const ax::Element panel = openPanel(settings);
            steerAndSave(panel, exportFolder(), QStringLiteral("a.txt"));
            // Well past the usual save and notice delays, so a missing file or notice here is
            // final.
            clock.runFor(2s);
            EXPECT_TRUE(c.holds(*this, settings, exportFolder() + QStringLiteral("/a.txt"))) << c.name;
            // Holds for each of these faults: even a path typed into the wrong place does not go
            // out as a message.
            EXPECT_TRUE(desk->sentMessages().isEmpty());
        });
        // The folders belong to the fixture and outlast each case. A leftover "a.txt" would make
        // the next save ask to replace it, or would satisfy a check that the next case should
        // fail.
        QDir(exportFolder()).removeRecursively();
        // Recreated at once, because the go-to step of the next case needs the folder to exist.
        QDir().mkpath(exportFolder());
        // Some faults save outside the export folder, so those places are cleared too.
        QFile::remove(services.home + QStringLiteral("/a.txt"));
        QFile::remove(services.home + QStringLiteral("/Documents/a.txt"));
        QFile::remove(dir.filePath(QStringLiteral("export/a.txt")));
    }
}

TEST_F(SimMessengerTest, NoticeBeforeWriteShowsWhileTheFileIsStillEmpty) {
    scenario.faults.noticeBeforeWrite = true;
    startRunning();
    const QString file = exportFolder() + QStringLiteral("/a.txt");
    // Stays empty if the notice is not shown, which the ASSERT below then reports.
    std::optional<qint64> sizeAtNotice;
    // Measures inside the hook, at the moment of the notice, since the file has its content by the
    // time the clock stops. QFileInfo also gives size 0 for a missing file, so 0 means nothing is
    // written yet, not that the file was created.
    desk->on(Hook::noticeShown, [&](const sim::HookEvent&) { sizeAtNotice = QFileInfo(file).size(); });
    const ax::Element settings = openSettings(openRoom(1));
    steerAndSave(openPanel(settings), exportFolder(), QStringLiteral("a.txt"));
    clock.runFor(2s);
    ASSERT_TRUE(sizeAtNotice);
    EXPECT_EQ(*sizeAtNotice, 0);
    // The content follows; the notice stays until it is acknowledged.
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_TRUE(ui->findRole(settings, 5, ax::role::staticText,
                             QStringLiteral("대화내용 내보내기가 완료되었습니다.")));
}

TEST_F(SimMessengerTest, LocationMenuTitlesAndMark) {
    // Localized titles differ from the folder names on disk, so the popup no longer shows
    // "Documents" for the same folder.
    scenario.faults.locationTitles = sim::LocationTitles::localized;
    scenario.faults.markWrongItem = true;
    startRunning();
    const ax::Element panel = openPanel(openSettings(openRoom(1)));
    const auto popup = ui->findId(panel, 5, QStringLiteral("where popup"));
    EXPECT_EQ(ui->str(*popup, ax::Attribute::value), QStringLiteral("문서"));
    ui->press(*popup);
    const auto items = ui->list(*ui->findRole(panel, 8, ax::role::menu), ax::Attribute::children);
    // Makes the indexed reads valid and keeps the subtraction below from wrapping around.
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(ui->str(items[0], ax::Attribute::title), QStringLiteral("문서"));
    EXPECT_EQ(ui->str(items[1], ax::Attribute::title), QStringLiteral("김민수"));
    // The mark has moved from the current folder to its parent, so the mark alone does not tell
    // where the panel is.
    EXPECT_EQ(ui->str(items[0], ax::Attribute::menuItemMarkChar), std::nullopt);
    EXPECT_EQ(ui->str(items[1], ax::Attribute::menuItemMarkChar), QStringLiteral("✓"));
    // Counted from the end, because the number of folders above depends on where the temporary
    // directory lies.
    const auto volume = items[items.size() - 3];
    EXPECT_EQ(ui->str(volume, ax::Attribute::title), QStringLiteral("Macintosh HD"));
    // Choosing an item moves the panel there.
    EXPECT_EQ(ui->press(items[1]), ax::Error::success);
    // The second item was the parent of Documents, the home folder, and the move takes effect
    // without a clock step.
    EXPECT_EQ(desk->messenger().panelDirectory(), services.home);
    EXPECT_FALSE(ui->findRole(panel, 8, ax::role::menu));
}

TEST_F(SimMessengerTest, HooksLetATestActAsTheUser) {
    startRunning();
    // The user takes the focus away while the path is being typed: the rest of the keys are lost.
    desk->on(Hook::textTyped, [&](const sim::HookEvent& e) {
        // Steals the focus in the middle of the path, after its second chunk, so later chunks and
        // the Return go nowhere.
        if (e.number == 2)
            desk->stealFocus();
    });
    const ax::Element panel = openPanel(openSettings(openRoom(1)));
    steerAndSave(panel, exportFolder(), QStringLiteral("a.txt"));
    // The keys posted after the theft are recorded as lost instead of reaching some other field.
    EXPECT_FALSE(desk->lostKeys().isEmpty());
    EXPECT_FALSE(desk->isActive(*desk->messengerPid()));

    // A user who edits the search field; a user who focuses a room's input.
    desk->messenger().userSetSearchText(QStringLiteral("친구"));
    // A change by the user passes through the same 150 ms filter delay as one made by the
    // automation.
    clock.runFor(150ms);
    EXPECT_EQ(desk->messenger().searchText(), QStringLiteral("친구"));
    EXPECT_EQ(ui->rowNames(table()), QStringList{"친구들"});
    desk->messenger().userFocusRoomInput(2);
    // The messenger lost the front when the focus was stolen. It must be brought back before keys
    // reach the room's input.
    desk->activate(*desk->messengerPid());
    clock.runFor(30ms);
    ui->key(input::keyA, 0, QStringLiteral("안녕"));
    ui->key(input::keyReturn, 0);
    // Just this text was sent, so nothing of the interrupted path ended up in a room.
    EXPECT_EQ(desk->sentMessages(), QStringList{"안녕"});
}

TEST_F(SimMessengerTest, DrawerFaults) {
    // Four photos of one month give a single section of four tiles, which the helpers below count
    // on.
    addDrawerItems(scenario.rooms[0], 4, 0);
    struct Case {
        const char* name;
        std::function<void(sim::Faults&)> set;
        std::function<bool(SimMessengerTest&, const ax::Element& drawer)> holds;
    };
    // Fetches the tiles anew on each call, so that a checkbox which has just appeared is seen.
    const auto tiles = [](SimMessengerTest& t, const ax::Element& w) {
        const auto area = directChildren(*t.ui, w, ax::role::scrollArea).front();
        const auto list = t.ui->list(area, ax::Attribute::children).front();
        auto kids = t.ui->list(t.ui->list(list, ax::Attribute::children).front(), ax::Attribute::children);
        // Drops the month text, so that index 0 is the first tile.
        kids.erase(kids.begin());
        return kids;
    };
    // Hovers over the first tile, since its checkbox appears on hover, then presses the box.
    // Returns the error of the press, or failure if no box came up.
    const auto selectFirst = [&](SimMessengerTest& t, const ax::Element& w) {
        auto move = t.desk->mouseEvent(input::MouseType::moved, {950, 260});
        t.desk->post(*move);
        const auto box = t.ui->findRole(tiles(t, w)[0], 1, ax::role::button);
        return box ? t.ui->press(*box) : ax::Error::failure;
    };
    // Selects the first tile, presses the last button and waits beyond the result window. What is
    // left afterwards is for the case to judge.
    const auto download = [&](SimMessengerTest& t, const ax::Element& w) {
        selectFirst(t, w);
        t.ui->press(directChildren(*t.ui, w, ax::role::button).back());
        t.clock.runFor(1s);
    };
    const Case cases[] = {
        {"itemCountMissing", [](sim::Faults& f) { f.itemCountMissing = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             // Title and room name remain; the text with the count is gone.
             return directChildren(*t.ui, w, ax::role::staticText).size() == 2;
         }},
        {"checkboxAXPressUnsupported", [](sim::Faults& f) { f.checkboxAXPressUnsupported = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             return selectFirst(t, w) == ax::Error::actionUnsupported;
         }},
        {"checkboxAlwaysShown", [](sim::Faults& f) { f.checkboxAlwaysShown = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             // No mouse move is posted, so a checkbox on each tile means that it does not depend
             // on hovering.
             for (const ax::Element& tile : tiles(t, w))
                 if (!t.ui->findRole(tile, 1, ax::role::button))
                     return false;
             return true;
         }},
        {"clickSelectsTwo", [](sim::Faults& f) { f.clickSelectsTwo = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             selectFirst(t, w);
             // One press has selected the neighbouring tile as well.
             return t.desk->messenger().drawerSelection() == std::vector<int>{0, 1};
         }},
        {"clearIneffective", [](sim::Faults& f) { f.clearIneffective = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             selectFirst(t, w);
             // The second button in child order clears the selection; here the item stays selected
             // after pressing it.
             const auto clear = directChildren(*t.ui, w, ax::role::button)[1];
             t.ui->press(clear);
             return t.desk->messenger().drawerSelection().size() == 1;
         }},
        {"tileClickOpensViewer", [](sim::Faults& f) { f.tileClickOpensViewer = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             t.ui->click(tiles(t, w)[2]);
             // The click selected nothing and another window has taken the focus from the drawer.
             return t.desk->messenger().drawerSelection().empty() &&
                    t.ui->element(t.ui->app(), ax::Attribute::focusedWindow) != w;
         }},
        {"downloadButtonDisabled", [](sim::Faults& f) { f.downloadButtonDisabled = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             selectFirst(t, w);
             return t.ui->press(directChildren(*t.ui, w, ax::role::button).back()) != ax::Error::success;
         }},
        {"labelledDownload", [](sim::Faults& f) { f.labelledDownload = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             return t.ui->findRole(w, 1, ax::role::button, QStringLiteral("다운로드")).has_value();
         }},
        {"resultMissing", [](sim::Faults& f) { f.resultMissing = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             download(t, w);
             // The download itself worked and left one file; the result window alone is missing.
             return !t.ui->window(QStringLiteral("저장")) &&
                    QDir(t.services.downloads).entryList(QDir::Files).size() == 1;
         }},
        {"resultEnglish", [](sim::Faults& f) { f.resultEnglish = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             download(t, w);
             return t.ui
                 ->findRole(*t.ui->window(QStringLiteral("저장")), 1, ax::role::staticText,
                            QStringLiteral("Saved: 1, Failed: 0"))
                 .has_value();
         }},
        {"resultThousands", [](sim::Faults& f) { f.resultThousands = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             download(t, w);
             // A count of 1 written with a thousands separator, so a reader of this text must
             // strip the comma and the leading zeros.
             return t.ui
                 ->findRole(*t.ui->window(QStringLiteral("저장")), 1, ax::role::staticText,
                            QStringLiteral("저장 완료: 0,001개, 실패: 0개"))
                 .has_value();
         }},
        {"resultNoCloseButton", [](sim::Faults& f) { f.resultNoCloseButton = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             download(t, w);
             return t.desk
                        ->copyAttributeValue(*t.ui->window(QStringLiteral("저장")),
                                             ax::Attribute::closeButton)
                        .error != ax::Error::success;
         }},
        {"resultNotFocused", [](sim::Faults& f) { f.resultNotFocused = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             download(t, w);
             // The result window exists, yet the drawer keeps the focus, so looking at the focused
             // window alone would miss it.
             return t.ui->window(QStringLiteral("저장")) &&
                    t.ui->element(t.ui->app(), ax::Attribute::focusedWindow) == w;
         }},
        {"nonFiniteFrames", [](sim::Faults& f) { f.nonFiniteFrames = true; },
         [&](SimMessengerTest& t, const ax::Element& w) {
             const auto p = t.desk->copyAttributeValue(tiles(t, w)[0], ax::Attribute::position);
             // Tested with isnan because NaN compares unequal to everything, itself included.
             return std::isnan(std::get<ax::Point>(p.value).x);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withFaults(c.set, [&] {
            const ax::Element w = openDrawer(openRoom(1), QStringLiteral("사진/동영상"));
            EXPECT_TRUE(c.holds(*this, w)) << c.name;
        });
        // One case expects exactly one downloaded file, so the folder is emptied and recreated
        // between cases.
        QDir(services.downloads).removeRecursively();
        QDir().mkpath(services.downloads);
    }
}

TEST_F(SimMessengerTest, OpeningARunningMessengerOnlyBringsItForward) {
    startRunning();
    desk->activateSelf();
    // The main window is closed first, to see whether opening the application brings it back.
    ui->press(*ui->element(mainWindow(), ax::Attribute::closeButton));
    EXPECT_TRUE(ui->windows().empty());
    // The same pid comes back, so no second process was started.
    EXPECT_EQ(clock.run(desk->openApplication(SimDesktop::messengerPath, true)), desk->messengerPid());
    clock.runFor(30ms);
    EXPECT_TRUE(desk->isActive(*desk->messengerPid()));
    // The closed main window stays closed: only the "채팅" menu item brings it back.
    EXPECT_TRUE(ui->windows().empty());
}

TEST_F(SimMessengerTest, LatencyOfOneAttributeAndReadsFromAWorker) {
    startRunning();
    desk->setMessagingTimeout(ui->app(), 0.45f);
    // A one second delay on the rows exceeds the 0.45 second timeout, so this read fails with
    // cannotComplete. Reading the role of the same table still succeeds.
    desk->faults().attributeLatency[ax::Attribute::rows] = 1s;
    EXPECT_EQ(desk->copyAttributeValue(table(), ax::Attribute::rows).error, ax::Error::cannotComplete);
    EXPECT_EQ(desk->copyAttributeValue(table(), ax::Attribute::role).error, ax::Error::success);
    // Removed before the threads start, as the worker below reads rows over and over.
    desk->faults().attributeLatency.clear();

    // The room-list reader reads from a worker while the messenger changes its list.
    const ax::Element t = table();
    const ax::Element field = showSearch();
    std::atomic<bool> stop{false};
    // Counts complete passes over the table, which lets the main thread wait until the worker has
    // really read.
    std::atomic<int> reads{0};
    std::thread reader([&] {
        // A row that vanishes between two reads gives an empty list and not a failure, so the loop
        // tolerates changes at any point. It checks no content for that reason.
        while (!stop) {
            for (const ax::Element& row : ui->list(t, ax::Attribute::rows))
                for (const ax::Element& cell : ui->list(row, ax::Attribute::children))
                    ui->list(cell, ax::Attribute::children);
            ++reads;
        }
    });
    // The empty query in between restores the full list, so the rows shrink, grow and shrink again
    // while the worker reads.
    for (const QString& q : {QStringLiteral("가"), QStringLiteral("친"), QString(), QStringLiteral("모")}) {
        desk->setAttributeValue(field, ax::Attribute::value, q);
        clock.runFor(150ms);
    }
    // Waits for three passes, in case the queries were done before the worker got going.
    while (reads < 3)
        std::this_thread::yield();
    // Set before the join, since the worker loops until it sees the flag.
    stop = true;
    reader.join();
    // The table element obtained before the filtering is still valid and shows the result of the
    // last query.
    EXPECT_EQ(ui->rowNames(t), QStringList{"동네 모임"});
}

TEST_F(SimMessengerTest, AReactionStartedFromAWorkerRunsOnTheDesktopsThread) {
    startRunning();
    const auto toggle = ui->findRole(mainWindow(), 3, ax::role::button, QStringLiteral("검색"));
    // The worker is joined before the clock moves, so the press has returned while its delayed
    // reaction is still waiting.
    std::thread worker([&] { EXPECT_EQ(ui->press(*toggle), ax::Error::success); });
    worker.join();
    // Running the clock here carries out the reaction on this thread, after which the search field
    // is visible.
    clock.runFor(50ms);
    EXPECT_TRUE(desk->messenger().searchVisible());
}

// The application runs the simulation on the real clock; reactions then come from real timers.
TEST_F(SimMessengerTest, RunsOnTheRealClock) {
    // Declared before the desktop that uses it, so it is destroyed after it. The fixture's own
    // desktop and reader stay unset in this test.
    RealClock real;
    // Shortens the 800 ms launch delay enough for the window to be there after the 50 ms sleep
    // below.
    scenario.timing.slowness = 0.01;
    SimDesktop onReal(real, services, scenario);
    // waitFor spins an event loop until the task is done, so that the timers behind the reactions
    // can fire.
    const auto pid = QCoro::waitFor(onReal.openApplication(SimDesktop::messengerPath, true));
    ASSERT_TRUE(pid);
    QCoro::waitFor(real.sleep(50ms));
    const auto windows = onReal.copyAttributeValue(onReal.applicationElement(*pid), ax::Attribute::windows);
    EXPECT_EQ(std::get<std::vector<ax::Element>>(windows.value).size(), 1u);
    EXPECT_TRUE(onReal.isActive(*pid));
}

TEST_F(SimMessengerTest, NamesNeverLeadOutsideTheirFolder) {
    addDrawerItems(scenario.rooms[0], 0, 0);
    // Joined as it stands to home/Downloads, this name would lead two levels up, to the root of
    // the temporary directory.
    scenario.rooms[0].files = {{QStringLiteral("../../escape.txt"),
                                QStringLiteral("1 KB"),
                                false,
                                false,
                                QStringLiteral("2024년 5월"),
                                {}}};
    startRunning();
    // The save panel takes no name with a "/".
    const ax::Element panel = openPanel(openSettings(openRoom(1)));
    const auto name = ui->findId(panel, 5, QStringLiteral("saveAsNameTextField"));
    desk->setAttributeValue(*name, ax::Attribute::value, QStringLiteral("../a.txt"));
    // The field accepts the text, but the save button is disabled as long as the name contains a
    // slash.
    EXPECT_EQ(ui->flag(*ui->findId(panel, 5, QStringLiteral("OKButton")), ax::Attribute::enabled), false);
    // Closes the panel before the test goes on to the drawer of the same room.
    ui->press(*ui->findId(panel, 5, QStringLiteral("CancelButton")));

    // A drawer file is saved under its last path component.
    const ax::Element files = openDrawer(*ui->window(QStringLiteral("가족")), QStringLiteral("파일"));
    ui->press(*ui->findRole(files, 1, ax::role::button, QStringLiteral("전체 선택")));
    ui->press(directChildren(*ui, files, ax::role::button).back());
    clock.runFor(1s);
    EXPECT_TRUE(QFile::exists(services.downloads + QStringLiteral("/escape.txt")));
    // This is where the unshortened name would have pointed.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("escape.txt"))));
}
