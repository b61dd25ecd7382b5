#include "platform/BackgroundJob.h"

#include <QCoreApplication>
#include <QObject>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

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

} // namespace
