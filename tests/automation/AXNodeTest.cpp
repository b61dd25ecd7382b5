/*
 * Checks how an AXNode reads typed attributes, matches labels, reports bounds and displayed text,
 * climbs to its ancestors and searches its subtree. Each test builds elements under one window of
 * a simulated desktop, sets their fields directly and wraps the desktop's handle in an AXNode. A
 * node keeps the handle rather than the values, so a change or removal made after wrapping shows
 * in its next read.
 */
#include "automation/AXNode.h"
#include "automation/KakaoLabels.h"
#include "platform/sim/SimDesktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using sim::SimElement;

namespace {
// Only composes the paths: neither the home nor the Downloads folder is created here.
os::Services servicesIn(const QString& root) {
    os::Services s;
    s.home = root;
    s.fullName = QStringLiteral("김민수");
    s.downloads = root + QStringLiteral("/Downloads");
    return s;
}

// The messenger must be running because the fixture dereferences its process id at once. Its main
// window stays closed so that the application's windows list holds just the fixture's window,
// which the first test counts as 1.
sim::Scenario emptyMessenger() {
    sim::Scenario s;
    s.running = true;
    s.mainWindow = sim::MainWindowState::closed;
    return s;
}

// Small trees built by hand inside a running messenger that shows no window of its own.
class AXNodeTest : public ::testing::Test {
protected:
    AXNodeTest() : desk(clock, servicesIn(dir.path()), emptyMessenger()) {
        app = desk.applicationNode(*desk.messengerPid());
        window = make(app, ax::role::window, QStringLiteral("창"), QRectF(0, 0, 500, 500));
        desk.showWindow(window);
    }
    // An element made without a frame has no bounds, and one made without a title reads as having
    // no title. Tests rely on both defaults.
    SimElement* make(SimElement* parent, const char* role, const QString& title = {},
                     std::optional<QRectF> frame = std::nullopt) {
        return desk.create(parent, QString::fromLatin1(role), title, frame);
    }
    AXNode node(SimElement* e) { return AXNode(desk.handle(e)); }

    // The order of these members matters: desk is built from the clock and from the path of dir,
    // so both must be declared before it, and it is destroyed before them.
    QTemporaryDir dir;
    VirtualClock clock;
    sim::SimDesktop desk;
    SimElement* app = nullptr;
    SimElement* window = nullptr;
};
} // namespace

// A read answers only when the stored value has the requested type. A text value asked for as a
// double gives nullopt instead of being converted.
TEST_F(AXNodeTest, TypedReadsAnswerOnlyTheRightType) {
    SimElement* text = make(window, ax::role::staticText);
    text->value = QStringLiteral("가족");
    SimElement* bar = make(window, ax::role::scrollBar);
    bar->value = 0.5;
    const AXNode t = node(text);
    EXPECT_EQ(t.attribute<QString>(ax::Attribute::value), QStringLiteral("가족"));
    EXPECT_EQ(t.attribute<double>(ax::Attribute::value), std::nullopt);
    EXPECT_EQ(t.attribute<bool>(ax::Attribute::enabled), true);
    // The element was made with an empty title, which reads as absent and not as an empty string.
    EXPECT_EQ(t.attribute<QString>(ax::Attribute::title), std::nullopt);
    EXPECT_EQ(node(bar).attribute<double>(ax::Attribute::value), 0.5);
    EXPECT_EQ(t.attribute<ax::Element>(ax::Attribute::parent), desk.handle(window));
    // A default-constructed node refers to no element, and reading from it must still be harmless.
    EXPECT_EQ(AXNode().attribute<QString>(ax::Attribute::role), std::nullopt);

    const auto children = node(window).nodes(ax::Attribute::children);
    // Asserted because the next line indexes the list. Children come in the order they were made,
    // so the text is first and the scroll bar second.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].element, t.element);
    EXPECT_TRUE(t.nodes(ax::Attribute::parent).empty()); // not a list
    EXPECT_EQ(AXNode(desk.applicationElement(*desk.messengerPid())).nodes(ax::Attribute::windows).size(), 1u);

    // A removed element reads as absent everywhere.
    desk.remove(text);
    EXPECT_EQ(t.attribute<QString>(ax::Attribute::role), std::nullopt);
    EXPECT_FALSE(t.bounds());
    EXPECT_FALSE(t.displayedText());
    EXPECT_FALSE(t.matches(KakaoLabels::chatsLabels()));
}

// A label must equal the whole trimmed text, with case respected: "채팅 " matches once its blank is
// trimmed, while "채팅방" and "chats" do not. One matching text is enough, so a static text titled
// "Chats" matches even though its value says something else.
TEST_F(AXNodeTest, MatchesTrimmedLabelsByRole) {
    struct Case {
        const char* role;
        QString title, description, value;
        bool expected;
    };
    const Case cases[] = {
        {ax::role::staticText, {}, {}, QStringLiteral("  채팅\n"), true},
        {ax::role::staticText, QStringLiteral("Chats"), {}, QStringLiteral("다른 글"), true},
        {ax::role::button, QStringLiteral("채팅방"), {}, {}, false},
        {ax::role::button, {}, QStringLiteral("Chats"), {}, true},
        {ax::role::button, {}, {}, QStringLiteral("채팅"), false}, // the value counts for static text only
        {ax::role::menuItem, QStringLiteral("채팅 "), {}, {}, true},
        {ax::role::menuItem, QStringLiteral("chats"), {}, {}, false},
    };
    for (const Case& c : cases) {
        SimElement* e = make(window, c.role, c.title);
        e->description = c.description;
        // An empty value in the table means that the element gets no value at all.
        if (!c.value.isEmpty())
            e->value = c.value;
        EXPECT_EQ(node(e).matches(KakaoLabels::chatsLabels()), c.expected)
            << c.role << " " << c.title.toStdString() << "|" << c.description.toStdString() << "|"
            << c.value.toStdString();
    }
    // "Chat (⌘2)" needs its blank before the parenthesis.
    SimElement* sidebar = make(window, ax::role::button);
    sidebar->description = QStringLiteral("Chat(⌘2)");
    EXPECT_FALSE(node(sidebar).matches(KakaoLabels::chatsSidebarLabels()));
    sidebar->description = QStringLiteral("Chat (⌘2)");
    EXPECT_TRUE(node(sidebar).matches(KakaoLabels::chatsSidebarLabels()));
}

// A frame counts only if both its width and its height are above zero, so a zero in either one is
// enough to leave the node without bounds.
TEST_F(AXNodeTest, BoundsNeedFinitePositiveFrames) {
    SimElement* ok = make(window, ax::role::button, {}, QRectF(10, 20, 30, 40));
    SimElement* flat = make(window, ax::role::button, {}, QRectF(10, 20, 30, 0));
    SimElement* thin = make(window, ax::role::button, {}, QRectF(10, 20, 0, 40));
    SimElement* none = make(window, ax::role::button);
    SimElement* nan = make(window, ax::role::button, {}, QRectF(10, 20, 30, 40));
    // The frame equals that of the first button, so this flag alone makes the bounds absent.
    nan->nonFinite = true;
    EXPECT_EQ(node(ok).bounds(), QRectF(10, 20, 30, 40));
    EXPECT_FALSE(node(flat).bounds());
    EXPECT_FALSE(node(thin).bounds());
    EXPECT_FALSE(node(none).bounds());
    EXPECT_FALSE(node(nan).bounds());
}

TEST_F(AXNodeTest, DisplayedTextReadsTheWholeTextOfATruncatedValue) {
    const QString full = QStringLiteral("2024 봄 제주 여행 준비방 (3박 4일 일정 공유)");
    SimElement* text = make(window, ax::role::staticText);
    text->value = full;
    EXPECT_EQ(node(text).displayedText(), full);

    // The value now has 17 characters, 16 of the text and the ellipsis, while the count says 30.
    // The rest can come only from a range read.
    text->value = full.left(16) + QStringLiteral("…");
    text->numberOfCharacters = full.size();
    text->stringForRange = [full](ax::Range r) { return full.mid(r.location, r.length); };
    EXPECT_EQ(node(text).displayedText(), full);

    // A range read that yields nothing leaves the value.
    text->stringForRange = [](ax::Range) { return QString(); };
    EXPECT_EQ(node(text).displayedText(), full.left(16) + QStringLiteral("…"));

    // A count of 0 leaves the value; no value at all is absent.
    text->numberOfCharacters = 0;
    EXPECT_EQ(node(text).displayedText(), full.left(16) + QStringLiteral("…"));
    SimElement* empty = make(window, ax::role::staticText);
    EXPECT_EQ(node(empty).displayedText(), std::nullopt);
    SimElement* number = make(window, ax::role::scrollBar);
    // A number is a value but not text, so nothing is displayed for it.
    number->value = 0.25;
    EXPECT_EQ(node(number).displayedText(), std::nullopt);
}

// The node itself is compared first and then up to seven parents. From chain[9] the last one
// compared is therefore chain[2].
TEST_F(AXNodeTest, HasAncestorReachesTheSeventhAncestorOnly) {
    std::vector<SimElement*> chain{window};
    for (int i = 0; i < 9; ++i)
        chain.push_back(make(chain.back(), ax::role::group));
    const AXNode deepest = node(chain.back()); // chain[9]
    EXPECT_TRUE(deepest.hasAncestor(deepest));
    EXPECT_TRUE(deepest.hasAncestor(node(chain[2])));  // seventh ancestor
    EXPECT_FALSE(deepest.hasAncestor(node(chain[1]))); // eighth
    EXPECT_FALSE(node(chain[2]).hasAncestor(deepest));
    // Eight comparisons need only the seven nearest parents.
    const int before = desk.axCallCount();
    EXPECT_FALSE(deepest.hasAncestor(node(chain[0])));
    // Each step up costs one parent read, from chain[9] to chain[2]. The climb ends there, so
    // chain[0] is never reached although it is a real ancestor.
    EXPECT_EQ(desk.axCallCount() - before, 7);
}

TEST_F(AXNodeTest, FindSearchesPreOrderWithinItsDepth) {
    SimElement* a = make(window, ax::role::group, QStringLiteral("a"));
    SimElement* a1 = make(a, ax::role::button, QStringLiteral("target"));
    SimElement* b = make(window, ax::role::button, QStringLiteral("target"));
    // The returned predicate holds its own copy of the title, so it stays valid after the
    // temporary string passed in is gone.
    const auto titled = [](const QString& t) {
        return [t](const AXNode& n) { return n.attribute<QString>(ax::Attribute::title) == t; };
    };
    const AXNode w = node(window);
    // Depth 0 tests the start node alone, and the window has another title.
    EXPECT_EQ(w.find(0, titled(QStringLiteral("a"))), std::nullopt);
    EXPECT_EQ(w.find(1, titled(QStringLiteral("a")))->element, desk.handle(a));
    // Depth 1 never reaches a grandchild, so the later child answers.
    EXPECT_EQ(w.find(1, titled(QStringLiteral("target")))->element, desk.handle(b));
    // Depth 2 finds the grandchild first in pre-order.
    EXPECT_EQ(w.find(2, titled(QStringLiteral("target")))->element, desk.handle(a1));
    // The start node answers itself before any descendant.
    EXPECT_EQ(w.find(5, [](const AXNode&) { return true; })->element, w.element);

    // A node whose children cannot be listed ends the search below it, not the whole search.
    const ax::Element gone = desk.handle(a);
    // The handle was taken while the element still existed, so the search below starts at a node
    // that no longer answers. The search from the window then passes over the lost branch and
    // reaches b.
    desk.remove(a);
    EXPECT_EQ(AXNode(gone).find(3, titled(QStringLiteral("target"))), std::nullopt);
    EXPECT_EQ(w.find(2, titled(QStringLiteral("target")))->element, desk.handle(b));
}
