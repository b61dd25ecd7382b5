#include "platform/WorkerPools.h"

#include <QThread>
#include <QThreadPool>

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

} // namespace workerPools
