// Data races on purpose; the tests around this program fail when the thread check does not report them.
//
// "pool": a task on a worker pool and a timer of the main thread's event loop both count on a plain int, with
// nothing ordering the two. Both stacks run through the system libraries (Qt's pool, the event loop).
//
// "jobs": the same through our own background jobs: a job counts and then goes on working; the main thread
// awaits another job, which ends first, and counts. The hand-overs that the jobs show to the check order
// each job's start and its result only, not its work against the main thread's.
#include "platform/BackgroundJob.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <cstring>

namespace {

int counted = 0;

__attribute__((noinline)) void countOnThePool() {
    ++counted;
}

__attribute__((noinline)) void countInAJob() {
    ++counted;
}

__attribute__((noinline)) void countOnTheMainThread() {
    ++counted;
}

int plantOnThePool() {
    QFuture<void> task = QtConcurrent::run(workerPools::userInitiated(), [] { countOnThePool(); });
    // Later than the task, yet not after it for anything the check can see.
    QTimer::singleShot(100, [&task] {
        countOnTheMainThread();
        task.waitForFinished();
        std::printf("counted %d\n", counted);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

QCoro::Task<void> twoJobs(QThreadPool* pool) {
    QCoro::Task<int> counting = onPool(pool, [] {
        countInAJob();
        QThread::msleep(400);
        return 0;
    });
    QCoro::Task<int> shorter = onPool(pool, [] {
        QThread::msleep(100);
        return 0;
    });
    co_await shorter;
    countOnTheMainThread();
    co_await counting;
    std::printf("counted %d\n", counted);
    QCoreApplication::quit();
}

int plantInJobs() {
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QTimer::singleShot(0, [&pool] { twoJobs(&pool); });
    const int status = QCoreApplication::exec();
    pool.waitForDone();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "jobs") == 0)
        return plantInJobs();
    return plantOnThePool();
}
