/*
 * Checks the real clock's sleep by running a small coroutine to its end, which turns a
 * cancellation into false and a full sleep into true.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {
QCoro::Task<bool> sleepAndReport(Clock& clock, std::chrono::milliseconds d, CancelToken token) {
    try {
        co_await clock.sleep(d, token);
        co_return true;
    } catch (const Cancelled&) {
        co_return false;
    }
}
} // namespace

TEST(RealClockTest, SleepWaitsAtLeastItsDuration) {
    RealClock clock;
    const auto start = clock.elapsed();
    EXPECT_TRUE(QCoro::waitFor(sleepAndReport(clock, 30ms, {})));
    EXPECT_GE(clock.elapsed() - start, 30ms);
}

TEST(RealClockTest, CancellationWakesASleepEarly) {
    RealClock clock;
    CancelSource source;
    QTimer::singleShot(10ms, [&] { source.cancel(); });
    const auto start = clock.elapsed();
    EXPECT_FALSE(QCoro::waitFor(sleepAndReport(clock, 10s, source.token())));
    // Five seconds lies far from both the 10 ms cancel and the 10 s sleep, so a slow machine does
    // not fail the test.
    EXPECT_LT(clock.elapsed() - start, 5s);
}

TEST(RealClockTest, AlreadyCancelledTokenThrowsAtOnce) {
    RealClock clock;
    CancelSource source;
    source.cancel();
    EXPECT_FALSE(QCoro::waitFor(sleepAndReport(clock, 10s, source.token())));
}
