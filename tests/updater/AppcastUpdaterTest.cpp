/*
 * Runs the updater against a scripted server and records its signals as an ordered list of words,
 * which most tests compare as a whole. Two kinds of time are at work: transfers run in real time
 * and are awaited with qWaitFor, while the schedule and the last check time follow a virtual clock
 * that a test moves by hand. A quiet check ends its session when the fetch ends; a check with a
 * window keeps the session until both the fetch is over and the window is closed. Tests build the
 * updater with make(), adjust its settings and then start it.
 */
#include "updater/AppcastUpdater.h"

#include "ScriptedServer.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "updater/UpdateWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testserver::ampleLimit;
using testserver::ampleWaitMs;
using testserver::Response;
using testserver::ScriptedServer;
using upd::AppcastUpdater;
using upd::FeedItem;
using upd::UpdateWindow;

namespace {

// Declares the q prefix on the root, which the items from itemOf need; without it their q elements
// would make the document malformed.
QByteArray feedOf(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:q=\"https://quillary.invalid/xml-namespaces/appcast\"><channel>"
           "<title>Quillary</title>" +
           items + "</channel></rss>";
}

// The extra text goes in as raw XML after the version, so it must be well-formed by itself and may
// use the q prefix.
QByteArray itemOf(const char* version, const QByteArray& extra = {}) {
    return QByteArray("<item><q:version>") + version + "</q:version>" + extra + "</item>";
}

// The updater gets plain pointers to prefs and clock. Both are declared before it, so they outlive
// it when the fixture is torn down.
struct AppcastUpdaterTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    VirtualClock clock;
    ScriptedServer server;
    // Pages the updater asked to open; they are recorded here instead of reaching a browser.
    QList<QUrl> opened;
    std::unique_ptr<AppcastUpdater> updater;
    // What the updater announced, in order.
    QStringList events;

    void make(const QString& feedPath = QStringLiteral("/appcast.xml"),
              std::chrono::milliseconds timeout = ampleLimit) {
        AppcastUpdater::Environment env;
        env.defaults = &prefs;
        env.clock = &clock;
        env.feedURL = server.url(feedPath);
        // The version that the served items are measured against: 1.0 counts as equal to it, 1.2
        // as newer.
        env.currentVersion = QStringLiteral("1.0.0");
        env.releasesPage = QUrl(QStringLiteral("https://example.com/releases"));
        env.open = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        env.timeout = timeout;
        // A second make() replaces the updater but keeps prefs, clock and server, so stored values
        // carry over from one round of a test to the next.
        updater = std::make_unique<AppcastUpdater>(std::move(env));
        // The signals are connected before make() returns and it does not start the updater, so no
        // event of a check can be missed.
        QObject::connect(updater.get(), &upd::Updater::didFindValidUpdate, [this](const FeedItem& item) {
            events << QStringLiteral("found ") + item.displayVersionString;
        });
        QObject::connect(updater.get(), &upd::Updater::didNotFindUpdate,
                         [this] { events << QStringLiteral("none"); });
        QObject::connect(updater.get(), &upd::Updater::sessionInProgressChanged, [this](bool on) {
            events << (on ? QStringLiteral("busy") : QStringLiteral("idle"));
        });
    }

    // Calling this again replaces the feed for later checks, which the schedule test uses to
    // publish a release halfway through.
    void serveFeed(const QByteArray& items) { server.on("/appcast.xml", {200, feedOf(items)}); }

    // Returns false on a timeout. An open window holds the session, so a check shown in one is
    // awaited with waitChecked instead.
    bool waitIdle() {
        return QTest::qWaitFor([&] { return !updater->sessionInProgress(); }, ampleWaitMs);
    }
    // Waits for the window's check to end.
    bool waitChecked(UpdateWindow* window) {
        return QTest::qWaitFor([&] { return window->state() != UpdateWindow::State::checking; }, ampleWaitMs);
    }

    // Counts requests for the default feed path only; each comparison adds 0 or 1.
    int feedRequests() const {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == "/appcast.xml";
        return n;
    }
};

} // namespace

TEST_F(AppcastUpdaterTest, StartNeedsAnHttpsFeed) {
    ScriptedServer plain(false);
    AppcastUpdater::Environment env;
    env.defaults = &prefs;
    env.clock = &clock;
    env.feedURL = plain.url(QStringLiteral("/appcast.xml"));
    // env is passed without a move because the cases below change one field at a time and use it
    // again.
    AppcastUpdater http(env);
    EXPECT_THROW(http.start(), upd::UpdaterError);
    EXPECT_FALSE(http.started());
    EXPECT_FALSE(http.canCheckForUpdates());

    // The build's neutral default: no feed configured.
    env.feedURL = QUrl(QStringLiteral("https://example.invalid/quillary/appcast.xml"));
    EXPECT_THROW(AppcastUpdater(env).start(), upd::UpdaterError);

    // The feed is valid again here, so the missing clock is the only reason left for start() to
    // throw.
    env.feedURL = QUrl(QStringLiteral("https://example.com/appcast.xml"));
    env.clock = nullptr;
    EXPECT_THROW(AppcastUpdater(env).start(), upd::UpdaterError);

    make();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Turned off before start(), since with no check on record a scheduled one is due at once and
    // would mix with the checks that the test asks for. Most tests below do the same.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    EXPECT_TRUE(updater->started());
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(AppcastUpdaterTest, QuietCheckFindsTheNewestRelease) {
    // 1.10 is the highest because 10 is more than 2, although it comes last and 1.2.0 is the one
    // with a display version of its own.
    serveFeed(itemOf("0.9") + itemOf("1.2.0", "<q:shortVersionString>1.2</q:shortVersionString>") +
              itemOf("1.10"));
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    updater->checkForUpdateInformation();
    // The session begins within the call, before any reply can arrive, and this is what turns the
    // second request away.
    EXPECT_TRUE(updater->sessionInProgress());
    EXPECT_FALSE(updater->canCheckForUpdates());
    // A second request while one runs does nothing.
    updater->checkForUpdateInformation();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(events, (QStringList{"busy", "found 1.10", "idle"}));
    EXPECT_EQ(feedRequests(), 1);
    // A quiet check reports its find by signal only and opens no window.
    EXPECT_EQ(updater->window(), nullptr);
    // The virtual clock has not moved since the check began, so the times can be compared exactly.
    EXPECT_EQ(updater->lastCheckTime(), clock.now());
    EXPECT_FALSE(server.requests()[0].headers.contains("cookie"));
}

TEST_F(AppcastUpdaterTest, QuietCheckOutcomes) {
    // Only this path gives "none": the feed was read and held nothing newer. The failures below
    // leave just "busy" and "idle", so a listener cannot take a failed check for being up to date.
    server.on("/none.xml", {200, feedOf(itemOf("1.0.0") + itemOf("0.5"))});
    server.on("/malformed.xml", {200, "<rss><channel><item>"});
    server.on("/missing.xml", {404, ""});
    server.on("/moved.xml", {301, "", {{"Location", "https://127.0.0.1:1/appcast.xml"}}});
    server.on("/silent.xml", {200, "", {}, 0, true});
    struct Case {
        const char* path;
        QStringList events;
        // Rows that name no limit get the ample one; the silent server gets 300 ms, so that its
        // check ends by running out of time.
        std::chrono::milliseconds limit = ampleLimit;
    };
    const Case cases[] = {
        {"/none.xml", {"busy", "none", "idle"}},  {"/malformed.xml", {"busy", "idle"}},
        {"/missing.xml", {"busy", "idle"}},       {"/moved.xml", {"busy", "idle"}},
        {"/silent.xml", {"busy", "idle"}, 300ms},
    };
    for (const Case& c : cases) {
        events.clear();
        make(QString::fromUtf8(c.path), c.limit);
        updater->setAutomaticallyChecksForUpdates(false);
        updater->start();
        updater->checkForUpdateInformation();
        ASSERT_TRUE(waitIdle()) << c.path;
        EXPECT_EQ(events, c.events) << c.path;
        // Every check that ended, failed or not, counts as a check.
        EXPECT_EQ(updater->lastCheckTime(), clock.now()) << c.path;
        // prefs is shared by all rounds and the virtual clock stands still, so a time left over
        // from this round would let the next one pass without having stored its own.
        prefs.remove(upd::Updater::lastCheckTimeKey);
    }
}

TEST_F(AppcastUpdaterTest, StoppedTransfersFailTheCheck) {
    // A feed of exactly the size cap is read. One byte more, a feed that never ends or one that comes slower
    // than the time limit is stopped mid-transfer, and the check fails without bringing the process down.
    const QByteArray feed = feedOf(itemOf("1.2"));
    const qsizetype cap = 4 * 1024 * 1024;
    // Pads the feed to exactly 4 MiB (4194304 bytes) with spaces after the closing tag. XML allows
    // white space there, so the document still parses and only its size is put to the test.
    const QByteArray exact = feed + QByteArray(cap - feed.size(), ' ');
    server.on("/exact.xml", {200, exact});
    server.on("/announced-over.xml", {200, exact + ' '});
    Response unannounced{200, exact + ' '};
    unannounced.endless = true;
    server.on("/unannounced-over.xml", unannounced);
    // Sends the valid head up to the first item and then blocks of 16384 spaces without end. 256
    // blocks make 4194304 bytes, so together with the head they pass the cap.
    Response endless{200, feed.left(feed.indexOf("<item>"))};
    endless.stream = QByteArray(16384, ' ');
    server.on("/endless.xml", endless);
    // A byte at a time keeps the transfer alive; only the limit on the whole exchange ends it.
    Response trickle{200, feed.left(feed.indexOf("<item>"))};
    // One byte every 20 ms makes about 15 bytes within the 300 ms limit, far below the cap, so
    // size cannot be what stops this one.
    trickle.stream = " ";
    trickle.streamEveryMs = 20;
    server.on("/trickle.xml", trickle);
    struct Case {
        const char* path;
        std::chrono::milliseconds limit;
        QStringList events;
    };
    // Only the cap can end the first four in time; the trickle ends at its limit.
    const Case cases[] = {
        {"/exact.xml", ampleLimit, {"busy", "found 1.2", "idle"}},
        {"/announced-over.xml", ampleLimit, {"busy", "idle"}},
        {"/unannounced-over.xml", ampleLimit, {"busy", "idle"}},
        {"/endless.xml", ampleLimit, {"busy", "idle"}},
        {"/trickle.xml", 300ms, {"busy", "idle"}},
    };
    for (const Case& c : cases) {
        events.clear();
        make(QString::fromUtf8(c.path), c.limit);
        updater->setAutomaticallyChecksForUpdates(false);
        updater->start();
        updater->checkForUpdateInformation();
        ASSERT_TRUE(waitIdle()) << c.path;
        EXPECT_EQ(events, c.events) << c.path;
        EXPECT_EQ(updater->lastCheckTime(), clock.now()) << c.path;
        prefs.remove(upd::Updater::lastCheckTimeKey);
    }
}

TEST_F(AppcastUpdaterTest, UserCheckShowsTheReleaseAndOpensItsPage) {
    serveFeed(itemOf("1.2",
                     "<description><![CDATA[<p>Faster</p><p><a href=\"file:///etc\">x</a> &lt;b&gt;</p>]]>"
                     "</description><link>https://example.com/quillary/1.2</link>"));
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    updater->checkForUpdates();
    UpdateWindow* window = updater->window();
    ASSERT_NE(window, nullptr);
    // The window is there as soon as the call returns, before the feed has been read.
    EXPECT_EQ(window->state(), UpdateWindow::State::checking);
    ASSERT_TRUE(waitChecked(window));
    EXPECT_EQ(window->state(), UpdateWindow::State::found);
    // A QLabel left to detect the format by itself could render the feed's text as rich text;
    // plain text shows it as characters.
    EXPECT_EQ(window->notesText()->textFormat(), Qt::PlainText);
    // The tags are gone, the two paragraphs became two lines, the link left only its text x
    // without its target, and the escaped b is still escaped.
    EXPECT_EQ(window->notesText()->text(), QStringLiteral("Faster\nx &lt;b&gt;"));
    EXPECT_EQ(window->detailText()->text(), QStringLiteral("Quillary 1.2 (현재 1.0.0)"));
    // The window keeps the session open.
    EXPECT_TRUE(updater->sessionInProgress());
    // No "idle" yet: the fetch is over, but the open window counts as part of the session.
    EXPECT_EQ(events, (QStringList{"busy", "found 1.2"}));

    // The click opens the item's own link, closes the window and ends the session. The updater
    // then has no window, so the local pointer is not used again.
    window->installButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/quillary/1.2"))});
    EXPECT_FALSE(updater->sessionInProgress());
    EXPECT_EQ(updater->window(), nullptr);
}

// The feed's version is outside text: a right-to-left override in it turns only itself around, not the
// rest of the line.
TEST_F(AppcastUpdaterTest, AVersionThatTurnsDirectionIsIsolated) {
    serveFeed(itemOf("1.2", "<q:shortVersionString>&#x202E;1.2 exe</q:shortVersionString>"));
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    updater->checkForUpdates();
    UpdateWindow* window = updater->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitChecked(window));
    ASSERT_EQ(window->state(), UpdateWindow::State::found);
    // U+2068 opens an isolate and U+2069 closes it, so the override ends before the bracket. The
    // plain version 1.2 in the test above is shown without these marks.
    EXPECT_EQ(window->detailText()->text(),
              QStringLiteral("Quillary \u2068\u202E1.2 exe\u2069 (현재 1.0.0)"));
    window->laterButton()->click();
}

TEST_F(AppcastUpdaterTest, UserCheckWithoutPageOpensTheReleasesList) {
    // The item's link is plain http, so it does not count as a page to open and the button falls
    // back to the releases page set in make().
    serveFeed(itemOf("1.2", "<link>http://example.com/plain</link>"));
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    updater->checkForUpdates();
    UpdateWindow* window = updater->window();
    ASSERT_TRUE(waitChecked(window));
    ASSERT_EQ(window->state(), UpdateWindow::State::found);
    window->installButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/releases"))});
}

TEST_F(AppcastUpdaterTest, UserCheckUpToDateFailedAndLater) {
    serveFeed(itemOf("1.0"));
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    // Not started: the window says the check failed, and closing it ends the session.
    updater->checkForUpdates();
    ASSERT_NE(updater->window(), nullptr);
    EXPECT_EQ(updater->window()->state(), UpdateWindow::State::failed);
    EXPECT_TRUE(updater->sessionInProgress());
    // In the failed state the same button only closes the window; the last line of the test
    // confirms that no page was opened.
    updater->window()->installButton()->click();
    EXPECT_FALSE(updater->sessionInProgress());
    // A check on an updater that was not started fails before anything is sent.
    EXPECT_EQ(feedRequests(), 0);

    // The failed attempt leaves no lasting mark: the same updater can be started afterwards and
    // checks normally.
    updater->start();
    updater->checkForUpdates();
    UpdateWindow* window = updater->window();
    ASSERT_TRUE(waitChecked(window));
    EXPECT_EQ(window->state(), UpdateWindow::State::upToDate);
    EXPECT_EQ(window->headline()->text(), UpdateWindow::upToDateText);
    // While the window is open a quiet check cannot start.
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Closing the window by its frame ends the session just as a button does.
    window->close();
    EXPECT_FALSE(updater->sessionInProgress());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AppcastUpdaterTest, ClosingTheWindowDuringTheFetchKeepsTheSessionUntilItEnds) {
    // The reply is held back for 300 ms, so the window is closed while the fetch still runs.
    server.on("/appcast.xml", {200, feedOf(itemOf("1.0")), {}, 300});
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    updater->checkForUpdates();
    updater->window()->close();
    // Closing the window does not abort the fetch. The session has to last until the reply is
    // handled, or another check could start beside it.
    EXPECT_TRUE(updater->sessionInProgress());
    ASSERT_TRUE(waitIdle());
    // The outcome is still announced although no window is left to show it.
    EXPECT_EQ(events, (QStringList{"busy", "none", "idle"}));
}

TEST_F(AppcastUpdaterTest, UserCheckDuringAQuietCheckShowsItsOutcome) {
    server.on("/appcast.xml", {200, feedOf(itemOf("1.2", "<description>Notes</description>")), {}, 300});
    make();
    updater->setAutomaticallyChecksForUpdates(false);
    updater->start();
    updater->checkForUpdateInformation();
    // The user asks while the quiet check still waits for the feed: the window follows that check.
    updater->checkForUpdates();
    UpdateWindow* window = updater->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->state(), UpdateWindow::State::checking);
    ASSERT_TRUE(waitChecked(window));
    EXPECT_EQ(window->state(), UpdateWindow::State::found);
    EXPECT_EQ(window->notesText()->text(), QStringLiteral("Notes"));
    // One request and a single "busy": the user's check joined the running one instead of starting
    // a second.
    EXPECT_EQ(feedRequests(), 1);
    EXPECT_EQ(events, (QStringList{"busy", "found 1.2"}));
    // The fetch is over by now, so only the window still holds the session and closing it ends the
    // session at once.
    window->laterButton()->click();
    EXPECT_FALSE(updater->sessionInProgress());
}

TEST(AppcastSchedule, NextCheckDelay) {
    // A fixed moment, as the delay is worked out from the arguments alone and needs neither a
    // clock nor an updater.
    const QDateTime now(QDate(2024, 5, 2), QTime(12, 0), Qt::UTC);
    const auto day = std::chrono::seconds(86400);
    struct Case {
        std::optional<QDateTime> last;
        bool automatic;
        std::optional<std::chrono::milliseconds> delay;
    };
    // The delay is the interval less the time since the last check: one hour ago leaves 24 - 1 =
    // 23 hours. Exactly a day or longer gives zero, not a negative value, and with automatic
    // checks off there is no delay at all, whatever the last check was.
    const Case cases[] = {
        {std::nullopt, true, 0ms},
        {std::nullopt, false, std::nullopt},
        {now.addSecs(-3600), false, std::nullopt},
        {now.addSecs(-3600), true, std::chrono::milliseconds(23h)},
        {now.addDays(-1), true, 0ms},
        {now.addDays(-30), true, 0ms},
        // A last check in the future (the clock went back) waits one interval at most.
        {now.addDays(3), true, std::chrono::milliseconds(24h)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppcastUpdater::nextCheckDelay(now, c.last, day, c.automatic), c.delay);
}

TEST_F(AppcastUpdaterTest, DailyScheduleOnVirtualTime) {
    serveFeed(itemOf("1.0"));
    make();
    // Checks begin synchronously when their timer fires.
    const auto checks = [&] { return events.count(QStringLiteral("busy")); };
    updater->setUpdateCheckInterval(std::chrono::seconds(86400));
    // Never checked: the first scheduled check is due at once.
    updater->start();
    // Lets the timer that is due now fire; virtual time does not advance for it.
    clock.settle();
    ASSERT_EQ(checks(), 1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(updater->lastCheckTime(), clock.now());
    EXPECT_EQ(updater->window(), nullptr); // nothing found: silent

    // Stops one minute short of the interval, and the two minutes after it reach 24:01. Together
    // they show that the second check comes neither early nor not at all.
    clock.runFor(23h + 59min);
    EXPECT_EQ(checks(), 1);
    clock.runFor(2min);
    EXPECT_EQ(checks(), 2);
    // The fetch has to end in real time before virtual time moves on, since an open session would
    // hold back the next check.
    ASSERT_TRUE(waitIdle());

    // Off: nothing more runs, however long.
    updater->setAutomaticallyChecksForUpdates(false);
    // Three intervals pass while checks are off, which leaves the next one overdue when they are
    // turned on again.
    clock.runFor(72h);
    EXPECT_EQ(checks(), 2);
    // On again after the interval passed: due at once.
    updater->setAutomaticallyChecksForUpdates(true);
    clock.settle();
    EXPECT_EQ(checks(), 3);
    ASSERT_TRUE(waitIdle());

    // A scheduled check that finds an update opens the window.
    serveFeed(itemOf("2.0"));
    // The third check took no virtual time, so 24 hours later the fourth is just due. Its window
    // appears only after the feed has come, hence the wait in real time.
    clock.runFor(24h);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->window() != nullptr; }, ampleWaitMs));
    ASSERT_TRUE(waitChecked(updater->window()));
    ASSERT_EQ(updater->window()->state(), UpdateWindow::State::found);
    EXPECT_TRUE(updater->sessionInProgress());
    // While the window is open the next due check waits; closing it re-arms the schedule.
    clock.runFor(48h);
    // The fourth is the check that opened the window; the two further intervals added none.
    EXPECT_EQ(checks(), 4);
    updater->window()->laterButton()->click();
    clock.settle();
    // 48 hours have passed since the fourth check, so the fifth is due at once when the window
    // closes, not a full day later.
    EXPECT_EQ(checks(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->window() != nullptr; }, ampleWaitMs));
    updater->window()->laterButton()->click();
}

TEST_F(AppcastUpdaterTest, RelaunchAsksTheDelegate) {
    // Answers as the test sets it and counts the questions. When it postpones, it keeps the
    // callback, which is then the only thing that lets the relaunch go on.
    struct Delegate : upd::UpdaterDelegate {
        bool postpone = false;
        std::function<void()> held;
        int asked = 0;
        bool shouldPostponeRelaunch(upd::Updater&, const FeedItem&, std::function<void()> resume) override {
            ++asked;
            if (postpone)
                held = std::move(resume);
            return postpone;
        }
    } delegate;
    make();
    int relaunched = 0;
    updater->relaunchToInstall(FeedItem{}, [&] { ++relaunched; });
    EXPECT_EQ(relaunched, 1); // no delegate: at once

    updater->setDelegate(&delegate);
    // The delegate is asked and declines to postpone, so the updater relaunches within the call
    // and the delegate does not touch the callback.
    updater->relaunchToInstall(FeedItem{}, [&] { ++relaunched; });
    EXPECT_EQ(relaunched, 2);
    delegate.postpone = true;
    updater->relaunchToInstall(FeedItem{}, [&] { ++relaunched; });
    // Still 2: a postponed relaunch does nothing by itself until the held callback is called.
    EXPECT_EQ(relaunched, 2);
    delegate.held();
    EXPECT_EQ(relaunched, 3);
    // The first relaunch came before the delegate was set, and calling the held callback does not
    // ask again, so three relaunches make two questions.
    EXPECT_EQ(delegate.asked, 2);
}
