// A data race on purpose: a task on a worker pool and a timer of the main thread's event loop both count on
// a plain int, with nothing ordering the two. Both stacks run through the system libraries (Qt's pool, the
// event loop); the thread check must still report the race. The test around this program fails when it
// does not.
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>

namespace {

int counted = 0;

__attribute__((noinline)) void countOnThePool() {
    ++counted;
}

__attribute__((noinline)) void countOnTheMainThread() {
    ++counted;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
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
