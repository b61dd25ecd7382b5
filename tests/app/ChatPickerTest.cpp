/*
 * Runs the chat picker against a simulated messenger on a simulated clock, then checks the name
 * filter and the numbered picker on their own, without a board. A picker test calls start() with a
 * scenario, then open(), then settle() or the clock itself; open() needs the board and the access
 * object, so start() has to come first. The picker reports back through two callbacks that fill
 * picked and cancels in the fixture. Tests that care about the middle of a listing step the clock
 * or watch the model's signals instead of calling settle().
 */
#include "MessengerBoard.h"

#include "appmodel/picker/ChatNameModel.h"
#include "automation/KakaoError.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "picker/ChatNumberPicker.h"
#include "picker/ChatPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

namespace {

// Keeps order and duplicates, so a comparison with a QStringList also checks the order of the
// rows.
QStringList namesOf(const std::vector<ChatNameOption>& rooms) {
    QStringList out;
    for (const ChatNameOption& r : rooms)
        out.append(r.name);
    return out;
}

ChatFolder tab(const char* name) {
    return ChatFolder::tab(QString::fromUtf8(name), 0);
}

class ChatPickerTest : public messengerboard::Board {
protected:
    QStringList picked;
    int cancels = 0;
    // A member of the derived class, so it is destructed before the members of the Board base.
    // Tests also reset it by hand where the order of closing matters.
    std::unique_ptr<ChatPicker> picker;

    // The callbacks capture the fixture, which outlives the picker. Calling it again builds the
    // new picker before the old one is destroyed.
    void open() {
        picker = std::make_unique<ChatPicker>(
            board->action.connection(), *access, [this](const QString& name) { picked.append(name); },
            [this] { ++cancels; });
    }
    // Waits for the listing to end, then lets the clock come to rest. The result of runUntil is
    // dropped, so a listing that does not end shows up in the expectations that follow.
    void settle() {
        clock.runUntil([this] { return !picker->loading(); });
        clock.settle();
    }
    static sim::Scenario withQuiet() {
        sim::Scenario s = messengerboard::scenario();
        sim::Room quiet = messengerboard::room(5, QStringLiteral("알림 봇"), 4);
        // Set before push_back, which stores a copy; a later change to the local room would not
        // reach the scenario.
        quiet.quiet = true;
        s.rooms.push_back(quiet);
        return s;
    }
};

TEST_F(ChatPickerTest, OpeningListsTheShownTabAndItsNamesInListOrder) {
    start({});
    open();
    settle();
    EXPECT_EQ(picker->folders(), std::vector<ChatFolder>({tab("전체"), tab("친구"), tab("업무")}));
    EXPECT_EQ(picker->selectedFolder(), tab("전체"));
    EXPECT_FALSE(picker->hasQuietFolder());
    // Two rooms share the name 가족 and both stay: names are not merged, and four rooms give four
    // rows.
    EXPECT_EQ(namesOf(picker->rooms()), QStringList({QStringLiteral("가족"), QStringLiteral("친구들"),
                                                     QStringLiteral("회사 동기"), QStringLiteral("가족")}));
    EXPECT_FALSE(picker->error());
    EXPECT_TRUE(picker->reloadButton()->isEnabled());
    EXPECT_EQ(picker->list()->model()->rowCount(), 4);
    auto* heading = picker->findChild<QLabel*>(QStringLiteral("chat-picker-title"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), ChatPicker::title);
    EXPECT_EQ(heading->font().pixelSize(), 24);

    picker->list()->setCurrentIndex(picker->list()->model()->index(1, 0));
    // The signal is emitted by hand, so the picker need not be shown and no mouse position is
    // needed. Row 1 is the second name.
    emit picker->list()->clicked(picker->list()->model()->index(1, 0));
    EXPECT_EQ(picked, QStringList({QStringLiteral("친구들")}));
    QTest::keyClick(picker.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

// A long chat list shows up batch by batch, with the indicator under the names until the listing ends.
TEST_F(ChatPickerTest, NamesShowUpEightAtATimeWhileTheListIsRead) {
    sim::Scenario s = messengerboard::scenario();
    // With the scenario's own 4 rooms this makes 20 names: two full batches of 8 and a last one of
    // 4, seen as totals of 8, 16 and 20.
    for (int i = 0; i < 16; ++i)
        s.rooms.push_back(messengerboard::room(10 + i, QStringLiteral("방 %1").arg(i), 10 + i));
    start({}, s);
    open();
    auto* more = picker->findChild<QWidget*>(QStringLiteral("chat-picker-more"));
    ASSERT_TRUE(more);
    // Each time rows are added to the list: how many names it holds, and whether more are said to come.
    std::vector<size_t> seen;
    bool indicated = true;
    // A batch adds its rows to those shown; nothing lays the list out anew while it is read.
    int resets = 0;
    const auto reset = QObject::connect(picker->list()->model(), &QAbstractItemModel::modelReset, [&] {
        // A reset of a list without names loses no rows, so it does not count.
        if (!picker->rooms().empty())
            ++resets;
    });
    const auto drawn = QObject::connect(picker->list()->model(), &QAbstractItemModel::rowsInserted, [&] {
        const size_t now = picker->rooms().size();
        // One batch may announce its rows in several signals; the same total again is not a new
        // batch.
        if (!seen.empty() && seen.back() == now)
            return;
        // Drawn for the batch before, the indicator says more is coming.
        if (!seen.empty())
            indicated = indicated && !more->isHidden();
        seen.push_back(now);
    });
    settle();
    // The handlers hold references to this test's locals, while the picker lives on in the fixture
    // until after the body has returned.
    QObject::disconnect(drawn);
    QObject::disconnect(reset);
    EXPECT_EQ(seen, std::vector<size_t>({8, 16, 20}));
    EXPECT_TRUE(indicated);
    EXPECT_TRUE(more->isHidden());
    EXPECT_EQ(picker->list()->model()->rowCount(), 20);
    EXPECT_EQ(resets, 0);
}

TEST_F(ChatPickerTest, TheQuietChatsTabFollowsTheOthersAndKeepsTheUsersChoiceWhileLoading) {
    start({}, withQuiet());
    open();
    settle();
    ASSERT_TRUE(picker->hasQuietFolder());
    EXPECT_EQ(picker->visibleFolders().back(), ChatFolder::quiet());
    // A quiet room is left out of the first tab's names and is listed under its own tab below.
    EXPECT_FALSE(namesOf(picker->rooms()).contains(QStringLiteral("알림 봇")));
    // Its tab carries the bell-slash symbol before its name, and makes room for it.
    EXPECT_TRUE(productSymbol::isKnown(QStringLiteral("bell.slash")));
    QAbstractButton* quietTab = nullptr;
    for (QAbstractButton* button : picker->findChildren<QAbstractButton*>())
        if (button->text() == ChatPicker::quietTitle)
            quietTab = button;
    ASSERT_NE(quietTab, nullptr);
    const QFontMetrics metrics(quietTab->font());
    EXPECT_GE(quietTab->sizeHint().width(),
              metrics.horizontalAdvance(ChatPicker::quietTitle) + 24 + metrics.height());

    picker->pressFolder(ChatFolder::quiet());
    // Checked whenever the clock asks the condition, so a selection that jumps to another tab and
    // back during loading fails too. A look at the end alone would miss it.
    bool keptChoice = true;
    clock.runUntil([&] {
        keptChoice = keptChoice && picker->selectedFolder() == ChatFolder::quiet();
        return !picker->loading();
    });
    EXPECT_TRUE(keptChoice);
    EXPECT_EQ(namesOf(picker->rooms()), QStringList({QStringLiteral("알림 봇")}));
}

TEST_F(ChatPickerTest, SwitchingTabsDropsTheEarlierListing) {
    start({});
    open();
    settle();
    const int revision = picker->request().revision;
    picker->pressFolder(tab("업무"));
    // The clock moves on between the two presses, so the first tab's request gets under way before
    // the second replaces it. Each press raises the revision by one, hence + 2.
    clock.settle();
    picker->pressFolder(tab("친구"));
    EXPECT_EQ(picker->request().revision, revision + 2);
    bool mixed = false;
    clock.runUntil([&] {
        // This name also stood in the list of the tab shown first, so rows left over from there
        // would trip the check as well.
        mixed = mixed || namesOf(picker->rooms()).contains(QStringLiteral("회사 동기"));
        return !picker->loading();
    });
    EXPECT_FALSE(mixed);
    EXPECT_EQ(picker->selectedFolder(), tab("친구"));
    EXPECT_EQ(namesOf(picker->rooms()), QStringList({QStringLiteral("친구들")}));

    // The selected tab again reloads nothing while no error is shown.
    picker->pressFolder(tab("친구"));
    EXPECT_EQ(picker->request().revision, revision + 2);
}

TEST_F(ChatPickerTest, AFailedListingShowsItsMessageAndTheSelectedTabRetries) {
    start({});
    // Set before open(), since the first listing is the one that has to fail.
    desk->faults().axLatency = std::chrono::milliseconds(600);
    open();
    settle();
    ASSERT_TRUE(picker->error());
    EXPECT_EQ(*picker->error(), KakaoError::message(KakaoError::Kind::chatListUnavailable));
    EXPECT_FALSE(picker->errorLine()->isHidden());
    // A failure must not look like an empty chat list, so the two lines are not shown together.
    EXPECT_TRUE(picker->emptyLine()->isHidden());

    // The delay has to go before the retry, which would otherwise fail in the same way.
    desk->faults().axLatency = std::chrono::milliseconds(0);
    const int revision = picker->request().revision;
    // The selected tab (or the reload button) reads the list again after a failure.
    picker->pressFolder(picker->selectedFolder().value_or(tab("전체")));
    EXPECT_EQ(picker->request().revision, revision + 1);
    // The old error is gone as soon as the retry starts, before any answer has come.
    EXPECT_FALSE(picker->error());
    settle();
    EXPECT_FALSE(picker->error());
    EXPECT_EQ(picker->rooms().size(), 4u);
}

TEST_F(ChatPickerTest, WithoutThePermissionTheCardShowsAndGrantingLoads) {
    sim::Scenario s = messengerboard::scenario();
    s.trusted = false;
    start({}, s);
    open();
    // A fixed time instead of settle(): the point is that nothing happens, so there is no end of a
    // listing to wait for.
    clock.runFor(std::chrono::seconds(5));
    // A stacked widget is the parent of its pages, so the guide leads to the stack that shows it.
    auto* pages = qobject_cast<QStackedWidget*>(picker->guide()->parentWidget());
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->currentWidget(), picker->guide());
    EXPECT_TRUE(picker->rooms().empty());
    EXPECT_EQ(desk->axCallsOnMessenger(), 0);

    desk->setTrusted(true);
    // The test reports the activation itself; this is where the picker looks at the permission
    // again.
    picker->applicationBecameActive();
    settle();
    EXPECT_EQ(picker->rooms().size(), 4u);
    EXPECT_NE(pages->currentWidget(), picker->guide());

    // Losing it in the middle of a listing stops the listing without a word; granting it again reads anew.
    picker->reload();
    clock.runFor(std::chrono::milliseconds(50));
    // Without a listing under way the next steps would prove nothing.
    ASSERT_TRUE(picker->loading());
    desk->setTrusted(false);
    picker->applicationBecameActive();
    EXPECT_EQ(pages->currentWidget(), picker->guide());
    // Counted after the permission is withdrawn; the same number five seconds later means the
    // listing made no further calls.
    const int calls = desk->axCallsOnMessenger();
    clock.runFor(std::chrono::seconds(5));
    EXPECT_EQ(desk->axCallsOnMessenger(), calls);
    EXPECT_FALSE(picker->error());
    desk->setTrusted(true);
    picker->applicationBecameActive();
    settle();
    EXPECT_FALSE(picker->error());
    EXPECT_EQ(picker->rooms().size(), 4u);
}

// The window may close while the picker reads the chat list: the listing wakes up later, so the connection
// lives until it has ended. Closing the window takes the picker first and ends the listing at once; a picker
// that outlives the board finishes its listing on the connection it holds.
TEST_F(ChatPickerTest, ClosingTheWindowMidListingKeepsTheConnectionUntilTheListingEnds) {
    for (const bool pickerFirst : {true, false}) {
        SCOPED_TRACE(pickerFirst ? "picker first" : "board first");
        // start() runs twice in this test, so anything still standing is dropped first, the picker
        // ahead of the board.
        picker.reset();
        actions.reset();
        board.reset();
        start({});
        open();
        clock.runFor(std::chrono::milliseconds(300));
        ASSERT_TRUE(picker->loading());
        // QPointer watches without owning: it turns null once the connection is destroyed and does
        // not prolong its life.
        QPointer<KakaoTalk> connection = board->action.kakao();
        if (pickerFirst) {
            picker.reset();
            actions.reset();
            board.reset();
            const auto closed = clock.elapsed();
            // The connection may outlast the picker for a moment, but by less than 100 ms on the
            // simulated clock.
            EXPECT_TRUE(clock.runUntil([&] { return !connection; }));
            EXPECT_LT(clock.elapsed() - closed, std::chrono::milliseconds(100));
        } else {
            actions.reset();
            board.reset();
            ASSERT_TRUE(connection);
            settle();
            EXPECT_FALSE(picker->error());
            EXPECT_EQ(picker->rooms().size(), 4u);
            // The end of the listing does not release the connection here; the picker still holds
            // it, and destroying the picker frees it at once.
            EXPECT_TRUE(connection);
            picker.reset();
            EXPECT_FALSE(connection);
        }
    }
}

// Room names come from the messenger: a name that looks like markup is shown as it is written.
TEST_F(ChatPickerTest, ANameThatLooksLikeMarkupKeepsItsTextInTheRowsTooltip) {
    const QString hostile = QStringLiteral("<img src=\"x.png\"><b>가족</b> &amp;");
    sim::Scenario s = messengerboard::scenario();
    s.rooms.push_back(messengerboard::room(9, hostile, 0));
    start({}, s);
    open();
    settle();
    // The view must be laid out and on screen for visualRect and the tooltip to work.
    picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    QListView* list = picker->list();
    int row = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString() == hostile)
            row = i;
    ASSERT_GE(row, 0);
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    // Item views answer tooltip events on their viewport, so the position is in viewport
    // coordinates and the event goes there, not to the list.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString shown = QToolTip::text();
    // An escaped tooltip counts as rich text and is turned back first: &lt;b&gt; becomes <b>
    // again. Had the name been taken as markup, its tags would vanish here and the comparison
    // would fail.
    EXPECT_EQ(Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown,
              hostile);
}

TEST(ChatPickerFilter, TheSearchTextFiltersTheReceivedNames) {
    std::vector<ChatNameOption> rooms;
    for (const char* n : {"가족", "Book Club", "Café 모임", "가족 여행"})
        rooms.push_back({QUuid::createUuid(), QString::fromUtf8(n)});
    // Outer spaces, case and accents do not matter: " 가족 " finds both 가족 names and "cafe" finds
    // "Café 모임". A blank query keeps every name, one without a match gives an empty list, and the
    // order stays.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"", {"가족", "Book Club", "Café 모임", "가족 여행"}},
        {"   ", {"가족", "Book Club", "Café 모임", "가족 여행"}},
        {" 가족 ", {"가족", "가족 여행"}},
        {"BOOK", {"Book Club"}},
        {"cafe", {"Café 모임"}},
        {"없음", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(ChatNameModel::filter(rooms, QString::fromUtf8(c.query))), c.expected);
    }
}

TEST(ChatNumberPickerTest, TheGridHasUpToSixColumnsAndScrollsBeyondFiveRows) {
    const struct {
        int count, columns, height;
    } cases[] = {{2, 2, 44}, {6, 6, 44}, {7, 6, 88}, {13, 6, 132}, {24, 6, 176}, {25, 6, 216}, {30, 6, 216}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ChatNumberPicker::columns(c.count), c.columns);
        EXPECT_EQ(ChatNumberPicker::gridHeight(c.count), c.height);
    }
    // The name holds a placeholder of its own. Filling in name and count one after the other with
    // arg() would put the 2 inside the name.
    EXPECT_EQ(ChatNumberPicker::message(QStringLiteral("가족 %1"), 2),
              QStringLiteral("‘가족 %1’ 검색 결과가 2개예요."));
}

TEST(ChatNumberPickerTest, AButtonPicksItsRowAndEscapeCancels) {
    QList<int> picks;
    int cancels = 0;
    ChatNumberPicker picker(
        QStringLiteral("가족"), 7, [&](int i) { picks.append(i); }, [&] { ++cancels; });
    // Indexes start at 0 and labels at 1, so index 1 reads "2". With 7 buttons the last index is
    // 6, and 7 gives null.
    ASSERT_TRUE(picker.numberButton(1));
    EXPECT_EQ(picker.numberButton(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(picker.numberButton(1)->accessibleName(), QStringLiteral("2번"));
    EXPECT_FALSE(picker.numberButton(7));
    picker.numberButton(1)->click();
    // A pick leaves the picker usable: the second click is reported too, in order.
    picker.numberButton(6)->click();
    EXPECT_EQ(picks, QList<int>({1, 6}));
    QTest::keyClick(&picker, Qt::Key_Escape);
    picker.cancelButton()->click();
    EXPECT_EQ(cancels, 2);
}

} // namespace
