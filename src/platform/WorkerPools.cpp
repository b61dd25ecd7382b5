/*
 * Hands out three thread pools, two of them built on first use and never deleted, and waits for
 * them against one shared deadline.
 */
#include "platform/WorkerPools.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace workerPools {

QThreadPool* userInitiated() {
    return QThreadPool::globalInstance();
}

QThreadPool* utility() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

QThreadPool* documents() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

bool waitForDone(QDeadlineTimer deadline) {
    // Asked anew before each wait, so time spent on one pool is taken off the next; -1 waits
    // without limit.
    const auto remaining = [&deadline] {
        return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()));
    };
    const bool user = userInitiated()->waitForDone(remaining());
    const bool pages = documents()->waitForDone(remaining());
    // The wait comes first in the expression, so a timeout of an earlier pool does not skip it.
    return utility()->waitForDone(remaining()) && user && pages;
}

} // namespace workerPools
