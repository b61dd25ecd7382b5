/*
 * Tests two parts of the archive pane: the background listing of an export folder, and the choice
 * of what the pane shows for a given listing, room and search. The listing tests change the
 * folder, the revision or the rooms on the board, then wait on the event loop until the outcome
 * has been applied to the archive state. Except for the first, which reads a real folder, they put
 * a gated reader in place of the folder read and open its gates in a chosen order. A listing
 * starts no run until it is activated. The contents tests need neither board nor threads: they
 * pass plain values and compare the result.
 */
#include "appmodel/archive/ArchiveListing.h"
#include "appmodel/archive/ArchiveContents.h"

#include "TemporaryBoard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// ASSERT_TRUE leaves just this helper, not the calling test, and it needs the void return type.
// The QFile destructor closes the file, so the body is on disk once the helper returns.
void writeTranscript(const QString& folder, const QString& name, const QByteArray& body) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

// The path is a plain value: the tests that use it put nothing on disk, and savedAt is left unset.
SavedTranscript transcript(const QString& name, const QString& title) {
    SavedTranscript t;
    t.path = QStringLiteral("/export/") + name;
    t.title = title;
    return t;
}

// A folder reader whose calls each wait until the test lets them finish, so the test decides the order in
// which outcomes come back.
struct GatedLister {
    struct Call {
        QString folder;
        // A copy of the run's token, so the test can ask from its own thread whether the run was
        // cancelled while the call is still blocked.
        CancelToken token;
        QSemaphore release;
        // Written on a pool thread and read by the test, hence atomic.
        std::atomic<bool> sawCancel{false};
    };
    // Guards the list of calls, which pool threads extend while the test looks for new entries.
    // The gates need no lock, as a semaphore synchronises itself.
    std::mutex mutex;
    // Shared pointers, because a Call holds a semaphore and an atomic and so cannot be moved when
    // the vector grows. They also keep a Call alive for whichever of reader and test lets go of it
    // last.
    std::vector<std::shared_ptr<Call>> calls;
    // Read on pool threads without the lock, so a test that wants other rows must set them before
    // it activates the listing.
    QList<SavedTranscript> result{transcript(QStringLiteral("a.txt"), QStringLiteral("가족"))};

    // The returned reader captures this object, so the object has to outlive every run that uses
    // it.
    ArchiveListing::Lister lister() {
        return [this](const QString& folder, const CancelToken& token) {
            auto call = std::make_shared<Call>();
            call->folder = folder;
            call->token = token;
            {
                std::lock_guard lock(mutex);
                calls.push_back(call);
            }
            // The lock is already released here. Waiting with it held would block waitForCall and
            // TearDown, and with them the release this line waits for.
            call->release.acquire();
            // Noted before check(), so the flag is set even if a cancelled token ends the call
            // there.
            call->sawCancel = token.isCancelled();
            token.check();
            return result;
        };
    }
    // Calls are numbered from 0 in the order they reach the reader. qWaitFor keeps the event loop
    // running, so work queued for the test's thread goes on meanwhile. If the call does not come
    // in time, the test is marked as failed and the result is null.
    std::shared_ptr<Call> waitForCall(std::size_t index) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            std::lock_guard lock(mutex);
            return calls.size() > index;
        }));
        std::lock_guard lock(mutex);
        return calls.size() > index ? calls[index] : nullptr;
    }
};

// A board over its own defaults file whose export folder the tests set.
class ArchiveListingTest : public ::testing::Test, protected fixtures::TemporaryBoard {
protected:
    // More than one thread is needed: a cancelled call stays blocked at its gate, and with a
    // single thread the next run could not reach the reader until that gate opened.
    void SetUp() override { pool.setMaxThreadCount(4); }
    void TearDown() override {
        // A call may still be on its way into the reader: keep opening the gates until the pool is idle.
        do {
            // The lock ends with the loop body, before the condition is evaluated, so a late call
            // can still register during the 50 ms wait and has its gate opened on the next round.
            // A gate that was opened before just gains a spare permit.
            std::lock_guard lock(gate.mutex);
            for (auto& call : gate.calls)
                call->release.release();
        } while (!pool.waitForDone(50));
    }
    void setFolder(const QString& folder) { board.archive.setStoredExportFolder(folder); }

    // Members are destroyed in reverse order, so the gate goes before the pool. That works because
    // TearDown has drained the pool by then and no reader still uses the gate.
    QThreadPool pool;
    GatedLister gate;
};

TEST_F(ArchiveListingTest, ListsTheRealFolderNewestFirstOnceShownAndGroupsByRoom) {
    const QString folder = dir.filePath(QStringLiteral("export"));
    QDir().mkpath(folder);
    writeTranscript(folder, QStringLiteral("가족_2024-05-01_120000.txt"),
                    "가족 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n");
    writeTranscript(folder, QStringLiteral("친구_2024-06-01_120000.txt"),
                    "친구 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n");
    // Just one of the two titles has a saved room, so the listing holds two transcripts while the
    // grouping holds one for this room.
    const SavedRoom family{QUuid::createUuid(), QStringLiteral("가족"), std::nullopt};
    SavedRoom::store({family}, prefs);
    board.appear();
    setFolder(folder);
    // Without a reader and a pool argument the listing uses its own, so this test covers the real
    // folder read.
    ArchiveListing listing(board.archive);
    int applied = 0;
    QObject::connect(&listing, &ArchiveListing::applied, [&] { ++applied; });
    // Gives the event loop time to start a run by mistake; without the pause the next check could
    // pass too early.
    QTest::qWait(20);
    EXPECT_FALSE(board.archive.exportListLoading()) << "nothing runs before the window is shown";

    listing.activate();
    // Loading must be on as soon as activate() returns, otherwise the wait below would end before
    // the run had begun.
    EXPECT_TRUE(board.archive.exportListLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.archive.exportListLoading(); }));
    const ExportListing* current = board.archive.currentListing();
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->failed);
    ASSERT_EQ(current->transcripts.size(), 2);
    EXPECT_EQ(current->transcripts[0].title, QStringLiteral("친구"));
    EXPECT_EQ(board.archive.exportsByRoom().value(family.id).size(), 1);
    EXPECT_EQ(applied, 1);

    // The folder disappears: the next listing fails and no room keeps rows of the earlier one.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The folder's path stays the same, so it takes a new revision to have it listed again.
    board.archive.bumpExportListRevision();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.archive.exportListLoading(); }));
    current = board.archive.currentListing();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->failed);
    EXPECT_TRUE(current->transcripts.isEmpty());
    EXPECT_TRUE(board.archive.exportsByRoom().isEmpty());
    // A failed outcome counts as applied too: one for the good listing and one for this.
    EXPECT_EQ(applied, 2);
}

TEST_F(ArchiveListingTest, ANewRevisionCancelsTheRunningListingAndDropsItsLateOutcome) {
    setFolder(QStringLiteral("/export"));
    ArchiveListing listing(board.archive, gate.lister(), &pool);
    // Records changes of the loading flag, starting from its present value. The signal may also
    // come without a change, so equal neighbours are left out. A gap between the two runs would
    // show as false, true, false, true, false.
    std::vector<bool> loadingSteps{board.archive.exportListLoading()};
    int applied = 0;
    QObject::connect(&board.archive, &ArchiveState::exportListingChanged, [&] {
        if (loadingSteps.back() != board.archive.exportListLoading())
            loadingSteps.push_back(board.archive.exportListLoading());
    });
    QObject::connect(&listing, &ArchiveListing::applied, [&] { ++applied; });

    listing.activate();
    auto first = gate.waitForCall(0);
    board.archive.bumpExportListRevision();
    auto second = gate.waitForCall(1);
    EXPECT_TRUE(first->token.isCancelled());
    EXPECT_FALSE(second->token.isCancelled());

    // The second call is still held, so a listing that turned up now could come from the cancelled
    // run alone.
    first->release.release();
    QTest::qWait(30);
    EXPECT_FALSE(board.archive.exportListing().has_value()) << "the cancelled run's outcome is dropped";
    EXPECT_TRUE(board.archive.exportListLoading()) << "loading stays on without a gap";

    second->release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.archive.exportListLoading(); }));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(loadingSteps, (std::vector<bool>{false, true, false}));

    // Writing the same folder again is no new key: nothing runs.
    setFolder(QStringLiteral("/export"));
    QTest::qWait(20);
    // The two calls are the one from activation and the one from the new revision.
    EXPECT_EQ(gate.calls.size(), 2u);
}

TEST_F(ArchiveListingTest, AnotherFolderIsListedAndTheOldFoldersOutcomeNeverApplies) {
    setFolder(QStringLiteral("/old"));
    ArchiveListing listing(board.archive, gate.lister(), &pool);
    listing.activate();
    auto old = gate.waitForCall(0);
    setFolder(QStringLiteral("/new"));
    auto fresh = gate.waitForCall(1);
    EXPECT_EQ(fresh->folder, QStringLiteral("/new"));

    // The newer run finishes first here, so the old outcome comes when the new listing is already
    // in place and could overwrite it.
    fresh->release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.archive.exportListLoading(); }));
    ASSERT_NE(board.archive.currentListing(), nullptr);

    old->release.release();
    // Waiting for the pool makes sure the old call has stored sawCancel; the event loop then gets
    // time to deliver anything that call posted.
    pool.waitForDone();
    QTest::qWait(20);
    EXPECT_TRUE(old->sawCancel);
    EXPECT_EQ(board.archive.exportListing()->folder, QStringLiteral("/new"));
    EXPECT_FALSE(board.archive.exportListLoading());

    // Switching folders again hides the listing of the other folder until its own arrives.
    setFolder(QStringLiteral("/third"));
    // No event loop has run since the switch, so this holds at once: the stored listing still
    // belongs to /new, and currentListing() does not offer it for another folder.
    EXPECT_EQ(board.archive.currentListing(), nullptr);
    EXPECT_TRUE(board.archive.exportListLoading());
}

TEST_F(ArchiveListingTest, RoomsNamedWhileTheListingRunsAreGroupedByTheirNewNames) {
    // The reader returns one transcript of each room; the rooms change while it runs.
    gate.result = {transcript(QStringLiteral("가족_2024-05-01_120000.txt"), QStringLiteral("가족")),
                   transcript(QStringLiteral("친구_2024-06-01_120000.txt"), QStringLiteral("친구"))};
    const SavedRoom family{QUuid::createUuid(), QStringLiteral("가족"), std::nullopt};
    SavedRoom::store({family}, prefs);
    board.appear();
    setFolder(QStringLiteral("/export"));
    ArchiveListing listing(board.archive, gate.lister(), &pool);
    listing.activate();
    auto call = gate.waitForCall(0);

    // A room is registered and the other renamed before the outcome arrives.
    board.rooms.beginNameEdit(std::nullopt);
    board.rooms.setDraft(QStringLiteral("친구"));
    board.rooms.saveName();
    board.rooms.beginNameEdit(*std::find_if(board.rooms.rooms().cbegin(), board.rooms.rooms().cend(),
                                            [&](const SavedRoom& room) { return room.id == family.id; }));
    // The transcript's title stays 가족, so after this rename it no longer matches the room.
    board.rooms.setDraft(QStringLiteral("가족 2"));
    board.rooms.saveName();
    ASSERT_EQ(board.rooms.rooms().size(), 2);

    call->release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.archive.exportListLoading(); }));
    const QHash<QUuid, QList<SavedTranscript>>& byRoom = board.archive.exportsByRoom();
    QHash<QString, qsizetype> countByName;
    // value() gives an empty list for a room without an entry, so such a room counts as 0.
    for (const SavedRoom& room : board.rooms.rooms())
        countByName[room.name] = byRoom.value(room.id).size();
    // Grouping by the names from the start of the run would give the opposite: 1 for the renamed
    // room and none for the new one.
    EXPECT_EQ(countByName,
              (QHash<QString, qsizetype>{{QStringLiteral("친구"), 1}, {QStringLiteral("가족 2"), 0}}));
    ASSERT_EQ(board.archive.searchKeysByRoom().size(), byRoom.size());
    // The keys must match the rows of the same room in number and order, since a search pairs them
    // up.
    for (auto it = byRoom.cbegin(); it != byRoom.cend(); ++it)
        EXPECT_EQ(board.archive.searchKeysByRoom().value(it.key()), ArchiveSearchKey::of(*it));
}

TEST(ArchiveContentsTest, ChoosesTheBodyFromScopeSearchAndListingState) {
    const SavedTranscript family =
        transcript(QStringLiteral("가족_2024-05-01_120000.txt"), QStringLiteral("가족"));
    const SavedTranscript friends =
        transcript(QStringLiteral("친구_2024-06-01_120000.txt"), QStringLiteral("Café"));
    const ExportListing two{QStringLiteral("/export"), {friends, family}, false};
    const ExportListing empty{QStringLiteral("/export"), {}, false};
    const ExportListing failed{QStringLiteral("/export"), {}, true};
    const QUuid room = QUuid::createUuid();
    // One room is grouped; a freshly made id in the table therefore stands for a room without
    // transcripts.
    const QHash<QUuid, QList<SavedTranscript>> byRoom{{room, {family}}};

    struct Case {
        const char* name;
        // Null while there is no listing for the folder.
        const ExportListing* current;
        bool loading;
        std::optional<QUuid> room;
        QString query;
        ArchiveBody body;
        int shown;
        bool count;
        // Any query text keeps the search box, even spaces: the room with one row has no box
        // without a query and has one with three spaces.
        bool search;
    };
    // The order of precedence shows in the rows with loading on: a failed listing stays
    // unreadable, an empty one shows loading, and a missing one shows nothingYet. As for matches,
    // 2024-05 is in one of the two file names, and cafe is found through the title Café alone.
    const Case cases[] = {
        {"all rooms", &two, false, {}, {}, ArchiveBody::rows, 2, true, true},
        {"one room", &two, false, room, {}, ArchiveBody::rows, 1, true, false},
        {"room without transcripts",
         &two,
         false,
         QUuid::createUuid(),
         {},
         ArchiveBody::emptyArchive,
         0,
         false,
         false},
        {"search by title ignores case and accents",
         &two,
         false,
         {},
         QStringLiteral("cafe"),
         ArchiveBody::rows,
         1,
         true,
         true},
        {"search by the date in the file name",
         &two,
         false,
         {},
         QStringLiteral("2024-05"),
         ArchiveBody::rows,
         1,
         true,
         true},
        {"search by extension", &two, false, {}, QStringLiteral(".TXT"), ArchiveBody::rows, 2, true, true},
        {"spaces filter nothing but keep the box", &two, false, room, QStringLiteral("   "),
         ArchiveBody::rows, 1, true, true},
        {"no match", &two, false, {}, QStringLiteral("없음"), ArchiveBody::noMatch, 0, true, true},
        {"left-over query keeps the box",
         &empty,
         false,
         {},
         QStringLiteral("x"),
         ArchiveBody::emptyArchive,
         0,
         false,
         true},
        {"unreadable folder", &failed, false, {}, {}, ArchiveBody::folderUnreadable, 0, false, false},
        {"unreadable folder for a room (no grouping)",
         &failed,
         true,
         QUuid::createUuid(),
         {},
         ArchiveBody::folderUnreadable,
         0,
         false,
         false},
        {"nothing listed yet", nullptr, true, {}, {}, ArchiveBody::nothingYet, 0, false, false},
        {"listing runs on an empty folder", &empty, true, {}, {}, ArchiveBody::loading, 0, false, false},
        {"empty folder", &empty, false, {}, {}, ArchiveBody::emptyArchive, 0, false, false},
    };
    for (const Case& c : cases) {
        // No search keys are passed here, neither in the listings nor to make(), so the search has
        // to work without them.
        const ArchiveContents contents = ArchiveContents::make(c.current, c.loading, c.room, byRoom, c.query);
        EXPECT_EQ(contents.body, c.body) << c.name;
        EXPECT_EQ(contents.shown.size(), c.shown) << c.name;
        EXPECT_EQ(contents.showsCount, c.count) << c.name;
        EXPECT_EQ(contents.showsSearch, c.search) << c.name;
    }
}

// A keystroke reads the listing's lists: the rows in scope stay the listing's own, not a copy of every row.
TEST(ArchiveContentsTest, ASearchSharesTheListingsRowsInsteadOfCopyingThem) {
    QList<SavedTranscript> all;
    // Odd numbers get the title 가족: 25 of the 50 rows, and 10 of the first 20, which form the
    // room. The file names do not contain either title, so the counts below come from titles
    // alone.
    for (int i = 0; i < 50; ++i)
        all.append(transcript(QStringLiteral("방_2024-05-01_1200%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                              i % 2 ? QStringLiteral("가족") : QStringLiteral("친구")));
    const ExportListing listing{QStringLiteral("/export"), all, false, ArchiveSearchKey::of(all)};
    const QUuid room = QUuid::createUuid();
    const QHash<QUuid, QList<SavedTranscript>> byRoom{{room, all.mid(0, 20)}};
    const QHash<QUuid, QList<ArchiveSearchKey>> keysByRoom{{room, ArchiveSearchKey::of(all.mid(0, 20))}};
    struct Search {
        QString query;
        qsizetype allRooms, oneRoom;
    };
    const Search searches[] = {
        {QString(), 50, 20}, {QStringLiteral("가족"), 25, 10}, {QStringLiteral("없음"), 0, 0}};
    for (const Search& search : searches) {
        for (const std::optional<QUuid>& scope : {std::optional<QUuid>(), std::optional<QUuid>(room)}) {
            SCOPED_TRACE((scope ? "one room, " : "all rooms, ") + search.query.toStdString());
            // Both branches are lvalues of the same const type, so the reference binds to the
            // stored list itself.
            const QList<SavedTranscript>& rows = scope ? *byRoom.constFind(room) : listing.transcripts;
            const ArchiveContents contents =
                ArchiveContents::make(&listing, false, scope, byRoom, search.query, keysByRoom);
            // isSharedWith compares the storage, not the rows: a new list with equal rows would
            // fail here.
            EXPECT_TRUE(contents.scope.isSharedWith(rows));
            EXPECT_EQ(contents.shown.size(), scope ? search.oneRoom : search.allRooms);
        }
    }
}

} // namespace
