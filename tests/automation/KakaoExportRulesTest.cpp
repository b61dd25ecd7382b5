// The export's rules that stand on their own: the settings window's tabs by geometry, the location menu's
// levels, the typing of the path in chunks, and the team-chat name.
#include "KakaoTestBed.h"

using sim::SimElement;

namespace {
class KakaoExportRulesTest : public testbed::Bed {
public:
    // The messenger runs with its chat list closed, and a bare settings window is hung on its
    // application node. The tests add the tabs, scroll area and menus themselves.
    KakaoExportRulesTest() {
        sim::Scenario s = testbed::scenario();
        s.mainWindow = sim::MainWindowState::closed;
        start(s);
        app = desk->applicationNode(*desk->messengerPid());
        window = make(app, ax::role::window, QStringLiteral("채팅방 설정"), QRectF(900, 80, 600, 520));
        desk->showWindow(window);
    }
    SimElement* make(SimElement* parent, const char* role, const QString& title = {},
                     std::optional<QRectF> frame = std::nullopt) {
        return desk->create(parent, QString::fromLatin1(role), title, frame);
    }
    // A menu whose items carry these titles; the item at `marked` carries the mark.
    AXNode menu(const QStringList& titles, int marked) {
        // A marked of -1 equals no index, so the menu then carries no mark.
        SimElement* m = make(window, ax::role::menu);
        for (int i = 0; i < titles.size(); ++i) {
            SimElement* item = make(m, ax::role::menuItem, titles[i]);
            if (i == marked)
                item->markChar = QStringLiteral("✓");
        }
        return node(m);
    }

    SimElement* app = nullptr;
    SimElement* window = nullptr;
};
} // namespace

// The area starts at x 1050 and a good tab ends there: 900 + 150. The upper tab ends at y 160 and
// the lower starts at 162, a gap of 2; a gap of 10 is refused. Tabs ending at 1040 stop short of
// the area, and left edges at 900 and 905 are refused though both tabs end at 1050. The lower tab
// is the answer whatever the child order, as index 0 shows in the reversed case.
TEST_F(KakaoExportRulesTest, TheSecondOfTwoStackedSidebarTabsIsFoundByGeometry) {
    struct Case {
        const char* what;
        std::vector<QRectF> buttons; // in child order
        int expected;                // index into `buttons`, or -1
    };
    const QRectF area(1050, 110, 450, 490);
    const std::vector<Case> cases{
        {"two stacked tabs", {QRectF(900, 120, 150, 40), QRectF(900, 162, 150, 40)}, 1},
        {"in reverse child order", {QRectF(900, 162, 150, 40), QRectF(900, 120, 150, 40)}, 0},
        {"one tab", {QRectF(900, 120, 150, 40)}, -1},
        {"three tabs", {QRectF(900, 120, 150, 40), QRectF(900, 162, 150, 40), QRectF(900, 204, 150, 40)}, -1},
        {"not reaching the area", {QRectF(900, 120, 140, 40), QRectF(900, 162, 140, 40)}, -1},
        {"too narrow", {QRectF(970, 120, 80, 40), QRectF(970, 162, 80, 40)}, -1},
        {"too tall", {QRectF(900, 120, 150, 71), QRectF(900, 193, 150, 71)}, -1},
        {"a gap between them", {QRectF(900, 120, 150, 40), QRectF(900, 170, 150, 40)}, -1},
        {"left edges apart", {QRectF(900, 120, 150, 40), QRectF(905, 162, 145, 40)}, -1},
        {"above the area's top", {QRectF(900, 40, 150, 40), QRectF(900, 82, 150, 40)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop runs over a copy, since removing a child can change window->children and
        // invalidate its iterators.
        for (SimElement* child : std::vector<SimElement*>(window->children))
            desk->remove(child);
        make(window, ax::role::scrollArea, {}, area);
        std::vector<SimElement*> buttons;
        for (const QRectF& f : c.buttons)
            buttons.push_back(make(window, ax::role::button, {}, f));
        const auto found = KakaoTalkTestAccess::secondSettingsTab(node(window));
        if (c.expected < 0) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(desk->element(found->element), buttons[std::size_t(c.expected)]);
        }
    }
}

TEST_F(KakaoExportRulesTest, TheLocationMenuMustShowTheFolderAndItsAncestorsFromTheMark) {
    services.home = QStringLiteral("/Users/minsu");
    start(testbed::scenario()); // the automation reads the home folder from the services
    // The second start means app and window have to be fetched and made again; the constructor's
    // pointers are not used any further.
    app = desk->applicationNode(*desk->messengerPid());
    window = make(app, ax::role::window, QStringLiteral("창"), QRectF(0, 0, 100, 100));
    desk->showWindow(window);

    const QString downloads = QStringLiteral("/Users/minsu/Downloads");
    // Each level answers to its own names: the folder's, its Korean name, the user's full name, "사용자".
    EXPECT_EQ(inner().breadcrumbNames(downloads), (QSet<QString>{"Downloads", "다운로드"}));
    EXPECT_EQ(inner().breadcrumbNames(QStringLiteral("/Users/minsu")), (QSet<QString>{"minsu", "김민수"}));
    EXPECT_EQ(inner().breadcrumbNames(QStringLiteral("/Users")), (QSet<QString>{"Users", "사용자"}));
    // The Korean name belongs to the Downloads folder directly in the home folder; the one under
    // Work has its plain name alone.
    EXPECT_EQ(inner().breadcrumbNames(QStringLiteral("/Users/minsu/Work/Downloads")),
              (QSet<QString>{"Downloads"}));

    // Reading starts at the marked item and needs one match per level going up: the folder, its
    // parent, then Users. Items before the mark or after the last level do not matter. With the
    // parent marked, the first item read is not the folder. /Volumes/USB/사진 ends at the volume, so
    // two items are enough, and the root is accepted as Macintosh HD but not as Data.
    struct Case {
        const char* what;
        QString folder;
        QStringList items;
        int marked;
        bool expected;
    };
    const std::vector<Case> cases{
        {"plain names",
         downloads,
         {"Downloads", "minsu", "Users", "Macintosh HD", "", "최근 사용 항목"},
         0,
         true},
        {"localized names", downloads, {"다운로드", "김민수", "사용자", "Macintosh HD"}, 0, true},
        {"marked further down", downloads, {"최근", "Downloads", "minsu", "Users"}, 1, true},
        {"the parent marked", downloads, {"Downloads", "minsu", "Users", "Macintosh HD"}, 1, false},
        {"nothing marked", downloads, {"Downloads", "minsu", "Users"}, -1, false},
        {"too few items after the mark", downloads, {"Downloads", "minsu"}, 0, false},
        {"a level out of order", downloads, {"Downloads", "Users", "minsu"}, 0, false},
        {"a volume's folder", QStringLiteral("/Volumes/USB/사진"), {"사진", "USB"}, 0, true},
        {"the root", QStringLiteral("/"), {"Macintosh HD"}, 0, true},
        {"the root by another name", QStringLiteral("/"), {"Data"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inner().locationMenu(menu(c.items, c.marked), c.folder), c.expected);
    }
}

// The prefix needs its comma and the blank after it; what follows is trimmed, so the line break
// after 개발팀 goes. A missing blank, lower-case English or an empty rest gives no name. A decomposed
// name comes back decomposed: the normalising serves the comparison, not the result.
TEST_F(KakaoExportRulesTest, TeamChatNamesLoseTheirPrefixAndBlanks) {
    struct Case {
        QString name;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"팀채팅, 개발팀", "개발팀"},
        {"Team Chat, Design ", "Design"},
        {"팀채팅,  개발팀\n", "개발팀"},
        {"팀채팅, ", std::nullopt},
        {"팀채팅,개발팀", std::nullopt},
        {"개발팀", std::nullopt},
        {"team chat, Design", std::nullopt},
        // A decomposed prefix is the same prefix.
        {QStringLiteral("팀채팅, 개발팀").normalized(QString::NormalizationForm_D),
         QStringLiteral("개발팀").normalized(QString::NormalizationForm_D)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(KakaoTalkTestAccess::recoverTeamChatTitle(c.name), c.expected);
    }
}

TEST_F(KakaoExportRulesTest, ThePathIsTypedInChunksOfTwelveUnitsOrOneSurrogatePairMore) {
    // A folder whose name holds a character outside the Basic Multilingual Plane.
    const QString folder = exportFolder + QStringLiteral("/사진🎉모음/2024년 봄 여행의 사진들");
    QDir().mkpath(folder);
    start();
    const auto results = run(kakao->searchRooms(QStringLiteral("친구들")));
    run(kakao->openRoom(results, 0, KakaoTalk::RoomAction::exportTo(folder)));
    QStringList chunks;
    // The records with keyA and no flags carry the typed text; shortcuts have flags and are left
    // out.
    for (const sim::KeyRecord& k : desk->keyLog())
        if (k.key == input::keyA && k.flags == 0)
            chunks << k.text;
    ASSERT_GE(chunks.size(), 2);
    // Joined, the chunks give the canonical path, so nothing was lost, doubled or reordered.
    EXPECT_EQ(chunks.join(QString()), QFileInfo(folder).canonicalFilePath());
    // Sizes count UTF-16 units, and 🎉 takes two. A cut after twelve units that would split the
    // pair takes the thirteenth as well. Where the cuts fall depends on the length of the export
    // folder's path, so both sizes are accepted.
    for (int i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_TRUE(chunks[i].size() == 12 || (chunks[i].size() == 13 && chunks[i].back().isLowSurrogate()))
            << chunks[i].toStdString();
    EXPECT_LE(chunks.back().size(), 12);
}
