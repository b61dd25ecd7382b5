/*
 * Drives ProductUpdateStatus with a fake updater and checks what it reports when a check finds
 * something, finds nothing, fails, is refused or loses its updater. After startObserving, a test
 * begins a check through the status or the updater, ends it with a finish call or emits
 * didFindValidUpdate itself, and reads the state. If the found item has no usable description, its
 * notes page is fetched from the scripted server in the background, so such tests wait with
 * notesSettled before reading the notes. The last two tests cover UpdatePolicy, which configures
 * an updater, starts it and only then connects the status.
 */
#include "updater/ProductUpdateStatus.h"

#include "FakeUpdater.h"
#include "ScriptedServer.h"
#include "platform/Preferences.h"
#include "updater/UpdatePolicy.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testserver::Response;
using testserver::ScriptedServer;

namespace {

// Uses one string for both versions and leaves fullReleaseNotesURL unset; a test that needs that
// link sets it on the result.
upd::FeedItem item(const QString& version, std::optional<QString> description = std::nullopt,
                   std::optional<QUrl> notes = std::nullopt, std::optional<QUrl> info = std::nullopt) {
    upd::FeedItem out;
    out.versionString = version;
    out.displayVersionString = version;
    out.itemDescription = std::move(description);
    out.releaseNotesURL = std::move(notes);
    out.infoURL = std::move(info);
    return out;
}

// The order of the members matters. The preferences need the directory, the updater needs the
// preferences and the status needs the server's authority; destruction runs backwards, so the
// status goes before the updater and the server.
struct UpdateStatusTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    FakeUpdater updater{prefs};
    ScriptedServer server;
    ProductUpdateStatus status{{{server.authority()}, testserver::ampleLimit}};

    void startObserving() {
        updater.running = true;
        status.observe(updater);
    }
    // Waits until no release-notes page is being fetched any more.
    bool notesSettled() {
        // Returns at once if nothing is loading, and otherwise runs the event loop so that the
        // reply can arrive. False means the time ran out, so callers assert it before they read
        // the notes.
        return QTest::qWaitFor([&] { return !status.loadingNotes(); }, testserver::ampleWaitMs);
    }
};

} // namespace

TEST_F(UpdateStatusTest, BeforeAnyCheck) {
    EXPECT_EQ(status.title(), QStringLiteral("새 버전 확인"));
    EXPECT_EQ(status.symbol(), QStringLiteral("arrow.down.circle"));
    EXPECT_TRUE(status.needsInitialCheck());
    EXPECT_FALSE(status.isChecking());
    EXPECT_FALSE(status.hasError());
    EXPECT_FALSE(status.release());
    // No updater: a quiet check does nothing.
    status.check();
    EXPECT_FALSE(status.isChecking());
}

TEST_F(UpdateStatusTest, QuietCheckFindsAnUpdate) {
    startObserving();
    status.check();
    // The whole list is compared, so the quiet check must make this one call and nothing that
    // would open the updater's own window.
    EXPECT_EQ(updater.calls, QStringList{"checkInformation"});
    EXPECT_TRUE(status.isChecking());
    EXPECT_FALSE(status.needsInitialCheck());

    // Taken before the result arrives, as a lower bound for lastChecked.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    updater.finishFound(item(QStringLiteral("1.3"), QStringLiteral("<p>Faster</p><p>Safer</p>"),
                             QUrl(QStringLiteral("https://example.com/updates/1.3.html"))));
    // ASSERT, because the next line dereferences the release.
    ASSERT_TRUE(status.release());
    EXPECT_EQ(*status.release(),
              (ProductUpdateStatus::Release{QStringLiteral("1.3"), QStringLiteral("Faster\nSafer"),
                                            QUrl(QStringLiteral("https://example.com/updates/1.3.html"))}));
    EXPECT_FALSE(status.isChecking());
    EXPECT_FALSE(status.hasError());
    ASSERT_TRUE(status.lastChecked());
    EXPECT_GE(*status.lastChecked(), before);
    EXPECT_EQ(status.title(), QStringLiteral("설치 가능한 새 버전이 없어요"));
    // Notes came with the feed: nothing is fetched.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateStatusTest, PlainTextDescriptionIsKept) {
    startObserving();
    status.check();
    // Text without tags goes through the same clean-up: the outer blanks go, while the inner line
    // end and the bare "&" stay.
    updater.finishFound(item(QStringLiteral("1.3"), QStringLiteral("  - One\n- Two & more  ")));
    EXPECT_EQ(status.release()->notes, QStringLiteral("- One\n- Two & more"));
    EXPECT_EQ(status.release()->url, std::nullopt);
}

TEST_F(UpdateStatusTest, NothingFoundClearsAnEarlierRelease) {
    startObserving();
    status.check();
    updater.finishFound(item(QStringLiteral("1.3"), QStringLiteral("notes")));
    // The second check starts with release 1.3 still held, so its empty result has something to
    // clear.
    status.check();
    updater.finishNone();
    EXPECT_FALSE(status.release());
    EXPECT_EQ(status.title(), QStringLiteral("설치 가능한 새 버전이 없어요"));
    EXPECT_EQ(status.symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(status.isChecking());
}

TEST_F(UpdateStatusTest, FailedQuietCheckKeepsTheRelease) {
    startObserving();
    status.check();
    updater.finishFound(item(QStringLiteral("1.3"), QStringLiteral("notes")));
    status.check();
    EXPECT_FALSE(status.hasError());
    // A failure says nothing about whether 1.3 still exists, so the release stays while the title
    // and symbol change to the error.
    updater.finishFailed();
    EXPECT_TRUE(status.hasError());
    EXPECT_EQ(status.release()->version, QStringLiteral("1.3"));
    EXPECT_EQ(status.title(), QStringLiteral("업데이트를 확인하지 못했어요"));
    EXPECT_EQ(status.symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    // The next quiet check clears the error when it starts.
    status.check();
    EXPECT_FALSE(status.hasError());
}

TEST_F(UpdateStatusTest, RefusedChecksChangeNothing) {
    startObserving();
    QSignalSpy changes(&status, &ProductUpdateStatus::changed);
    updater.setInProgress(true);
    // Cleared after the flag is set, so that signals caused by the flag itself don't count against
    // check().
    changes.clear();
    updater.calls.clear();
    status.check();
    updater.setInProgress(false);
    updater.unable = true;
    // The signal count starts again here and covers the check that follows, while the list of
    // calls runs on and covers both refused checks.
    changes.clear();
    status.check();
    EXPECT_TRUE(updater.calls.isEmpty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(status.isChecking());
}

TEST_F(UpdateStatusTest, FrameworkCheckFollowsTheSessionFlag) {
    startObserving();
    updater.checkForUpdates();
    EXPECT_TRUE(status.isChecking());
    // A release found by the updater's own check no longer counts as checking, though its window stays.
    emit updater.didFindValidUpdate(item(QStringLiteral("2.0"), QStringLiteral("n")));
    EXPECT_TRUE(updater.sessionInProgress());
    // Checking is therefore not simply the session flag: the flag alone turns it on, but a found
    // release turns it off while the session is still open.
    EXPECT_FALSE(status.isChecking());
    updater.setInProgress(false);
    // The end of the updater's own session is no error. A check begun through status.check()
    // differs: if it is cut off without a result, it counts as failed.
    EXPECT_FALSE(status.hasError());

    // A failing check of the updater's own leaves the status as it was.
    const auto checked = status.lastChecked();
    updater.checkForUpdates();
    updater.finishFailed();
    EXPECT_FALSE(status.hasError());
    EXPECT_EQ(status.lastChecked(), checked);
}

TEST_F(UpdateStatusTest, ObservingANewUpdaterEndsAMarkedCheck) {
    startObserving();
    status.check();
    FakeUpdater second(prefs);
    second.running = true;
    status.observe(second);
    // The first updater's answer can no longer arrive, so the pending check ends as an error;
    // otherwise isChecking() would stay true for good.
    EXPECT_TRUE(status.hasError());
    EXPECT_FALSE(status.isChecking());
    EXPECT_EQ(status.updater(), &second);
    // The first updater is no longer heard.
    emit updater.didFindValidUpdate(item(QStringLiteral("9.0"), QStringLiteral("n")));
    EXPECT_FALSE(status.release());
}

TEST_F(UpdateStatusTest, ReleasePageIsTheFirstHttpsLink) {
    startObserving();
    const QUrl httpNotes(QStringLiteral("http://example.com/updates/1.html"));
    const QUrl httpsNotes(QStringLiteral("https://example.com/updates/1.html"));
    const QUrl httpsFull(QStringLiteral("https://example.com/updates/full.html"));
    const QUrl httpsInfo(QStringLiteral("https://example.com/release"));
    struct Case {
        std::optional<QUrl> notes, full, info;
        std::optional<QUrl> expected;
    };
    // The links are tried in the order notes, full notes, info, and those that aren't https are
    // passed over. With http notes and an https full page, the full page wins; with http notes
    // alone there is no link at all. QUrl lower-cases the scheme, so "HTTPS" passes as well.
    const Case cases[] = {
        {httpsNotes, httpsFull, httpsInfo, httpsNotes},
        {httpNotes, httpsFull, httpsInfo, httpsFull},
        {httpNotes, std::nullopt, httpsInfo, httpsInfo},
        {httpNotes, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {QUrl(QStringLiteral("HTTPS://example.com/updates/1.html")), std::nullopt, std::nullopt,
         QUrl(QStringLiteral("HTTPS://example.com/updates/1.html"))},
    };
    for (const Case& c : cases) {
        // The description has text in every case, which keeps the status from fetching the notes
        // link; the empty request log at the end relies on this.
        upd::FeedItem found = item(QStringLiteral("1.0"), QStringLiteral("text"), c.notes, c.info);
        found.fullReleaseNotesURL = c.full;
        emit updater.didFindValidUpdate(found);
        EXPECT_EQ(status.release()->url, c.expected);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateStatusTest, HostedNotesArriveLater) {
    server.on("/updates/1.4.html", {200, "<h1>Quillary 1.4</h1><p>New &amp; better</p>"});
    startObserving();
    status.check();
    updater.finishFound(
        item(QStringLiteral("1.4"), std::nullopt, server.url(QStringLiteral("/updates/1.4.html"))));
    // The release is shown at once with its version and link, and the notes are filled in later.
    // These two lines must run before the event loop does, or the page could already be there.
    EXPECT_EQ(status.release()->notes, std::nullopt);
    EXPECT_TRUE(status.loadingNotes());
    ASSERT_TRUE(notesSettled());
    EXPECT_EQ(status.release()->notes, QStringLiteral("Quillary 1.4\n\nNew & better"));
    EXPECT_EQ(status.release()->url, server.url(QStringLiteral("/updates/1.4.html")));
}

TEST_F(UpdateStatusTest, DescriptionWithoutTextFetchesThePage) {
    server.on("/updates/1.4.html", {200, "<p>From the page</p>"});
    startObserving();
    // The description is present but trims to nothing, so it counts as missing and the page is
    // used instead.
    emit updater.didFindValidUpdate(item(QStringLiteral("1.4"), QStringLiteral("<p> </p>"),
                                         server.url(QStringLiteral("/updates/1.4.html"))));
    ASSERT_TRUE(notesSettled());
    EXPECT_EQ(status.release()->notes, QStringLiteral("From the page"));
}

TEST_F(UpdateStatusTest, LateHostedNotesAreDropped) {
    // The reply is held back so that the newer release surely arrives while this page is still
    // loading.
    server.on("/updates/1.4.html", {200, "<p>Old notes</p>", {}, 400});
    startObserving();
    emit updater.didFindValidUpdate(
        item(QStringLiteral("1.4"), std::nullopt, server.url(QStringLiteral("/updates/1.4.html"))));
    // A newer release arrives while the page of the older one loads.
    emit updater.didFindValidUpdate(item(QStringLiteral("1.5"), QStringLiteral("Own notes")));
    ASSERT_TRUE(notesSettled());
    // Without this line the test would also pass if the older page had never been asked for; here
    // it was asked for and its text was dropped.
    EXPECT_TRUE(server.requested("/updates/1.4.html"));
    EXPECT_EQ(*status.release(), (ProductUpdateStatus::Release{QStringLiteral("1.5"),
                                                               QStringLiteral("Own notes"), std::nullopt}));

    // Same version, another page: dropped too.
    server.on("/updates/a.html", {200, "<p>A</p>", {}, 300});
    // Both items are version 1.6, so comparing versions isn't enough to spot the stale page; the
    // link has to match too. No page is scripted for b.html, so any notes on the release could
    // only have come from a.html.
    emit updater.didFindValidUpdate(
        item(QStringLiteral("1.6"), std::nullopt, server.url(QStringLiteral("/updates/a.html"))));
    emit updater.didFindValidUpdate(
        item(QStringLiteral("1.6"), std::nullopt, server.url(QStringLiteral("/updates/b.html"))));
    ASSERT_TRUE(notesSettled());
    EXPECT_TRUE(server.requested("/updates/a.html"));
    EXPECT_EQ(status.release()->notes, std::nullopt);
    EXPECT_EQ(status.release()->url, server.url(QStringLiteral("/updates/b.html")));
}

TEST_F(UpdateStatusTest, RefusedPageLeavesTheReleaseWithoutNotes) {
    // The hosted page answers with a redirect, which isn't followed. The release itself must
    // survive that, just without notes.
    server.on("/updates/1.4.html", {302, "", {{"Location", "https://example.com/"}}});
    startObserving();
    emit updater.didFindValidUpdate(
        item(QStringLiteral("1.4"), std::nullopt, server.url(QStringLiteral("/updates/1.4.html"))));
    ASSERT_TRUE(notesSettled());
    EXPECT_TRUE(server.requested("/updates/1.4.html"));
    EXPECT_EQ(status.release()->notes, std::nullopt);
    EXPECT_EQ(status.release()->version, QStringLiteral("1.4"));
}

TEST(UpdatePolicyTest, AppliesThePolicyThenStartsAndConnects) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // Switched on beforehand, so that the policy turning it off can be seen.
    prefs.setValue(upd::Updater::automaticallyUpdateKey, true);
    FakeUpdater updater(prefs);
    ProductUpdateStatus status;
    UpdatePolicy::start(updater, status);
    // The order is part of the check: downloads and the interval of 86400 seconds, one day, must
    // be set before the updater starts and could act on older settings.
    EXPECT_EQ(updater.calls, (QStringList{"setDownloads 0", "setInterval 86400", "start"}));
    EXPECT_EQ(prefs.value(upd::Updater::automaticallyUpdateKey).toBool(), false);
    EXPECT_EQ(status.updater(), &updater);
}

TEST(UpdatePolicyTest, FailedStartThrowsAndLeavesTheStatusUnconnected) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    FakeUpdater updater(prefs);
    updater.failStarts = 1;
    ProductUpdateStatus status;
    EXPECT_THROW(UpdatePolicy::start(updater, status), upd::UpdaterError);
    // The status is connected after a successful start, so the exception leaves it without an
    // updater, and its quiet checks do nothing.
    EXPECT_EQ(status.updater(), nullptr);
    // The settings made before the start stay; an install preference that was off is not written.
    EXPECT_FALSE(updater.downloads);
    EXPECT_EQ(updater.interval, std::chrono::seconds(86400));
    // Looks for the key itself, as reading the value would give false for a missing key as well as
    // for a stored false.
    EXPECT_FALSE(prefs.contains(upd::Updater::automaticallyUpdateKey));
}
