// The simulated messenger as the automation meets it: every element it looks for lies within the search
// depth it uses and carries a label of the automation's own sets, in both interface languages.
#include "SimServices.h"
#include "automation/AXNode.h"
#include "automation/KakaoLabels.h"
#include "platform/sim/SimDesktop.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// A node without the attribute gives an empty optional, which equals no role, so it simply does
// not match.
bool hasRole(const AXNode& n, const char* role) {
    return n.attribute<QString>(ax::Attribute::role) == QLatin1String(role);
}
// The labels are captured by reference, so the set must live until the search is over. A set made
// in the same expression as the `find` call does.
std::function<bool(const AXNode&)> roleMatching(const char* role, const LabelSet& labels) {
    return [role, &labels](const AXNode& n) { return hasRole(n, role) && n.matches(labels); };
}
// Captures the identifier by value, so a temporary string may be passed here.
std::function<bool(const AXNode&)> identified(const QString& id) {
    return [id](const AXNode& n) { return n.attribute<QString>(ax::Attribute::identifier) == id; };
}

// Runs its test once per interface language, each time on a new desktop.
class MessengerSurfaceTest : public ::testing::TestWithParam<sim::Language> {
protected:
    void SetUp() override {
        QDir(dir.path()).mkpath(QStringLiteral("home/Documents"));
        services = fixtures::simServices(dir.filePath(QStringLiteral("home")));
        sim::Scenario s;
        s.language = GetParam();
        s.running = true;
        sim::Room r;
        r.id = 1;
        r.displayName = QStringLiteral("2024 봄 제주 여행 준비방 (3박 4일 일정 공유)");
        // Makes the list show a shortened name, so the test can compare the shown value with the
        // whole one.
        r.displayTruncation = true;
        r.participants = {QStringLiteral("이서연")};
        // The expired item gives the media drawer a tile that carries one of the expired labels.
        sim::MediaItem expired;
        expired.expired = true;
        expired.month = QStringLiteral("2024년 5월");
        r.media = {expired};
        // The quiet room is not listed under its own name: the list shows a folder row in its
        // place, which the test expects first.
        sim::Room quiet;
        quiet.id = 2;
        quiet.displayName = QStringLiteral("알림 봇");
        quiet.quiet = true;
        s.rooms = {r, quiet};
        desk = std::make_unique<sim::SimDesktop>(clock, services, s);
        // Reading the process id works here because the scenario has the messenger already
        // running.
        root = AXNode(desk->applicationElement(*desk->messengerPid()));
    }
    bool english() const { return GetParam() == sim::Language::en; }
    // Reads the attribute on each call, so a window opened since the last call is seen.
    std::vector<AXNode> windows() const { return root.nodes(ax::Attribute::windows); }
    std::optional<AXNode> windowMatching(const LabelSet& labels) const {
        for (const AXNode& w : windows())
            if (w.matches(labels))
                return w;
        return std::nullopt;
    }
    // Checks only that the action was accepted. Its effect may need virtual time, which is why
    // most calls are followed by `clock.runFor`.
    void press(const AXNode& n) {
        EXPECT_EQ(desk->performAction(n.element, ax::Action::press), ax::Error::success);
    }

    QTemporaryDir dir;
    VirtualClock clock;
    os::Services services;
    std::unique_ptr<sim::SimDesktop> desk;
    AXNode root;
};
} // namespace

// One long walk through the messenger, in which each step opens what the next one searches: chat
// list, room, media drawer, settings, save panel, folder sheet and completion notice. The order
// matters, and an `ASSERT` stops the walk where a later line would use a missing element.
TEST_P(MessengerSurfaceTest, EverySearchedElementLiesWithinItsDepth) {
    // Each set holds the labels of both languages, so the same walk serves either run without a
    // branch.
    const LabelSet mainTitles{QStringLiteral("카카오톡"), QStringLiteral("KakaoTalk")};
    const LabelSet searchToggle{QStringLiteral("검색"), QStringLiteral("Search")};
    const LabelSet menuLabels{QStringLiteral("메뉴"), QStringLiteral("Menu")};
    const LabelSet openRoomLabels{QStringLiteral("채팅방 열기"), QStringLiteral("Open Chat Room"),
                                  QStringLiteral("Open Chatroom")};
    const LabelSet mediaLabels{QStringLiteral("사진/동영상"), QStringLiteral("사진 / 동영상"),
                               QStringLiteral("Photos/Videos"), QStringLiteral("Photos & Videos")};
    const LabelSet expiredLabels{QStringLiteral("만료"), QStringLiteral("다운로드 기간 만료"),
                                 QStringLiteral("저장 기간 만료"), QStringLiteral("Expired")};
    const LabelSet noticeLabels{QStringLiteral("대화내용 내보내기가 완료되었습니다."),
                                QStringLiteral("Chat history export is complete.")};
    const LabelSet okLabels{QStringLiteral("확인"), QStringLiteral("OK")};

    const auto main = windowMatching(mainTitles);
    ASSERT_TRUE(main);
    // The button may carry its label as an ordinary one or only in its help text, and either is
    // accepted.
    const auto sidebar = main->find(3, [](const AXNode& n) {
        return hasRole(n, ax::role::button) && (n.matches(KakaoLabels::chatsSidebarLabels()) ||
                                                KakaoLabels::chatsSidebarLabels().contains(
                                                    n.attribute<QString>(ax::Attribute::help).value_or("")));
    });
    EXPECT_TRUE(sidebar);
    // The menu bar is an attribute of the application, not part of a window, so its depth of 4
    // counts from the bar itself.
    const auto menuBar = root.attribute<ax::Element>(ax::Attribute::menuBar);
    ASSERT_TRUE(menuBar);
    EXPECT_TRUE(AXNode(*menuBar).find(4, roleMatching(ax::role::menuItem, KakaoLabels::chatsLabels())));
    const auto toggle = main->find(3, roleMatching(ax::role::button, searchToggle));
    ASSERT_TRUE(toggle);
    press(*toggle);
    clock.runFor(50ms);
    // The field is told by its placeholder, and a text field without one is compared as an empty
    // string.
    const auto field = main->find(4, [](const AXNode& n) {
        return hasRole(n, ax::role::textField) &&
               KakaoLabels::searchLabels().contains(
                   n.attribute<QString>(ax::Attribute::placeholderValue).value_or(""));
    });
    EXPECT_TRUE(field);
    const auto table = main->find(4, [](const AXNode& n) { return hasRole(n, ax::role::table); });
    ASSERT_TRUE(table);
    const auto rows = table->nodes(ax::Attribute::rows);
    // One row for the quiet folder and one for the ordinary room. The lines below index both, so a
    // different count must stop the test.
    ASSERT_EQ(rows.size(), 2u);
    const AXNode quietCell = rows[0].nodes(ax::Attribute::children).front();
    const auto quietName =
        quietCell.find(1, [](const AXNode& n) { return hasRole(n, ax::role::staticText); });
    EXPECT_TRUE(quietName->matches(KakaoLabels::quietFolderLabels()));

    // A truncated row name reads whole.
    const AXNode cell = rows[1].nodes(ax::Attribute::children).front();
    const auto name = cell.find(1, [](const AXNode& n) { return hasRole(n, ax::role::staticText); });
    // The raw value ends in an ellipsis while `displayedText()` gives the full name. Comparing raw
    // values would therefore miss this room.
    EXPECT_TRUE(name->attribute<QString>(ax::Attribute::value)->endsWith(QStringLiteral("…")));
    EXPECT_EQ(name->displayedText(), QStringLiteral("2024 봄 제주 여행 준비방 (3박 4일 일정 공유)"));

    EXPECT_EQ(desk->performAction(cell.element, ax::Action::showMenu), ax::Error::success);
    clock.runFor(30ms);
    // The menu is asked for on the cell but looked up from its row, so the depth of 5 counts from
    // the row.
    const auto open = rows[1].find(5, roleMatching(ax::role::menuItem, openRoomLabels));
    ASSERT_TRUE(open);
    press(*open);
    clock.runFor(80ms);
    const auto room = root.attribute<ax::Element>(ax::Attribute::focusedWindow);
    ASSERT_TRUE(room);
    const AXNode roomWindow(*room);
    // The title must equal the full name, not the shortened one, so that an opened window can be
    // checked against the row it came from.
    EXPECT_EQ(roomWindow.attribute<QString>(ax::Attribute::title), name->displayedText());
    const auto menuButton = roomWindow.find(4, roleMatching(ax::role::button, menuLabels));
    ASSERT_TRUE(menuButton);
    // The main window shows no such button at the same depth, so finding one means the search is
    // in a room window.
    EXPECT_FALSE(main->find(4, roleMatching(ax::role::button, menuLabels)));
    press(*menuButton);
    clock.runFor(30ms);
    // The open menu hangs below the button that opened it, so the search starts at the button and
    // not at the window.
    const auto drawerItem =
        menuButton->find(5, roleMatching(ax::role::menuItem, KakaoLabels::drawerLabels()));
    ASSERT_TRUE(drawerItem);
    // The submenu is opened with the show-menu action, not a press, and its items then lie below
    // this item.
    EXPECT_EQ(desk->performAction(drawerItem->element, ax::Action::showMenu), ax::Error::success);
    clock.runFor(30ms);
    const auto mediaItem = drawerItem->find(3, roleMatching(ax::role::menuItem, mediaLabels));
    ASSERT_TRUE(mediaItem);
    press(*mediaItem);
    clock.runFor(80ms);
    const auto drawer = windowMatching(KakaoLabels::drawerLabels());
    ASSERT_TRUE(drawer);
    // The role alone does not decide: the width must be exactly 118. `bounds()` is tested before
    // it is read, so groups without bounds are passed over.
    const auto tile = drawer->find(4, [](const AXNode& n) {
        return hasRole(n, ax::role::group) && n.bounds() && n.bounds()->width() == 118;
    });
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->find(2, [&](const AXNode& n) { return n.matches(expiredLabels); }));
    // The clickable tile lies within seven levels of the drawer window.
    EXPECT_TRUE(tile->hasAncestor(*drawer));

    // The button node found earlier is used again: the room window is still there although the
    // drawer has opened since.
    press(*menuButton);
    clock.runFor(30ms);
    const auto settingsItem =
        menuButton->find(4, roleMatching(ax::role::menuItem, KakaoLabels::settingsLabels()));
    ASSERT_TRUE(settingsItem);
    press(*settingsItem);
    clock.runFor(80ms);
    const auto settings = windowMatching(KakaoLabels::settingsLabels());
    ASSERT_TRUE(settings);
    // The tab counts under any of five roles, as long as its label matches.
    const auto contentTab = settings->find(8, [](const AXNode& n) {
        return (hasRole(n, ax::role::button) || hasRole(n, ax::role::radioButton) ||
                hasRole(n, ax::role::row) || hasRole(n, ax::role::staticText) || hasRole(n, ax::role::tab)) &&
               n.matches(KakaoLabels::contentLabels());
    });
    ASSERT_TRUE(contentTab);
    // The content page has to be chosen first, since the save section and its button are looked up
    // on it.
    press(*contentTab);
    clock.runFor(80ms);
    EXPECT_TRUE(settings->find(9, roleMatching(ax::role::staticText, KakaoLabels::saveSectionLabels())));
    const auto save = settings->find(10, roleMatching(ax::role::button, KakaoLabels::explicitSaveLabels()));
    ASSERT_TRUE(save);
    press(*save);
    clock.runFor(150ms);
    // The panel is found below the settings window, within two levels, so a search that starts at
    // the settings node reaches it too.
    const auto panel = settings->find(2, identified(QStringLiteral("save-panel")));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->find(5, identified(QStringLiteral("saveAsNameTextField"))));
    const auto popup = panel->find(5, identified(QStringLiteral("where popup")));
    ASSERT_TRUE(popup);
    // Comparing with `true` also rejects a button that has no enabled attribute, not only a
    // disabled one.
    const auto ok = panel->find(5, [](const AXNode& n) {
        return hasRole(n, ax::role::button) &&
               n.attribute<QString>(ax::Attribute::identifier) == "OKButton" &&
               n.attribute<bool>(ax::Attribute::enabled) == true;
    });
    EXPECT_TRUE(ok);
    press(*popup);
    // The menu must already have items, and it is there without any virtual time passing after the
    // press.
    EXPECT_TRUE(panel->find(8, [](const AXNode& n) {
        return hasRole(n, ax::role::menu) && !n.nodes(ax::Attribute::children).empty();
    }));
    // Closes the popup's menu again, so that the keys below are posted without it open.
    desk->performAction(panel->find(8, [](const AXNode& n) { return hasRole(n, ax::role::menu); })->element,
                        ax::Action::cancel);

    // ⌘⇧G with the focus in the panel.
    for (bool down : {true, false}) {
        auto ev = desk->keyEvent(input::keyG, down);
        // Both the press and the release carry the modifier flags.
        desk->setFlags(*ev, input::commandShiftFlags);
        desk->post(*ev);
    }
    clock.runFor(100ms);
    const auto goTo = panel->find(5, identified(QStringLiteral("GoToWindow")));
    ASSERT_TRUE(goTo);
    // The same sheet is reached from the settings window at depth 6, one more than from the panel.
    EXPECT_TRUE(settings->find(6, identified(QStringLiteral("GoToWindow"))));
    EXPECT_TRUE(goTo->find(5, [](const AXNode& n) {
        return hasRole(n, ax::role::textField) &&
               n.attribute<QString>(ax::Attribute::identifier) == "PathTextField";
    }));
    EXPECT_TRUE(goTo->find(5, [](const AXNode& n) { return hasRole(n, ax::role::table); }));

    // After the save: the notice and its button within depth 5 of the settings window.
    for (bool down : {true, false}) {
        auto ev = desk->keyEvent(input::keyReturn, down);
        desk->post(*ev);
    }
    clock.runFor(100ms);
    press(*ok);
    // A full second of virtual time covers the saving and the appearance of the notice.
    clock.runFor(1s);
    EXPECT_TRUE(settings->find(5, roleMatching(ax::role::staticText, noticeLabels)));
    const auto noticeButton = settings->find(5, [&](const AXNode& n) {
        return hasRole(n, ax::role::button) && n.matches(okLabels) &&
               n.attribute<bool>(ax::Attribute::enabled) == true;
    });
    ASSERT_TRUE(noticeButton);
    // `SetUp` made this folder empty and no path was typed into the sheet, so the single file is
    // the export, written to Documents.
    EXPECT_EQ(QDir(services.home + QStringLiteral("/Documents")).entryList(QDir::Files).size(), 1);
    // Return must not have reached a room's message field, where it could send something.
    EXPECT_TRUE(desk->sentMessages().isEmpty());
    // No posted key may have gone without a receiver either.
    EXPECT_TRUE(desk->lostKeys().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MessengerSurfaceTest,
                         ::testing::Values(sim::Language::ko, sim::Language::en));
