/*
 * Drives the permission object by hand: a bool plays the system's trust flag, a list records the
 * openings of the page, and a virtual clock runs the poll. Tests set the flag, call openSettings
 * or refresh, advance the clock, then read allowed, polling and the recorded openings. A change of
 * the flag is seen only once something checks it, a refresh or the next tick of the poll.
 */
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "kit/controls/QuillAccessibilityGuide.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The trust flag and the permission page, recorded; the poll runs on virtual time.
class AccessTest : public ::testing::Test {
protected:
    bool trusted = false;
    QList<bool> opened; // each opening of the page, with whether the prompt was asked for
    VirtualClock clock;
    // Must stay below the flag, the list and the clock: members are destroyed in reverse order, so
    // the object goes before what its callbacks and its poll use.
    std::unique_ptr<QuillAccessibilityAccess> access = make();

    std::unique_ptr<QuillAccessibilityAccess> make() {
        return std::make_unique<QuillAccessibilityAccess>(
            [this] { return trusted; }, [this](bool request) { opened.append(request); }, &clock);
    }
    // Counts the trust checks made from now on.
    int checksDuring(std::chrono::milliseconds span) {
        int checks = 0;
        auto counting = std::make_unique<QuillAccessibilityAccess>(
            [this, &checks] {
                ++checks;
                return trusted;
            },
            [](bool) {}, &clock);
        checks = 0;
        counting->openSettings();
        // Only the checks of the poll count; those made while constructing or opening are dropped.
        checks = 0;
        clock.runFor(span);
        return checks;
    }
};

TEST_F(AccessTest, OpeningWhileGrantedAsksNoPromptAndStartsNoPoll) {
    trusted = true;
    // The object was built while the flag was false; the refresh lets it learn of the grant.
    access->refresh();
    access->openSettings();
    EXPECT_EQ(opened, QList<bool>({false}));
    EXPECT_FALSE(access->didRequest());
    EXPECT_FALSE(access->polling());
}

TEST_F(AccessTest, ThePromptIsAskedOnceAndEachOpeningStartsAFreshPoll) {
    access->openSettings();
    EXPECT_EQ(opened, QList<bool>({true}));
    EXPECT_TRUE(access->didRequest());
    EXPECT_TRUE(access->polling());
    clock.runFor(100s);
    access->openSettings();
    EXPECT_EQ(opened, QList<bool>({true, false}));
    // The second poll counts 120 checks of its own: still checking 110 s after the second call, that is
    // 210 s after the first.
    clock.runFor(110s);
    EXPECT_TRUE(access->polling());
    // 110 s and 11 s make 121 s since the second opening, just past its 120th check at one per
    // second.
    clock.runFor(11s);
    EXPECT_FALSE(access->polling());
    EXPECT_FALSE(access->allowed());
}

TEST_F(AccessTest, APermissionGrantedMidwayIsSeenAtTheNextWholeSecond) {
    QSignalSpy changes(access.get(), &QuillAccessibilityAccess::changed);
    access->openSettings();
    // Checks fall on whole seconds, so the next one is the 31st: 30.4 s + 0.599 s = 30.999 s still
    // misses it, and 2 ms more pass it.
    clock.runFor(30s + 400ms);
    trusted = true;
    EXPECT_FALSE(access->allowed());
    clock.runFor(599ms);
    EXPECT_FALSE(access->allowed());
    clock.runFor(2ms);
    EXPECT_TRUE(access->allowed());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(access->polling());
}

TEST_F(AccessTest, ThePollGivesUpAfter120ChecksWithoutAWord) {
    EXPECT_EQ(checksDuring(300s), 120);
}

TEST_F(AccessTest, RefreshNotifiesOnlyOnAChangeAndNoticesAWithdrawal) {
    QSignalSpy changes(access.get(), &QuillAccessibilityAccess::changed);
    access->refresh();
    EXPECT_EQ(changes.count(), 0);
    trusted = true;
    access->refresh();
    access->refresh();
    EXPECT_EQ(changes.count(), 1);
    trusted = false;
    access->refresh();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(access->allowed());
}

TEST_F(AccessTest, AGoneObjectEndsItsPollAtTheNextCheck) {
    access->openSettings();
    access.reset();
    // The clock outlives the object, so the test passes by getting through both spans, with the
    // flag off and then on.
    clock.runFor(5s);
    trusted = true;
    clock.runFor(5s);
}

TEST_F(AccessTest, TheGuidesCheckAgainOnlyRefreshes) {
    QuillAccessibilityGuide guide([this] { access->openSettings(); }, [this] { access->refresh(); },
                                  QStringLiteral("이유"));
    auto* check = guide.findChild<QAbstractButton*>(QStringLiteral("permission-check-again"));
    auto* open = guide.findChild<QAbstractButton*>(QStringLiteral("permission-open-settings"));
    ASSERT_TRUE(check && open);
    EXPECT_EQ(check->text(), QuillAccessibilityGuide::checkAgain);
    EXPECT_EQ(open->text(), QuillAccessibilityGuide::openSettingsTitle);
    trusted = true;
    check->click();
    EXPECT_TRUE(access->allowed());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(access->polling());

    trusted = false;
    // Withdraws the grant, so that opening has a reason to prompt; the click on check-again has
    // not used up the one prompt.
    access->refresh();
    open->click();
    EXPECT_EQ(opened, QList<bool>({true}));
    EXPECT_TRUE(access->polling());
}

} // namespace
