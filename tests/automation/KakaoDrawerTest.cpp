// The drawer's element primitives: counts, geometry of the unlabelled controls, the result window's text,
// the focus check, clearing and selecting.
#include "DrawerFixture.h"

#include "automation/KakaoError.h"

using namespace std::chrono_literals;
using fixtures::DrawerFixture;
using sim::SimElement;

namespace {

// A window of the running messenger built by hand, frontmost and focused.
class DrawerElementsTest : public DrawerFixture {
protected:
    // The drawer is opened first because the lines below need a running messenger with a pid. The
    // KakaoDrawer from drawer(true) is then pointed at the hand-made window, so the tests read the
    // elements they add themselves and not those of the simulated drawer.
    DrawerElementsTest() {
        scenario.mainWindow = sim::MainWindowState::closed;
        openDrawer(true);
        const qint32 pid = *desk->messengerPid();
        window = desk->create(desk->applicationNode(pid), QString::fromLatin1(ax::role::window),
                              QStringLiteral("채팅방 서랍"), QRectF(900, 60, 520, 820));
        desk->showWindow(window);
        d = drawer(true);
        d.window = AXNode(desk->handle(window));
    }
    SimElement* add(const char* role, const QString& title = {}, std::optional<QRectF> frame = std::nullopt,
                    SimElement* parent = nullptr) {
        return desk->create(parent ? parent : window, QString::fromLatin1(role), title, frame);
    }
    SimElement* text(const QString& value, std::optional<QRectF> frame = std::nullopt,
                     SimElement* parent = nullptr) {
        SimElement* e = add(ax::role::staticText, {}, frame, parent);
        e->value = value;
        return e;
    }
    // hasEnabled is set along with enabled, so a disabled button is one that reports itself
    // disabled, not one that is silent about its state.
    SimElement* button(const QRectF& frame, bool enabled = true, const QString& title = {}) {
        SimElement* b = add(ax::role::button, title, frame);
        b->hasEnabled = true;
        b->enabled = enabled;
        return b;
    }

    SimElement* window = nullptr;
    KakaoDrawer d;
};

} // namespace

// The number must open the text and the counting word must close it: "1,234개" loses its comma and
// gives 1234, while " 12개" fails on the blank in front and "12개 선택" on the word behind. Separators
// without a digit give no count, nor does a digit from outside ASCII. Neither pattern accepts the
// other's text, so a selection is not mistaken for the number of items.
TEST_F(DrawerElementsTest, CountsReadTheLeadingNumber) {
    struct Case {
        const char* text;
        bool selection; // else the item count
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {"1,234개", false, 1234},
        {"12 items", false, 12},
        {"1 item", false, 1},
        {"0개", false, 0},
        {",,개", false, std::nullopt},
        {" 12개", false, std::nullopt},
        {"12개 선택", false, std::nullopt},
        {"3개 선택", true, 3},
        {"45 selected", true, 45},
        {"٣개", false, std::nullopt},
        {"12개", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimElement* t = text(QString::fromUtf8(c.text));
        EXPECT_EQ(d.count(c.selection ? KakaoDrawer::selectionPattern() : KakaoDrawer::itemPattern()),
                  c.expected);
        // Left in the window, a text that matched could answer for the next case.
        desk->remove(t);
    }
    // The first text that matches decides.
    text(QStringLiteral("7개"));
    text(QStringLiteral("9개"));
    EXPECT_EQ(d.count(KakaoDrawer::itemPattern()), 7);
}

// The window ends at y 880 and the icons at 864, 16 points above it. The left icon ends at x 1372
// and the right one starts at 1378, a gap of 6. The refused geometry cases each break one part of
// that picture: a gap of 13, tops 2 points apart, a third icon, or bottoms 78 points above the
// window's.
TEST_F(DrawerElementsTest, TheDownloadButtonIsLabelledOrTheRightOfTwoIcons) {
    struct Case {
        const char* name;
        std::vector<QRectF> icons;
        bool rightEnabled;
        std::optional<int> labelled; // -1: disabled labelled button
        bool selection;
        std::optional<int> expected; // index among the icons, or 100 for the labelled button
    };
    const QRectF share(1340, 832, 32, 32), download(1378, 832, 32, 32);
    const std::vector<Case> cases{
        {"the icon pair", {share, download}, true, std::nullopt, true, 1},
        {"the labelled button", {share, download}, true, 1, true, 100},
        {"a disabled labelled button falls back", {share, download}, true, -1, true, 1},
        {"nothing selected", {share, download}, true, std::nullopt, false, std::nullopt},
        {"three icons", {QRectF(1300, 832, 32, 32), share, download}, true, std::nullopt, true, std::nullopt},
        {"too far apart", {share, QRectF(1385, 832, 32, 32)}, true, std::nullopt, true, std::nullopt},
        {"not level", {share, QRectF(1378, 830, 32, 32)}, true, std::nullopt, true, std::nullopt},
        {"the download icon disabled", {share, download}, false, std::nullopt, true, std::nullopt},
        {"too high above the bottom",
         {QRectF(1340, 770, 32, 32), QRectF(1378, 770, 32, 32)},
         true,
         std::nullopt,
         true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimElement*> made;
        // Without this text nothing is selected, and then even a well-placed pair must not be
        // taken for the download controls.
        if (c.selection)
            made.push_back(text(QStringLiteral("2개 선택"), QRectF(1180, 160, 100, 20)));
        std::vector<SimElement*> icons;
        // Icons before the last are enabled whatever the case says; rightEnabled applies to the
        // last, which stands furthest right.
        for (std::size_t i = 0; i < c.icons.size(); ++i)
            icons.push_back(button(c.icons[i], i + 1 < c.icons.size() || c.rightEnabled));
        made.insert(made.end(), icons.begin(), icons.end());
        SimElement* labelled = nullptr;
        // 1 gives an enabled labelled button and -1 a disabled one. The disabled one does not
        // count as a third icon: that case still expects the right icon of the pair.
        if (c.labelled) {
            labelled = button(QRectF(1200, 832, 80, 32), *c.labelled > 0, QStringLiteral("다운로드"));
            made.push_back(labelled);
        }
        const auto found = d.downloadButton();
        if (!c.expected)
            EXPECT_FALSE(found);
        else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->element,
                      desk->handle(*c.expected == 100 ? labelled : icons[std::size_t(*c.expected)]));
        }
        for (SimElement* e : made)
            desk->remove(e);
    }
}

// Title and wording must both fit, and a text counts when it holds exactly two numbers, saved
// before failed. The comma in "1,200개" splits it into 1 and 200, so with the 0 there are three
// numbers and the text is refused instead of being read as 1 saved. In the case with two texts the
// year spoils the first, so the second decides with 5 and 2.
TEST_F(DrawerElementsTest, TheResultWindowIsReadFromItsTextWithExactlyTwoNumbers) {
    struct Case {
        const char* title;
        std::vector<const char*> texts;
        std::optional<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases{
        {"저장", {"저장 완료: 3개, 실패: 1개"}, std::pair{3, 1}},
        {"Save", {"저장 완료: 3개, 실패: 0개"}, std::pair{3, 0}},
        {"저장", {"저장 완료: 1,200개, 실패: 0개"}, std::nullopt},
        {"저장", {"Saved: 3, Failed: 0"}, std::nullopt},
        {"Save", {"Saved: 3, Failed: 0"}, std::nullopt},
        {"저장", {"저장 완료: 3개, 실패: 0개 (2024)", "저장 완료: 5개, 실패: 2개"}, std::pair{5, 2}},
        {"미리보기", {"저장 완료: 3개, 실패: 1개"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.front());
        // The result window hangs on the application node, beside the drawer and not inside it, so
        // downloadResult has to look beyond the drawer's own elements.
        SimElement* result =
            desk->create(desk->applicationNode(*desk->messengerPid()), QString::fromLatin1(ax::role::window),
                         QString::fromUtf8(c.title), QRectF(1000, 400, 320, 160));
        for (const char* t : c.texts)
            text(QString::fromUtf8(t), std::nullopt, result);
        desk->showWindow(result);
        const auto read = d.downloadResult();
        if (!c.expected)
            EXPECT_FALSE(read);
        else {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->first.saved, c.expected->first);
            EXPECT_EQ(read->first.failed, c.expected->second);
            EXPECT_EQ(read->second.element, desk->handle(result));
        }
        desk->remove(result);
    }
}

// dx and dy run from the tile's top left corner; the box at 4,4 lies at 1004,304, since frames are
// not relative to the tile. Offsets of 4 and 7.9 across are accepted while 0 and 8 are not, and a
// box that starts above the tile is refused. Widths of 12 and 22 pass, 11 and 31 do not.
TEST_F(DrawerElementsTest, ACheckboxSitsJustInsideTheTilesCorner) {
    const QRectF tile(1000, 300, 118, 118);
    struct Case {
        double dx, dy, width;
        bool found;
    };
    const std::vector<Case> cases{{4, 4, 22, true},     {0, 4, 22, false}, {8, 4, 22, false},
                                  {7.9, 0.5, 12, true}, {4, 4, 31, false}, {4, 4, 11, false},
                                  {4, -1, 22, false}};
    SimElement* t = add(ax::role::group, {}, tile);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " w" << c.width);
        SimElement* box =
            add(ax::role::button, {}, QRectF(tile.x() + c.dx, tile.y() + c.dy, c.width, c.width), t);
        EXPECT_EQ(d.checkbox(AXNode(desk->handle(t)), tile).has_value(), c.found);
        desk->remove(box);
    }
}

// For width 18, rise 0 and gap 6 the button starts at x 1180 - 6 - 18 = 1156, ends at 1174 and is
// centred on y 170 like the text. Widths 14 and 23 pass, 13 and 24 do not. A centre 2.9 points
// higher passes, 3 points off in either direction does not. Gaps of 1 and 12 are still inside the
// range; a negative gap means the button overlaps the text.
TEST_F(DrawerElementsTest, TheClearButtonSitsJustLeftOfTheSelectionText) {
    text(room.displayName); // the focus check's room name
    const QRectF selection(1180, 160, 100, 20);
    struct Case {
        double width, rise, gap; // the button's width, its centre above the text's, and the gap between
        bool enabled;
        bool found;
    };
    const std::vector<Case> cases{
        {18, 0, 6, true, true},   {14, 0, 6, true, true},    {23, 0, 6, true, true},
        {13, 0, 6, true, false},  {24, 0, 6, true, false},   {18, 2.9, 6, true, true},
        {18, 3, 6, true, false},  {18, -3, 6, true, false},  {18, 0, 1, true, true},
        {18, 0, 12, true, true},  {18, 0, 0.5, true, false}, {18, 0, 12.5, true, false},
        {18, 0, -4, true, false}, {18, 0, 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w" << c.width << " rise " << c.rise << " gap " << c.gap
                                        << (c.enabled ? "" : " disabled"));
        SimElement* shown = text(QStringLiteral("2개 선택"), selection);
        const double side = 18;
        SimElement* clear = button(QRectF(selection.left() - c.gap - c.width,
                                          selection.center().y() - c.rise - side / 2, c.width, side),
                                   c.enabled);
        int pressed = 0;
        // Plays the messenger's part: the press takes the selection text away, which lets
        // clearSelection finish. Nulling shown keeps the cleanup below from removing the same
        // element twice.
        clear->actions[ax::Action::press] = [&] {
            ++pressed;
            desk->remove(shown);
            shown = nullptr;
            return ax::Error::success;
        };
        if (c.found)
            EXPECT_NO_THROW(clock.run(d.clearSelection()));
        else
            EXPECT_THROW(clock.run(d.clearSelection()), KakaoError);
        EXPECT_EQ(pressed, c.found ? 1 : 0);
        if (shown)
            desk->remove(shown);
        desk->remove(clear);
    }
}

// ---- on the simulated drawer

namespace {
class DrawerStepsTest : public DrawerFixture {
protected:
    void SetUp() override {
        for (int i = 0; i < 6; ++i)
            room.media.push_back(fixtures::photo());
    }
    int presses(const QString& what) const {
        return int(desk->logTexts().filter(QStringLiteral("AXPress ") + what).size());
    }
    // The open drawer's list of tiles.
    AXNode drawerList() const {
        return AXNode(desk->handle(desk->messenger().drawerWindow()))
            .find(2,
                  [](const AXNode& n) {
                      return n.attribute<QString>(ax::Attribute::role) == QLatin1String(ax::role::list);
                  })
            .value();
    }
};
} // namespace

TEST_F(DrawerStepsTest, TheFocusCheckWantsTheRoomsDrawerInFront) {
    openDrawer(true);
    KakaoDrawer d = drawer(true);
    EXPECT_NO_THROW(d.requireFocus());
    // The name compares trimmed on both sides; the position suffix of same-named rooms is not shown.
    d.roomName = QStringLiteral("가족 2");
    d.matchedName = QStringLiteral("가족 ");
    EXPECT_NO_THROW(d.requireFocus());
    // matchedName is the one thing changed since the check above passed, so it is the name the
    // drawer is held against, not roomName.
    d.matchedName = QStringLiteral("친구들");
    EXPECT_THROW(d.requireFocus(), KakaoError);
    // The right name comes back first, so the next refusal can come from the lost focus alone.
    d.matchedName = room.displayName;
    desk->stealFocus();
    EXPECT_THROW(d.requireFocus(), KakaoError);
    // The focus is still stolen here. Cancelled comes out all the same, so the token is looked at
    // before the focus.
    CancelSource cancel;
    cancel.cancel();
    d.token = cancel.token();
    EXPECT_THROW(d.requireFocus(), Cancelled);
}

TEST_F(DrawerStepsTest, ClearingTheSelection) {
    openDrawer(true);
    const KakaoDrawer d = drawer(true);
    // Nothing selected: nothing pressed.
    clock.run(d.clearSelection());
    EXPECT_EQ(presses(QStringLiteral("AXButton")), 0);

    desk->messenger().userSelect(true, {1, 3});
    clock.run(d.clearSelection());
    EXPECT_TRUE(desk->messenger().drawerSelection().empty());

    desk->messenger().userSelect(true, {2});
    // Switched on after a clearing that worked, so the error below comes from a press without
    // effect: clearSelection must not report success while tiles are still selected.
    desk->faults().clearIneffective = true;
    EXPECT_THROW(clock.run(d.clearSelection()), KakaoError);
}

TEST_F(DrawerStepsTest, SelectingATileWaitsForItsCheckboxOrGivesUp) {
    scenario.timing.hover = 40ms;
    openDrawer(true);
    const KakaoDrawer d = drawer(true);
    const AXNode list = drawerList();
    const auto tiles = d.tiles(list);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_TRUE(clock.run(d.select(tiles[2], *tiles[2].bounds())));
    EXPECT_EQ(desk->messenger().drawerSelection(), std::vector<int>{2});

    // Covered by another window and without checkbox presses: every click is refused.
    desk->faults().checkboxAXPressUnsupported = true;
    desk->cover(QRectF(900, 190, 520, 620));
    const auto start = clock.elapsed();
    EXPECT_FALSE(clock.run(d.select(tiles[4], *tiles[4].bounds())));
    // Eight tries of 18 ms make 0.144 s of virtual time, with 0.01 s of tolerance. This tells
    // giving up after the tries apart from returning at once or waiting much longer.
    EXPECT_NEAR(std::chrono::duration<double>(clock.elapsed() - start).count(), 8 * 0.018, 0.01);
    // The failed attempt neither added tile 4 nor cleared the earlier choice.
    EXPECT_EQ(desk->messenger().drawerSelection(), std::vector<int>{2});
}

TEST_F(DrawerStepsTest, FileNamesAreTheTextsWithAnExtension) {
    room.files = {fixtures::file(QStringLiteral("보고서.final.pdf")),
                  fixtures::file(QStringLiteral("README"))};
    openDrawer(false);
    const KakaoDrawer d = drawer(false);
    const AXNode list = drawerList();
    const auto tiles = d.tiles(list);
    ASSERT_EQ(tiles.size(), 2u);
    // The size text "12 KB" has no extension; neither has "README".
    EXPECT_EQ(d.fileNames(tiles[0]), QStringList{QStringLiteral("보고서.final.pdf")});
    EXPECT_TRUE(d.fileNames(tiles[1]).isEmpty());
}

// 908.5 lies 8.5 right of the list's left edge and becomes 9, 218.4 lies 28.4 below its top and
// becomes 28, and -0.5 becomes -1. Ordering compares the vertical part first, so 380,28 comes
// before 8,152 though it is further right; the horizontal part decides within a row.
TEST(DrawerItemPositions, RoundHalvesAwayFromZeroAndOrderTopToBottom) {
    const QRectF list(900, 190.0, 508, 1000);
    EXPECT_EQ(KakaoDrawer::itemPosition(QRectF(908.5, 218.4, 118, 118), list),
              (KakaoDrawer::ItemPosition{9, 28}));
    EXPECT_EQ(KakaoDrawer::itemPosition(QRectF(899.5, 189.5, 118, 118), list),
              (KakaoDrawer::ItemPosition{-1, -1}));
    EXPECT_LT((KakaoDrawer::ItemPosition{380, 28}), (KakaoDrawer::ItemPosition{8, 152}));
    EXPECT_LT((KakaoDrawer::ItemPosition{8, 28}), (KakaoDrawer::ItemPosition{132, 28}));
}
