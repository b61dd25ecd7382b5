// The room-name listing against the simulated messenger: folder tabs, folder selection, the quiet chats,
// names streamed in batches by a background reader, and one listing at a time.
#include "KakaoTestBed.h"

#include <QSet>
#include <QThread>

#include <mutex>

using namespace std::chrono_literals;
using Kind = KakaoError::Kind;

// Hands a raw tab label straight to KakaoTalk::folderName, so the label rules can be checked in a
// plain TEST with no simulated messenger started.
struct KakaoListingTestAccess {
    static std::optional<QString> folderName(const QString& label) { return KakaoTalk::folderName(label); }
};

namespace {

// The arguments of one folders callback, copied so they can be compared after the listing has
// ended.
struct Call {
    std::vector<ChatFolder> folders;
    std::optional<ChatFolder> reading;
    // Three states: nullopt while the quiet chats have not been looked for, false when they were
    // looked for and not found, true when they are there.
    std::optional<bool> quiet;
};

// Records what one listing reports. The callbacks it hands out hold a pointer to this object, so
// it must stay in place and outlive the listing that calls them.
struct Listing {
    std::vector<Call> calls;
    std::vector<std::vector<ChatNameOption>> batches;
    std::vector<QString> events; // "folders", "batch", in order

    KakaoTalk::FoldersCallback folders() {
        return [this](const std::vector<ChatFolder>& f, const std::optional<ChatFolder>& r,
                      std::optional<bool> q) {
            calls.push_back({f, r, q});
            events.push_back(QStringLiteral("folders"));
        };
    }
    KakaoTalk::BatchCallback batch() {
        return [this](const std::vector<ChatNameOption>& b) {
            batches.push_back(b);
            events.push_back(QStringLiteral("batch"));
        };
    }
    // Flattens the batches in order of arrival, so comparing the result with roomNames() checks
    // the order of the rows as well as their names.
    QStringList names() const {
        QStringList out;
        for (const auto& b : batches)
            for (const auto& n : b)
                out << n.name;
        return out;
    }
    std::vector<std::size_t> sizes() const {
        std::vector<std::size_t> out;
        for (const auto& b : batches)
            out.push_back(b.size());
        return out;
    }
};

// How a tracked listing ended. A null error together with done means it finished normally.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Lets a test keep two listings in flight: the exception is stored instead of leaving the
// coroutine. Both parameters are taken by value, so the coroutine owns them across its
// suspensions.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set after the error, so whoever sees done can already rely on the error field.
    outcome->done = true;
}

// The occurrence counts from zero among tabs of the same name: tab("친구", 1) is the second "친구",
// which stands at index 3 of the strip.
ChatFolder tab(const char* name, int occurrence = 0) {
    return ChatFolder::tab(QString::fromUtf8(name), occurrence);
}

class KakaoListingTest : public testbed::Bed {
protected:
    // Tabs "전체", "친구", "업무", "친구" (the strip is wider than the list, so it scrolls); `count` rooms,
    // every third in "친구", and optionally two quiet ones.
    sim::Scenario listingScenario(int count, bool quiet = false) {
        sim::Scenario s;
        s.running = true;
        s.folders = {QStringLiteral("전체"), QStringLiteral("친구"), QStringLiteral("업무"),
                     QStringLiteral("친구")};
        for (int i = 1; i <= count; ++i) {
            // The number is padded to two digits, giving "방 01" up to "방 30". roomNames() builds
            // the same text, so the two must change together.
            sim::Room r = testbed::room(i, QStringLiteral("방 %1").arg(i, 2, 10, QLatin1Char('0')), i);
            if (i % 3 == 0)
                r.folders = {QStringLiteral("친구")};
            s.rooms.push_back(r);
        }
        // The numbers 100 and 101 keep these two rooms clear of the counted ones, which run from 1
        // to count.
        if (quiet) {
            sim::Room bot = testbed::room(100, QStringLiteral("알림 봇"), 100);
            bot.quiet = true;
            sim::Room town = testbed::room(101, QStringLiteral("동네 모임"), 101);
            town.quiet = true;
            s.rooms.push_back(bot);
            s.rooms.push_back(town);
        }
        return s;
    }
    // The expected names in list order. With every = 3 it gives the rooms of "친구": roomNames(9, 3)
    // is "방 03", "방 06", "방 09". The default of 1 divides every number and so keeps them all.
    QStringList roomNames(int count, int every = 1) {
        QStringList out;
        for (int i = 1; i <= count; ++i)
            if (i % every == 0)
                out << QStringLiteral("방 %1").arg(i, 2, 10, QLatin1Char('0'));
        return out;
    }
    // Runs a listing to its end. An error of the listing comes out of run() as an exception, so
    // tests that expect a failure call listRoomNames themselves.
    void list(Listing& l, std::optional<ChatFolder> folder) {
        run(kakao->listRoomNames(std::move(folder), l.folders(), l.batch()));
    }
    std::vector<ChatFolder> allTabs() const {
        return {tab("전체"), tab("친구"), tab("업무"), tab("친구", 1)};
    }
};

} // namespace

TEST_F(KakaoListingTest, FoldersThenNamesInBatchesOfEight) {
    sim::Scenario s = listingScenario(17);
    // Indexes are zero-based: the sixth room takes the fifth one's name, so "방 05" appears twice
    // and "방 06" not at all.
    s.rooms[5].displayName = s.rooms[4].displayName; // two rooms of one name
    start(s);
    Listing l;
    list(l, std::nullopt);

    // The folders are reported twice: first before the quiet chats have been looked for, then
    // again once that is known. Only the second call can say false.
    ASSERT_EQ(l.calls.size(), 2u);
    EXPECT_EQ(l.calls[0].folders, allTabs());
    EXPECT_EQ(l.calls[0].reading, tab("전체"));
    EXPECT_EQ(l.calls[0].quiet, std::nullopt);
    EXPECT_EQ(l.calls[1].reading, tab("전체"));
    EXPECT_EQ(l.calls[1].quiet, false);
    // Seventeen rooms fill two batches of eight and leave one over, so a short last batch must be
    // delivered too.
    EXPECT_EQ(l.sizes(), (std::vector<std::size_t>{8, 8, 1}));
    QStringList expected = roomNames(17);
    expected[5] = expected[4];
    EXPECT_EQ(l.names(), expected);
    // A set drops duplicates, so a size of 17 proves that the two rooms of one name still have ids
    // of their own.
    QSet<QUuid> ids;
    for (const auto& b : l.batches)
        for (const auto& n : b)
            ids.insert(n.id);
    EXPECT_EQ(ids.size(), 17);
    EXPECT_EQ(kakao->roomListRevision(), 1);
    // The picker is in front again.
    EXPECT_EQ(desk->frontmost(), sim::SimDesktop::selfPid);
}

TEST_F(KakaoListingTest, TheRowsAreReadOffTheMainThreadAndHandedBackOnIt) {
    // Rows past the first 24 are read by the background reader alone; the picker gets every batch on the
    // main thread.
    start(listingScenario(30));
    QThread* const mainThread = QThread::currentThread();
    // The hook runs on whichever thread makes the accessibility call, so the two counters are
    // shared between threads and need the lock.
    std::mutex lock;
    int lastRowReadsOnMain = 0, lastRowReadsElsewhere = 0;
    // Only calls that mention "방 30" count. It is the last of the thirty rows and so lies past the
    // 24 that the main thread may also read.
    desk->on(sim::Hook::axCall, [&](const sim::HookEvent& e) {
        if (!e.text.contains(QStringLiteral("'방 30'")))
            return;
        std::lock_guard guard(lock);
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands on the chosen one.
        ++(QThread::currentThread() == mainThread ? lastRowReadsOnMain : lastRowReadsElsewhere);
    });
    Listing l;
    bool batchesOnMain = true;
    run(kakao->listRoomNames(std::nullopt, l.folders(), [&](const std::vector<ChatNameOption>& b) {
        // One batch on another thread turns this false for good, whatever thread the later ones
        // arrive on.
        batchesOnMain = batchesOnMain && QThread::currentThread() == mainThread;
        l.batch()(b);
    }));
    EXPECT_EQ(l.names(), roomNames(30));
    std::lock_guard guard(lock);
    EXPECT_GT(lastRowReadsElsewhere, 0);
    EXPECT_EQ(lastRowReadsOnMain, 0);
    EXPECT_TRUE(batchesOnMain);
}

TEST_F(KakaoListingTest, ARequestedTabIsScrolledIntoViewAndSelected) {
    // The first round lets the tab be pressed through accessibility. In the second that action is
    // unsupported, and the tab must still end up selected.
    for (const bool clickOnly : {false, true}) {
        SCOPED_TRACE(clickOnly);
        sim::Scenario s = listingScenario(9);
        s.faults.tabAXPressUnsupported = clickOnly;
        // The search field starts out visible and must be hidden by the end, which the last check
        // of the round confirms.
        s.searchVisible = true;
        start(s);
        Listing l;
        // Asking for the second "친구" shows that the occurrence is respected: by name alone, the
        // tab at index 1 would match first.
        list(l, tab("친구", 1));
        ASSERT_EQ(l.calls.size(), 2u);
        EXPECT_EQ(l.calls[0].reading, tab("친구", 1));
        EXPECT_EQ(l.calls[1].reading, tab("친구", 1));
        EXPECT_EQ(l.calls[1].quiet, std::nullopt); // a later tab says nothing about the quiet chats
        EXPECT_EQ(messenger().selectedFolder(), 3);
        EXPECT_EQ(l.names(), roomNames(9, 3));
        EXPECT_FALSE(messenger().searchVisible());
    }
}

TEST_F(KakaoListingTest, TheStripIsBisectedUntilTheTabIsInView) {
    // Thirty tabs on a strip 2546 points wider than its view; each request starts where the last one left
    // the strip.
    sim::Scenario s = listingScenario(3);
    s.folders = {QStringLiteral("전체")};
    for (int i = 1; i < 30; ++i)
        s.folders << QStringLiteral("모임%1").arg(i);
    start(s);
    // Counts how often the scroll bar is set, which is the number of bisection steps a request
    // took.
    int writes = 0;
    desk->on(sim::Hook::axCall, [&](const sim::HookEvent& e) {
        if (e.text.startsWith(QStringLiteral("set AXValue of AXScrollBar")))
            ++writes;
    });
    // Reads the strip's position from the first child of the main window that has a horizontal
    // scroll bar, or gives nullopt when none has one.
    const auto stripValue = [&] {
        for (const AXNode& c : node(messenger().mainWindow()).nodes(ax::Attribute::children))
            if (const auto bar = c.attribute<ax::Element>(ax::Attribute::horizontalScrollBar))
                return AXNode(*bar).attribute<double>(ax::Attribute::value);
        return std::optional<double>();
    };
    struct Step {
        const char* tab;
        int writes;
        double value;
    };
    // The rows depend on each other and must keep their order. "모임1" needs no write only because
    // the row before it left the strip near its left end, and the six halvings of the last row
    // start from that same value.
    const std::vector<Step> steps{
        // 0.5 overshoots, 0.25 falls short, 0.375 lies between the two.
        {"모임10", 3, 0.375},
        // Halving towards the left end: 0.1875, 0.09375, 0.046875, 0.0234375, 0.01171875.
        {"전체", 5, 0.01171875},
        {"모임1", 0, 0.01171875}, // in view already
        // Halving towards the right end from 0.01171875, six times.
        {"모임29", 6, 0.98455810546875},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tab);
        // Cleared for each request, since the hook stays installed across all four.
        writes = 0;
        Listing l;
        list(l, tab(step.tab));
        EXPECT_EQ(writes, step.writes);
        // Exact comparison is sound here, because repeated halving gives fractions that a double
        // holds without rounding. A tab may be in view before the strip reaches its end:
        // 0.01171875 of 2546 points is about 30 points short of the left edge.
        EXPECT_EQ(stripValue(), step.value);
        EXPECT_EQ(messenger().selectedFolder(), s.folders.indexOf(QString::fromUtf8(step.tab)));
    }
}

TEST_F(KakaoListingTest, AGoneTabFallsBackToTheFirst) {
    start(listingScenario(3));
    Listing l;
    list(l, tab("가족"));
    ASSERT_EQ(l.calls.size(), 2u);
    // The second call names the folder that is really read, which need not be the one asked for.
    // As this is the first tab, the quiet chats are looked for too, hence false and not nullopt.
    EXPECT_EQ(l.calls[1].reading, tab("전체"));
    EXPECT_EQ(l.calls[1].quiet, false);
    EXPECT_EQ(l.names(), roomNames(3));
}

// Varies where the quiet-chats entry stands, whether its window is already open and what is asked
// for. A window that was open beforehand must stay, and one the listing opened must go.
TEST_F(KakaoListingTest, TheQuietChats) {
    struct Case {
        const char* name;
        bool quietRooms;
        // The zero-based row at which the entry stands in the chat list. Rows 0 to 23 are looked
        // at, so 24 is the first position where it goes unnoticed.
        int entryIndex;
        bool alreadyOpen;
        std::optional<ChatFolder> request;
        // What the second folders call must report. The first is checked separately, because it is
        // made before the entry has been looked for.
        Call second;
        QStringList names;
        bool quietWindowAfter;
        // Only the last case overrides this: it needs more than 24 rooms for the entry to stand
        // past the rows looked at.
        int rooms = 5;
    };
    const auto tabs = allTabs();
    const QStringList main = roomNames(5);
    const QStringList quiet{QStringLiteral("알림 봇"), QStringLiteral("동네 모임")};
    const std::vector<Case> cases{
        {"read from their window",
         true,
         0,
         false,
         ChatFolder::quiet(),
         {tabs, ChatFolder::quiet(), true},
         quiet,
         false},
        {"their window already open stays",
         true,
         0,
         true,
         ChatFolder::quiet(),
         {tabs, ChatFolder::quiet(), true},
         quiet,
         true},
        {"the entry is left out of the main list",
         true,
         3,
         false,
         std::nullopt,
         {tabs, tab("전체"), true},
         main,
         false},
        {"asked for but not there",
         false,
         0,
         false,
         ChatFolder::quiet(),
         {tabs, tab("전체"), false},
         main,
         false},
        {"beyond the rows looked at",
         true,
         24,
         false,
         ChatFolder::quiet(),
         {tabs, tab("전체"), false},
         roomNames(30),
         false,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = listingScenario(c.rooms, c.quietRooms);
        s.faults.quietEntryIndex = c.entryIndex;
        start(s);
        if (c.alreadyOpen)
            messenger().userOpenQuietWindow();
        clock.runFor(200ms);
        Listing l;
        list(l, c.request);
        ASSERT_EQ(l.calls.size(), 2u);
        // The first call repeats the request. In "asked for but not there" it still says quiet,
        // and only the second call falls back to "전체".
        EXPECT_EQ(l.calls[0].reading, c.request && c.request->isQuiet() ? ChatFolder::quiet() : tab("전체"));
        EXPECT_EQ(l.calls[1].folders, c.second.folders);
        EXPECT_EQ(l.calls[1].reading, c.second.reading);
        EXPECT_EQ(l.calls[1].quiet, c.second.quiet);
        QStringList names = l.names();
        if (c.entryIndex == 24) // the entry then stands at the end of the list, read as a room
            names.removeAll(QStringLiteral("조용한 채팅방"));
        EXPECT_EQ(names, c.names);
        // A window that exists but is hidden counts as closed, so both conditions are needed.
        EXPECT_EQ(messenger().quietWindow() != nullptr && desk->isShown(messenger().quietWindow()),
                  c.quietWindowAfter);
    }
}

// Opening the quiet chats disturbs the selection in the chat list. It must be put back on success
// and on failure alike, but never over a choice the user made in the meantime.
TEST_F(KakaoListingTest, OpeningTheQuietChatsPutsTheListsSelectionBack) {
    struct Case {
        const char* name;
        bool menuItemMissing;
        bool userSelectsMeanwhile;
        std::optional<Kind> kind;
        std::vector<int> selectedAfter;
    };
    const std::vector<Case> cases{
        {"opened", false, false, std::nullopt, {2}},
        {"the user selected another row meanwhile", false, true, std::nullopt, {3}},
        {"the menu lacks the item", true, false, Kind::folderUnavailable, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = listingScenario(4, true);
        s.faults.quietMenuItemMissing = c.menuItemMissing;
        start(s);
        clock.runFor(200ms);
        messenger().userSelectRow(2);
        // Confirms the starting point. Without it, a later selection of row 2 would not show that
        // anything had been restored.
        ASSERT_EQ(messenger().selectedRows(), std::vector<int>{2});
        // The hook fires when the quiet chats open, before the listing has put the selection back.
        // Row 3 must therefore survive, although row 2 was selected at the start.
        if (c.userSelectsMeanwhile)
            desk->on(sim::Hook::quietOpened, [this](const sim::HookEvent&) { messenger().userSelectRow(3); });
        Listing l;
        // failure() gives the kind of error, or nullopt when the listing succeeds, so one
        // comparison serves both outcomes.
        EXPECT_EQ(failure(kakao->listRoomNames(ChatFolder::quiet(), l.folders(), l.batch())), c.kind);
        EXPECT_EQ(messenger().selectedRows(), c.selectedAfter);
        // No context menu is left open below the list.
        EXPECT_FALSE(node(messenger().mainWindow()).find(8, [](const AXNode& n) {
            return n.attribute<QString>(ax::Attribute::role) == QLatin1String(ax::role::menu);
        }));
    }
}

TEST_F(KakaoListingTest, FailuresOfAListing) {
    struct Case {
        const char* name;
        std::function<void(sim::Scenario&)> change;
        std::optional<ChatFolder> request;
        Kind kind;
        // Shows how far the listing got: 0 means it stopped before reporting folders, 1 that it
        // failed after the first report, 2 that it failed after the second.
        std::size_t foldersCalls;
    };
    const std::vector<Case> cases{
        {"no permission", [](sim::Scenario& s) { s.trusted = false; }, std::nullopt, Kind::permission, 0},
        {"logged out", [](sim::Scenario& s) { s.faults.loggedOut = true; }, std::nullopt,
         Kind::chatListUnavailable, 1},
        {"a strip but no list", [](sim::Scenario& s) { s.faults.chatTableMissing = true; }, std::nullopt,
         Kind::chatListUnavailable, 2},
        {"no list and no strip",
         [](sim::Scenario& s) {
             // With its only tab unmarked, no strip is recognised. The listing then fails after
             // one folders call, where the case above, which has a strip, makes two.
             s.faults.chatTableMissing = true;
             s.folders = {QStringLiteral("전체")};
             s.faults.unmarkedTab = 0;
         },
         std::nullopt, Kind::chatListUnavailable, 1},
        {"quiet chats menu item missing", [](sim::Scenario& s) { s.faults.quietMenuItemMissing = true; },
         ChatFolder::quiet(), Kind::folderUnavailable, 2},
        {"quiet chats window never opens", [](sim::Scenario& s) { s.faults.quietWindowNotOpening = true; },
         ChatFolder::quiet(), Kind::folderUnavailable, 2},
        {"a settings window is open", [](sim::Scenario&) {}, std::nullopt, Kind::systemBusy, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = listingScenario(4, true);
        c.change(s);
        start(s);
        // The settings window can only be opened once the messenger runs, so this step cannot go
        // into the scenario change. It is tied to the case by its text: renaming the case without
        // this line would drop the step. Building a std::string compares characters instead of
        // pointers.
        if (std::string(c.name) == "a settings window is open")
            messenger().userOpenSettingsWindow(1);
        clock.runFor(200ms);
        // Taken after the start and the wait, so that only calls made by the listing itself can
        // change the count.
        const int callsBefore = desk->axCallsOnMessenger();
        Listing l;
        EXPECT_EQ(failure(kakao->listRoomNames(c.request, l.folders(), l.batch())), c.kind);
        EXPECT_EQ(l.calls.size(), c.foldersCalls);
        // Holds for each case in the table: a listing that fails this way has delivered no names
        // at all.
        EXPECT_TRUE(l.batches.empty());
        if (c.kind == Kind::permission)
            EXPECT_EQ(desk->axCallsOnMessenger(), callsBefore);
        // A quiet-chats window the listing opened does not stay.
        if (messenger().quietWindow())
            EXPECT_FALSE(desk->isShown(messenger().quietWindow()));
    }
}

// Both listings run on one clock. The second must cancel the first, yet report nothing until the
// first has really ended.
TEST_F(KakaoListingTest, ANewListingCancelsTheOldOneAndWaitsForItsEnd) {
    start(listingScenario(20));
    Listing first, second;
    auto firstDone = std::make_shared<Outcome>();
    auto secondDone = std::make_shared<Outcome>();
    std::vector<QString> order;
    auto one = track(kakao->listRoomNames(tab("업무"), first.folders(), first.batch()), firstDone);
    // The second asks while the first is still selecting its tab.
    clock.runUntil([&] { return !first.calls.empty(); });
    // Guards the premise: if the first listing had already finished, there would be nothing left
    // to cancel.
    ASSERT_FALSE(firstDone->done);
    auto two = track(
        kakao->listRoomNames(
            std::nullopt,
            [&](const std::vector<ChatFolder>& f, const std::optional<ChatFolder>& r, std::optional<bool> q) {
                // Noted at each folders call of the second listing. Had it started reporting while
                // the first was still unwinding, the first entry would be "before".
                order.push_back(firstDone->done ? "after" : "before");
                second.folders()(f, r, q);
            },
            second.batch()),
        secondDone);
    ASSERT_TRUE(clock.runUntil([&] { return firstDone->done && secondDone->done; }));

    ASSERT_TRUE(firstDone->error);
    // The stored exception is thrown again so that its type can be checked: the first caller gets
    // Cancelled, not a KakaoError.
    EXPECT_THROW(std::rethrow_exception(firstDone->error), Cancelled);
    EXPECT_TRUE(first.batches.empty());
    EXPECT_FALSE(secondDone->error);
    EXPECT_EQ(order, (std::vector<QString>{"after", "after"}));
    // The second caller gets all twenty rooms, unaffected by the "업무" tab the first was selecting.
    EXPECT_EQ(second.names(), roomNames(20));
    // The revision is 2 after two listings, although the first delivered no names.
    EXPECT_EQ(kakao->roomListRevision(), 2);
}

TEST_F(KakaoListingTest, ACancelledCaller) {
    // Before the names stream: the cancellation error, and the picker is not brought forward.
    {
        start(listingScenario(20));
        CancelSource cancel;
        Listing l;
        // The hook fires while the folder tab is being pressed, which is before any names are
        // read.
        desk->on(sim::Hook::folderPressed, [&](const sim::HookEvent&) { cancel.cancel(); });
        EXPECT_THROW(run(kakao->listRoomNames(std::nullopt, l.folders(), l.batch(), cancel.token())),
                     Cancelled);
        EXPECT_TRUE(l.batches.empty());
        EXPECT_NE(desk->frontmost(), sim::SimDesktop::selfPid);
    }
    // While they stream: no batch after the cancellation, the quiet-chats window it opened is closed, and
    // the listing ends without an error.
    {
        sim::Scenario s = listingScenario(2);
        // Twenty rooms make more than one batch of eight, so cancelling in the first batch leaves
        // names that must not arrive.
        for (int i = 0; i < 20; ++i) {
            sim::Room r = testbed::room(200 + i, QStringLiteral("조용 %1").arg(i), 200 + i);
            r.quiet = true;
            s.rooms.push_back(r);
        }
        start(s);
        CancelSource cancel;
        Listing l;
        // Records the batch first and cancels from inside the callback, so the listing learns of
        // it before the next batch is due.
        const auto onBatch = [&](const std::vector<ChatNameOption>& b) {
            l.batch()(b);
            cancel.cancel();
        };
        // Any exception from run() would fail the test here, which is how the quiet ending is
        // checked.
        run(kakao->listRoomNames(ChatFolder::quiet(), l.folders(), onBatch, cancel.token()));
        EXPECT_EQ(l.batches.size(), 1u);
        ASSERT_TRUE(messenger().quietWindow() == nullptr || !desk->isShown(messenger().quietWindow()));
    }
}

// The marker is "폴더" or "folder" in any letter case, and only a suffix after a comma may follow
// it. Searching from the end keeps a marker word that belongs to the name: "내 폴더 폴더" gives "내 폴더".
// An empty name, or another word after the marker, gives nullopt.
TEST(ChatFolderNames, TheMarkerIsFoundFromTheEnd) {
    struct Case {
        const char* label;
        std::optional<const char*> name;
    };
    const std::vector<Case> cases{
        {"친구 폴더", "친구"},         {"친구 폴더, 선택됨", "친구"},
        {"Friends FOLDER", "Friends"}, {"Work folder, selected", "Work"},
        {" 폴더", std::nullopt},       {"친구 폴더 모음", std::nullopt},
        {"내 폴더 폴더", "내 폴더"},   {"친구", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto name = KakaoListingTestAccess::folderName(QString::fromUtf8(c.label));
        if (c.name)
            EXPECT_EQ(name, QString::fromUtf8(*c.name));
        else
            EXPECT_EQ(name, std::nullopt);
    }
}

TEST(ChatFolders, EqualByCanonicalNameAndOccurrence) {
    const QString composed = QStringLiteral("친구");
    // Form D splits each Hangul syllable into its letters, so the two strings look alike but
    // differ in code units. The ASSERT_NE below makes sure of that, or the equality checks would
    // prove nothing.
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_NE(composed, decomposed);
    EXPECT_EQ(ChatFolder::tab(composed, 0), ChatFolder::tab(decomposed, 0));
    // Equal folders must have equal hashes, or an unordered container would treat the two
    // spellings as different keys.
    EXPECT_EQ(std::hash<ChatFolder>()(ChatFolder::tab(composed, 0)),
              std::hash<ChatFolder>()(ChatFolder::tab(decomposed, 0)));
    EXPECT_NE(ChatFolder::tab(composed, 0), ChatFolder::tab(composed, 1));
    // The kind counts as well as the name: a user's tab that carries the quiet chats' label is not
    // the quiet chats.
    EXPECT_NE(ChatFolder::tab(QStringLiteral("조용한 채팅방"), 0), ChatFolder::quiet());
    EXPECT_EQ(ChatFolder::quiet(), ChatFolder::quiet());
}

TEST_F(KakaoListingTest, SelectingAFolderTab) {
    struct Case {
        const char* name;
        std::function<void(sim::Faults&)> fault;
        // Covers the strip so that a mouse click cannot reach the tab. Together with the
        // unsupported press, that leaves no way to select it.
        bool coverStrip;
        std::optional<Kind> kind;
        int selectedAfter;
        QStringList names;
    };
    // When the press has no effect the listing still succeeds and reads what is shown: the
    // selection stays at 0 and all six rooms arrive. With a refused scroll the tab does get
    // selected, so only "방 03" and "방 06" do. Only when no press can be made does the listing
    // fail.
    const std::vector<Case> cases{
        {"a press that changes nothing: two presses, then the list as it is",
         [](sim::Faults& f) { f.folderPressIneffective = true; }, false, std::nullopt, 0, roomNames(6)},
        {"a strip that refuses to scroll is still pressed",
         [](sim::Faults& f) { f.stripScrollRejects = true; }, false, std::nullopt, 3, roomNames(6, 3)},
        {"no press goes through",
         [](sim::Faults& f) { f.tabAXPressUnsupported = true; },
         true,
         Kind::folderUnavailable,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = listingScenario(6);
        c.fault(s.faults);
        start(s);
        if (c.coverStrip)
            desk->cover(QRectF(100, 164, 340, 32));
        Listing l;
        EXPECT_EQ(failure(kakao->listRoomNames(tab("친구", 1), l.folders(), l.batch())), c.kind);
        EXPECT_EQ(messenger().selectedFolder(), c.selectedAfter);
        EXPECT_EQ(l.names(), c.names);
        if (!c.kind) {
            ASSERT_EQ(l.calls.size(), 2u);
            // The requested tab is reported even in the first case, where the selection never
            // moved, so this value alone does not prove that the tab was selected.
            EXPECT_EQ(l.calls[1].reading, tab("친구", 1));
        }
    }
}
