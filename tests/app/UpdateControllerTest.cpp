/*
 * Checks how the update controller makes, starts and steers its updater, first with a fake that
 * records calls and then with the real appcast updater fed by a scripted server. The controller
 * gets a factory and calls it when an updater is first needed; the tests keep a plain pointer to
 * what the factory made, while the controller owns it. A relaunch goes from the updater to the
 * controller, which lets it run at once when idle or holds it while work goes on. Releases of a
 * held relaunch run on a later turn of the event loop, so tests must process events before they
 * count. The last two tests run on a virtual clock but exchange real requests with the server.
 */
#include "update/UpdateController.h"

#include "FakeUpdater.h"
#include "ScriptedServer.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "updater/AppcastUpdater.h"
#include "updater/ProductUpdateStatus.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The calls one start attempt makes on the updater, in this order. Tests append what should
// follow, and a second attempt shows as policy + policy.
const QStringList policy{"setDownloads 0", "setInterval 86400", "start"};

// Member order matters: the factory captures this fixture and uses the members above the
// controller, so they are built before it and destroyed after it. The spy comes last because it
// needs an existing controller.
struct UpdateControllerTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    // Borrowed from the controller and null until the factory has run, so a test must first make a
    // call that needs the updater.
    FakeUpdater* fake = nullptr;
    int made = 0;
    // Copied into the updater when it is made, so it has to be set before the first call that
    // needs one; later changes do not reach the existing updater.
    int failStarts = 0;
    UpdateController controller{[this] {
        auto updater = std::make_unique<FakeUpdater>(prefs);
        updater->failStarts = failStarts;
        fake = updater.get();
        ++made;
        return std::unique_ptr<upd::Updater>(std::move(updater));
    }};
    QSignalSpy automaticChanges{&controller, &UpdateController::automaticChecksChanged};

    // Asks the controller, through the updater, whether the relaunch may happen now.
    void askRelaunch(int& counter) {
        // The callback stands for the relaunch itself: the counter tells how often it was let
        // through. It is captured by reference and must outlive a held relaunch.
        fake->relaunchToInstall(upd::FeedItem{}, [&counter] { ++counter; });
    }
};

} // namespace

TEST_F(UpdateControllerTest, StartAppliesThePolicyOnce) {
    EXPECT_TRUE(controller.automaticChecks());
    EXPECT_EQ(made, 0); // nothing is made before it is needed
    // Both settings begin opposite to what start would leave unnoticed: the stored false must
    // replace the controller's initial true, and the stored true for automatic updating must be
    // turned off by "setDownloads 0".
    prefs.setValue(upd::Updater::automaticChecksKey, false);
    prefs.setValue(upd::Updater::automaticallyUpdateKey, true);
    controller.start();
    controller.start();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(fake->calls, policy);
    EXPECT_FALSE(prefs.value(upd::Updater::automaticallyUpdateKey).toBool());
    EXPECT_EQ(ProductUpdateStatus::shared().updater(), fake);
    // The setting is read back from the updater.
    EXPECT_FALSE(controller.automaticChecks());
    // The single change is from true to false; the second start announces nothing more.
    EXPECT_EQ(automaticChanges.count(), 1);
}

TEST_F(UpdateControllerTest, FailedStartIsSilentAndRetried) {
    // One failure, so the first start fails and the second succeeds on the same updater.
    failStarts = 1;
    prefs.setValue(upd::Updater::automaticChecksKey, false);
    controller.start();
    EXPECT_EQ(fake->calls, policy);
    // The previous value stays.
    EXPECT_TRUE(controller.automaticChecks());
    EXPECT_EQ(automaticChanges.count(), 0);

    controller.start();
    EXPECT_EQ(made, 1); // the same updater
    EXPECT_EQ(fake->calls, policy + policy);
    EXPECT_TRUE(fake->running);
    EXPECT_FALSE(controller.automaticChecks());
    // With the updater running, another start leaves the recorded calls as they were.
    controller.start();
    EXPECT_EQ(fake->calls, policy + policy);
}

TEST_F(UpdateControllerTest, SetAutomaticChecksStartsFirstAndShowsWhatTheUpdaterKept) {
    // No start comes first on purpose: the setter has to make the updater and apply the policy
    // before it passes the value on.
    controller.setAutomaticChecks(false);
    EXPECT_EQ(fake->calls, policy + QStringList{"setAutomatic 0"});
    EXPECT_FALSE(controller.automaticChecks());
    EXPECT_EQ(automaticChanges.count(), 1);
    controller.setAutomaticChecks(false);
    EXPECT_EQ(automaticChanges.count(), 1); // an equal value announces nothing

    // The updater now keeps its old value. The controller must report what it reads back, false,
    // and not the true it was asked for.
    fake->refusesAutomatic = true;
    controller.setAutomaticChecks(true);
    EXPECT_FALSE(controller.automaticChecks());
}

TEST_F(UpdateControllerTest, SetAutomaticChecksGoesOnAfterAFailedStart) {
    // More failures than this test makes attempts, so the updater cannot be running when the
    // setting reaches it.
    failStarts = 5;
    controller.setAutomaticChecks(false);
    EXPECT_EQ(fake->calls, policy + QStringList{"setAutomatic 0"});
    EXPECT_FALSE(controller.automaticChecks());
}

TEST_F(UpdateControllerTest, CheckNowStartsThenAsksForTheUsersCheck) {
    controller.checkNow();
    EXPECT_EQ(fake->calls, policy + QStringList{"checkForUpdates"});
    // Marks the updater as having no session in progress before the second request, which then
    // adds one call and no second policy.
    fake->setInProgress(false);
    controller.checkNow();
    EXPECT_EQ(fake->calls, policy + QStringList({"checkForUpdates", "checkForUpdates"}));
}

TEST_F(UpdateControllerTest, CheckNowAfterAFailedStart) {
    // The check still goes to the updater, which shows what it can.
    failStarts = 1;
    controller.checkNow();
    EXPECT_EQ(fake->calls, policy + QStringList{"checkForUpdates"});
}

TEST_F(UpdateControllerTest, IdleRelaunchIsNotPostponed) {
    controller.start();
    int relaunched = 0;
    askRelaunch(relaunched);
    // No events were processed in between, so an idle controller lets the relaunch go inside the
    // call itself.
    EXPECT_EQ(relaunched, 1);
    // Nothing is held any more, so becoming idle must not run the finished relaunch a second time.
    controller.setWorking(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 1);
}

TEST_F(UpdateControllerTest, BusyHoldsTheRelaunchUntilIdle) {
    controller.start();
    controller.setWorking(true);
    int relaunched = 0;
    askRelaunch(relaunched);
    EXPECT_EQ(relaunched, 0);
    // Saying busy twice neither releases nor drops what is held; the flag does not count nested
    // calls, as the single setWorking(false) below shows.
    controller.setWorking(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 0);

    controller.setWorking(false);
    // Never inside the caller: on the next turn of the event loop.
    EXPECT_EQ(relaunched, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 1);
    // A held relaunch is used up by its release, so another idle signal finds nothing to run.
    controller.setWorking(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 1);
}

TEST_F(UpdateControllerTest, NewerRelaunchReplacesTheHeldOne) {
    controller.start();
    controller.setWorking(true);
    int first = 0;
    int second = 0;
    askRelaunch(first);
    askRelaunch(second);
    // One relaunch is held at a time: the second question took the place of the first, so a single
    // release leaves first at 0 and second at 1.
    controller.setWorking(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(UpdateControllerTest, BusyAgainBeforeTheReleaseRunsHoldsItAgain) {
    controller.start();
    controller.setWorking(true);
    int relaunched = 0;
    askRelaunch(relaunched);
    // Idle for a moment only: a sheet opens in the same turn.
    controller.setWorking(false);
    // The release is already waiting for its turn when work begins again. It has to look at the
    // state when it runs, not when it was scheduled, and the relaunch must stay held for the next
    // idle moment.
    controller.setWorking(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 0);
    controller.setWorking(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 1);
}

TEST_F(UpdateControllerTest, ReleaseWaitingForItsTurnYieldsToANewerRelaunch) {
    controller.start();
    controller.setWorking(true);
    int first = 0;
    int second = 0;
    askRelaunch(first);
    // Schedules the release of first, but no events are processed yet, so the next question
    // arrives before it can run.
    controller.setWorking(false);
    // A newer question while idle goes ahead at once; the older one waiting for its turn is dropped.
    askRelaunch(second);
    EXPECT_EQ(second, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 0);

    // And a newer one held while busy again replaces it too.
    int third = 0;
    int fourth = 0;
    // Here the release of third is scheduled, work resumes, and fourth replaces third while held.
    // The first round of events must release nothing; after the final idle signal only fourth
    // runs.
    controller.setWorking(true);
    askRelaunch(third);
    controller.setWorking(false);
    controller.setWorking(true);
    askRelaunch(fourth);
    QCoreApplication::processEvents();
    controller.setWorking(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(third, 0);
    EXPECT_EQ(fourth, 1);
}

TEST_F(UpdateControllerTest, ReleasedRelaunchMayReenterTheController) {
    controller.start();
    controller.setWorking(true);
    int relaunched = 0;
    // The relaunch calls back into the controller while being released. If it were still held at
    // that point, the inner setWorking(false) could schedule it again, and the second round of
    // events below would raise the count to 2.
    fake->relaunchToInstall(upd::FeedItem{}, [&] {
        ++relaunched;
        controller.setWorking(false);
    });
    controller.setWorking(false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunched, 1);
}

TEST(UpdateControllerSchedule, DailyChecksOnVirtualTime) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // The clock, the server and the preferences are declared before the controller because its
    // updater keeps their addresses; they are destroyed after it.
    VirtualClock clock;
    testserver::ScriptedServer server;
    // A channel without items offers no release, so each check can end without anything to
    // install.
    server.on("/appcast.xml", {200, "<rss><channel></channel></rss>"});
    upd::AppcastUpdater* updater = nullptr;
    UpdateController controller([&] {
        upd::AppcastUpdater::Environment env;
        env.defaults = &prefs;
        env.clock = &clock;
        env.feedURL = server.url(QStringLiteral("/appcast.xml"));
        env.currentVersion = QStringLiteral("1.0");
        env.timeout = testserver::ampleLimit;
        auto out = std::make_unique<upd::AppcastUpdater>(std::move(env));
        updater = out.get();
        return std::unique_ptr<upd::Updater>(std::move(out));
    });
    int checks = 0;
    controller.start();
    // Connected after start, since the updater is null until then. No check is lost, because the
    // first one begins when the clock settles. The signal adds 1 when a session begins and 0 when
    // it ends, so checks counts beginnings.
    QObject::connect(updater, &upd::Updater::sessionInProgressChanged, [&](bool on) { checks += on; });
    EXPECT_EQ(updater->updateCheckInterval(), std::chrono::seconds(86400));
    clock.settle();
    EXPECT_EQ(checks, 1);
    // The answer comes over a real connection, so this waits in real time while the virtual clock
    // stands still.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater->sessionInProgress(); }, testserver::ampleWaitMs));
    // 23 hours are short of the 86400 second interval and the count stays 1; one more hour
    // completes the 24 and brings the second check.
    clock.runFor(23h);
    EXPECT_EQ(checks, 1);
    clock.runFor(1h);
    EXPECT_EQ(checks, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater->sessionInProgress(); }, testserver::ampleWaitMs));

    controller.setAutomaticChecks(false);
    EXPECT_FALSE(controller.automaticChecks());
    // Three whole intervals pass, which would have brought three more checks had the setting
    // stayed on.
    clock.runFor(72h);
    EXPECT_EQ(checks, 2);
}

TEST(UpdateControllerWindow, CheckNowShowsTheReleaseAndTheSharedStatusLearnsIt) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // Automatic checks are off, so the session seen here comes from checkNow alone.
    prefs.setValue(upd::Updater::automaticChecksKey, false);
    VirtualClock clock;
    testserver::ScriptedServer server;
    server.on("/appcast.xml",
              {200, "<rss xmlns:q=\"https://quillary.invalid/xml-namespaces/appcast\"><channel><item>"
                    "<q:version>2.0</q:version><description>Plain notes</description>"
                    "<link>https://example.com/quillary/2.0</link></item></channel></rss>"});
    upd::AppcastUpdater* updater = nullptr;
    QList<QUrl> opened;
    UpdateController controller([&] {
        upd::AppcastUpdater::Environment env;
        env.defaults = &prefs;
        env.clock = &clock;
        env.feedURL = server.url(QStringLiteral("/appcast.xml"));
        env.currentVersion = QStringLiteral("1.0");
        // Records the address instead of opening a browser, and returns true to report success.
        env.open = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        env.timeout = testserver::ampleLimit;
        auto out = std::make_unique<upd::AppcastUpdater>(std::move(env));
        updater = out.get();
        return std::unique_ptr<upd::Updater>(std::move(out));
    });
    controller.checkNow();
    ASSERT_TRUE(updater && updater->window());
    // The wait also ends if the window disappears; the two assertions after it tell that case from
    // a finished check that found no release.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !updater->window() || updater->window()->state() != upd::UpdateWindow::State::checking;
        },
        testserver::ampleWaitMs));
    ASSERT_TRUE(updater->window());
    ASSERT_EQ(updater->window()->state(), upd::UpdateWindow::State::found);
    const auto release = ProductUpdateStatus::shared().release();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("2.0"));
    EXPECT_EQ(release->notes, QStringLiteral("Plain notes"));
    EXPECT_EQ(release->url, QUrl(QStringLiteral("https://example.com/quillary/2.0")));
    // The shared status does not count the open window as a check once the release is known.
    EXPECT_FALSE(ProductUpdateStatus::shared().isChecking());
    // The feed item carries a link and no download, so the install button opens the release page,
    // and the session ends with it.
    updater->window()->installButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/quillary/2.0"))});
    EXPECT_FALSE(updater->sessionInProgress());
}
