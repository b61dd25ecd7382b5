#include "platform/BackgroundJob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A job that is already done when its await is reached must still report on a later turn: callers set
// their "running" state after starting it and a test or a view waits for the result signal.
TEST(BackgroundJobTest, AResultNeverArrivesInsideTheCallThatStartedTheJob) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QObject context;
    for (int round = 0; round < 500; ++round) {
        bool returned = false;
        bool appliedBeforeReturn = false;
        int result = 0;
        runInBackground(
            &context, &pool, [round] { return round; },
            [&](int value) {
                appliedBeforeReturn = appliedBeforeReturn || !returned;
                result = value + 1;
            });
        returned = true;
        pool.waitForDone();
        for (int turn = 0; turn < 100 && result == 0; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(result, round + 1) << "round " << round;
        ASSERT_FALSE(appliedBeforeReturn) << "round " << round;
    }
}

TEST(BackgroundJobTest, AContextThatWentHearsNothing) {
    QThreadPool pool;
    auto context = std::make_unique<QObject>();
    bool applied = false;
    runInBackground(
        context.get(), &pool, [] { return 1; }, [&](int) { applied = true; });
    context.reset();
    pool.waitForDone();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(applied);
}

// The drawer's placing awaits its work this way and relies on both: the value, and a failure thrown again,
// each on the awaiting thread.
TEST(BackgroundJobTest, AJobOnAPoolGivesItsValueOrItsFailureToTheAwaitingThread) {
    QThreadPool pool;
    std::optional<int> value;
    QThread* resumedOn = nullptr;
    QString failure;
    const auto awaiting = [&]() -> QCoro::Task<void> {
        value = co_await onPool(&pool, [] { return 7; });
        resumedOn = QThread::currentThread();
        try {
            co_await onPool(&pool, []() -> int { throw std::runtime_error("placing failed"); });
        } catch (const std::runtime_error& e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    QCoro::Task<void> running = awaiting();
    const QDeadlineTimer deadline(5000);
    while (failure.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    EXPECT_EQ(value, 7);
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_EQ(failure, QStringLiteral("placing failed"));
    pool.waitForDone();
}

} // namespace
