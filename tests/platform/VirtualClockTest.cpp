/*
 * Checks a clock whose time moves only under the test's control, so that coroutines and timers
 * with long waits finish at once. Small coroutines sleep on the clock, and run() drives them to
 * their result while jumping from one deadline to the next. Other tests arm timers and move time
 * by hand. The elapsed time is compared exactly, which shows where the clock stopped as well as
 * what ran.
 */
#include "platform/Clock.h"

#include <QObject>
#include <QTimer>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

using namespace std::chrono_literals;

namespace {
// The clock is held by reference and must outlive the task; the token is copied into the
// coroutine.
QCoro::Task<int> sleepThenReturn(Clock& clock, std::chrono::milliseconds d, CancelToken token, int value) {
    co_await clock.sleep(d, token);
    co_return value;
}

QCoro::Task<int> workerThenSleep(Clock& clock) {
    const int v = co_await QtConcurrent::run([] { return 41; });
    co_await clock.sleep(2s);
    co_return v + 1;
}

QCoro::Task<void> waitForever(Clock& clock) {
    CancelSource never;
    co_await clock.sleep(1h, never.token());
    // A signal that never comes is not a timer: nothing is left to wait for.
    QTimer idle;
    // The timer is not started, so its signal cannot arrive.
    co_await qCoro(&idle, &QTimer::timeout);
}
} // namespace

TEST(VirtualClockTest, LongSleepsTakeNoWallTimeAndMoveBothClocks) {
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    VirtualClock clock(start);
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(clock.run(sleepThenReturn(clock, 180s, {}, 7)), 7);
    EXPECT_LT(wall.elapsed(), 2000);
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(180s));
    EXPECT_EQ(clock.now(), start.addSecs(180));
}

TEST(VirtualClockTest, TimersFireInDeadlineOrderThenInOrderOfArming) {
    VirtualClock clock;
    QObject context;
    // Expected run: "a" and "b" at 100 ms in the order they were armed, then "b2", due at once,
    // before time moves on. "c" was armed first but is due at 300 ms, so it waits for the second
    // runFor, which reaches 350 ms.
    QStringList fired;
    clock.singleShot(300ms, &context, [&] { fired << "c"; });
    clock.singleShot(100ms, &context, [&] { fired << "a"; });
    clock.singleShot(100ms, &context, [&] {
        fired << "b";
        clock.singleShot(0ms, &context, [&] { fired << "b2"; });
    });
    clock.runFor(250ms);
    EXPECT_EQ(fired, (QStringList{"a", "b", "b2"}));
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(250ms));
    clock.runFor(100ms);
    EXPECT_EQ(fired.size(), 4);
}

TEST(VirtualClockTest, TimerOfAGoneContextIsDropped) {
    VirtualClock clock;
    bool ran = false;
    {
        // The context dies at the end of this block, before the 10 ms are up.
        QObject context;
        clock.singleShot(10ms, &context, [&] { ran = true; });
    }
    clock.runFor(1s);
    EXPECT_FALSE(ran);
}

TEST(VirtualClockTest, CancellationWakesASleepWithoutAdvancingToItsDeadline) {
    VirtualClock clock;
    CancelSource source;
    QObject context;
    // The cancellation is itself a timer, so the clock stops at 5 s and does not go on to 120 s.
    clock.singleShot(5s, &context, [&] { source.cancel(); });
    EXPECT_THROW(clock.run(sleepThenReturn(clock, 120s, source.token(), 1)), Cancelled);
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(5s));
}

TEST(VirtualClockTest, AlreadyCancelledTokenThrowsAtOnce) {
    VirtualClock clock;
    CancelSource source;
    source.cancel();
    EXPECT_THROW(clock.run(sleepThenReturn(clock, 1s, source.token(), 1)), Cancelled);
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(0));
}

TEST(VirtualClockTest, WaitsForWorkersBeforeJumping) {
    VirtualClock clock;
    EXPECT_EQ(clock.run(workerThenSleep(clock)), 42);
    // The worker uses real time only, so exactly the 2 s of the sleep are counted.
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(2s));
}

TEST(VirtualClockTest, ATaskThatCanNeverEndIsReported) {
    VirtualClock clock;
    EXPECT_THROW(clock.run(waitForever(clock)), std::runtime_error);
    // The one-hour sleep still completes; the error comes only once nothing is left to wait for.
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(1h));
}

TEST(VirtualClockTest, AdvanceMovesTimeAndDueTimersRunAtTheNextStep) {
    VirtualClock clock;
    QObject context;
    int runs = 0;
    clock.singleShot(50ms, &context, [&] { ++runs; });
    // This passes the 50 ms deadline without running the callback; settle() then runs it and
    // leaves the time at 60 ms.
    clock.advance(60ms);
    EXPECT_EQ(runs, 0);
    clock.settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clock.elapsed(), std::chrono::nanoseconds(60ms));
}
