/*
 * Checks that a folder listing runs in the background, is superseded by a newer one, and reaches
 * its readers only while it is still wanted. The first test reads real files through the default
 * reader. The next two inject GatedLister on a private pool, so the test thread decides when each
 * reader returns and in which order outcomes arrive; their waits spin the event loop meanwhile.
 * The last test needs no threads: it feeds fixed listings to ArchiveContents::make and compares
 * body, row count and flags.
 */
#include "archive/ArchiveListing.h"
#include "archive/ArchiveContents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test still goes
// on, without the file. The QFile closes at the end of the scope, so the bytes are on disk before
// a listing starts.
void writeTranscript(const QString& folder, const QString& name, const QByteArray& body) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

// The title is given separately and not derived from the name, so a test can pair a file name with
// an unrelated title.
SavedTranscript transcript(const QString& name, const QString& title) {
    SavedTranscript t;
    t.url = QStringLiteral("/export/") + name;
    t.title = title;
    return t;
}

// A folder reader whose calls each wait until the test lets them finish, so the test decides the order in
// which outcomes come back.
struct GatedLister {
    // Shared by the pool thread, which blocks on release, and the test thread, which inspects the
    // call; shared ownership keeps it alive for whichever lets go last. folder and token are set
    // before the call is published, so the test may read them without the lock.
    struct Call {
        QString folder;
        CancelToken token;
        QSemaphore release;
        std::atomic<bool> sawCancel{false};
    };
    // Guards calls, which pool threads append to while the test thread polls it.
    std::mutex mutex;
    std::vector<std::shared_ptr<Call>> calls;
    QList<SavedTranscript> result{transcript(QStringLiteral("a.txt"), QStringLiteral("가족"))};

    ArchiveListing::Lister lister() {
        return [this](const QString& folder, const CancelToken& token) {
            auto call = std::make_shared<Call>();
            call->folder = folder;
            call->token = token;
            {
                // The call is published before it blocks, so the test can find it while it is
                // held. The lock ends with this inner scope; kept through acquire() it would stall
                // waitForCall and every later reader.
                std::lock_guard lock(mutex);
                calls.push_back(call);
            }
            call->release.acquire();
            // Stored before check(), so the observation survives even when check() leaves the
            // reader by an exception.
            call->sawCancel = token.isCancelled();
            token.check();
            return result;
        };
    }
    // index counts from 0 in the order in which readers arrive. The wait runs the event loop; when
    // it times out, the failure is recorded and the second size check yields nullptr instead of
    // reading past the end.
    std::shared_ptr<Call> waitForCall(std::size_t index) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            std::lock_guard lock(mutex);
            return calls.size() > index;
        }));
        std::lock_guard lock(mutex);
        return calls.size() > index ? calls[index] : nullptr;
    }
};

class ArchiveListingTest : public ::testing::Test {
protected:
    // A cancelled reader keeps its thread until its gate opens. With a single thread the second
    // listing could not start while the first is held, and waitForCall(1) would time out.
    void SetUp() override { pool.setMaxThreadCount(4); }
    void TearDown() override {
        // A call may still be on its way into the reader: keep opening the gates until the pool is idle.
        do {
            // The lock lives only for the loop body, so it is free again while waitForDone runs
            // and a late reader can still register itself. That reader then gets its permit on the
            // next pass; surplus permits for finished calls have no effect.
            std::lock_guard lock(gate.mutex);
            for (auto& call : gate.calls)
                call->release.release();
        } while (!pool.waitForDone(50));
    }
    QThreadPool pool;
    // Readers hold a pointer to this member, and it is destroyed before pool because members go in
    // reverse order. The pool must therefore be idle by the end of TearDown.
    GatedLister gate;
};

TEST_F(ArchiveListingTest, ListsTheRealFolderNewestFirstOnceShown) {
    QTemporaryDir dir;
    writeTranscript(dir.path(), QStringLiteral("가족_2024-05-01_120000.txt"),
                    "가족 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n");
    writeTranscript(dir.path(), QStringLiteral("친구_2024-06-01_120000.txt"),
                    "친구 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n");
    ArchiveListing listing;
    listing.setFolder(dir.path());
    int applied = 0;
    QObject::connect(&listing, &ArchiveListing::applied, [&] { ++applied; });
    // Gives a start that was wrongly queued by setFolder time to show itself.
    QTest::qWait(20);
    EXPECT_FALSE(listing.loading()) << "nothing runs before the window is shown";

    listing.activate();
    EXPECT_TRUE(listing.loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.loading(); }));
    ASSERT_NE(listing.current(), nullptr);
    EXPECT_FALSE(listing.current()->failed);
    ASSERT_EQ(listing.current()->transcripts.size(), 2);
    EXPECT_EQ(listing.current()->transcripts[0].title, QStringLiteral("친구"));
    EXPECT_EQ(applied, 1);

    // The folder disappears: the next listing fails and keeps no rows of the earlier one.
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    // A failure counts as an outcome too: current() is set with its failed flag, and applied fires
    // a second time.
    listing.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.loading(); }));
    ASSERT_NE(listing.current(), nullptr);
    EXPECT_TRUE(listing.current()->failed);
    EXPECT_TRUE(listing.current()->transcripts.isEmpty());
    EXPECT_EQ(applied, 2);
}

TEST_F(ArchiveListingTest, ANewRevisionCancelsTheRunningListingAndDropsItsLateOutcome) {
    ArchiveListing listing(gate.lister(), &pool);
    listing.setFolder(QStringLiteral("/export"));
    std::vector<bool> loadingSteps;
    int applied = 0;
    QObject::connect(&listing, &ArchiveListing::loadingChanged, [&](bool on) { loadingSteps.push_back(on); });
    QObject::connect(&listing, &ArchiveListing::applied, [&] { ++applied; });

    listing.activate();
    // The first reader must have reached its gate before refresh(); otherwise index 0 might not
    // belong to the listing that gets cancelled.
    auto first = gate.waitForCall(0);
    listing.refresh();
    auto second = gate.waitForCall(1);
    EXPECT_TRUE(first->token.isCancelled());
    EXPECT_FALSE(second->token.isCancelled());

    first->release.release();
    // Nothing is expected to happen here, so there is no condition to wait for; the test just
    // gives a late outcome time to arrive.
    QTest::qWait(30);
    EXPECT_FALSE(listing.listing().has_value()) << "the cancelled run's outcome is dropped";
    EXPECT_TRUE(listing.loading()) << "loading stays on without a gap";

    second->release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.loading(); }));
    EXPECT_EQ(applied, 1);
    // Two listings ran, yet loading went on once and off once: the second took over while the flag
    // was still set.
    EXPECT_EQ(loadingSteps, (std::vector<bool>{true, false}));
    EXPECT_EQ(listing.revision(), 1);
}

// Here the newer reader finishes first and the older one last. Both return the same rows, so only
// the folder stored with the outcome tells which one was applied.
TEST_F(ArchiveListingTest, AnotherFolderIsListedAndTheOldFoldersOutcomeNeverApplies) {
    ArchiveListing listing(gate.lister(), &pool);
    listing.setFolder(QStringLiteral("/old"));
    listing.activate();
    auto old = gate.waitForCall(0);
    listing.setFolder(QStringLiteral("/new"));
    auto fresh = gate.waitForCall(1);
    EXPECT_EQ(fresh->folder, QStringLiteral("/new"));

    fresh->release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.loading(); }));
    ASSERT_NE(listing.current(), nullptr);
    EXPECT_EQ(listing.current()->folder, QStringLiteral("/new"));

    old->release.release();
    // Once the pool is idle the old reader has stored sawCancel; the short wait after it lets any
    // queued outcome be delivered before the checks.
    pool.waitForDone();
    QTest::qWait(20);
    EXPECT_TRUE(old->sawCancel);
    EXPECT_EQ(listing.listing()->folder, QStringLiteral("/new"));
    EXPECT_FALSE(listing.loading());

    // Switching folders again hides the listing of the other folder until its own arrives.
    listing.setFolder(QStringLiteral("/third"));
    EXPECT_EQ(listing.current(), nullptr);
    EXPECT_TRUE(listing.loading());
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
    // Only family is grouped under the room. The known id therefore shows 1 of the 2 transcripts,
    // and a fresh id shows the empty archive although the folder has files.
    const QHash<QUuid, QList<SavedTranscript>> byRoom{{room, {family}}};

    // A null current means that no listing has arrived; an unset room means all rooms. name serves
    // only to identify the row in a failure.
    struct Case {
        const char* name;
        const ExportListing* current;
        bool loading;
        std::optional<QUuid> room;
        QString query;
        ArchiveBody body;
        int shown;
        bool count;
        bool search;
    };
    // The rows fix these rules: the count shows with rows and with noMatch, even at 0. The search
    // box shows when the scope holds two transcripts or the query is not empty, so one room with 1
    // transcript has no box, but typing three spaces keeps it. A failed listing wins over a
    // running one, and a running one wins over an empty folder.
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
        const ArchiveContents contents = ArchiveContents::make(c.current, c.loading, c.room, byRoom, c.query);
        EXPECT_EQ(contents.body, c.body) << c.name;
        EXPECT_EQ(contents.shown.size(), c.shown) << c.name;
        EXPECT_EQ(contents.showsCount, c.count) << c.name;
        EXPECT_EQ(contents.showsSearch, c.search) << c.name;
    }
}

} // namespace
