#pragma once

#include "platform/Cancel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// Where time passes: the wall time, a monotonic time, sleeps and timers. The automation, the simulated
// messenger and the updater take a Clock, so tests can run them on virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // The wall time (UTC).
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary origin.
    virtual std::chrono::nanoseconds elapsed() const = 0;
    // Sleeps on the monotonic clock; wakes early and throws Cancelled when `token` fires.
    // A default token ignores cancellation.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token = {}) = 0;
    // Calls `fn` on `context`'s thread after `duration`, unless `context` is gone by then.
    virtual void singleShot(std::chrono::milliseconds duration, QObject* context, std::function<void()> fn) = 0;
};

class RealClock : public Clock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds elapsed() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token = {}) override;
    void singleShot(std::chrono::milliseconds duration, QObject* context, std::function<void()> fn) override;
};

namespace clockdetail {
// Emits `fired` once, from a timer or from a cancellation; a coroutine awaits it.
class Waker : public QObject {
    Q_OBJECT
public:
    void fire();
signals:
    void fired();

private:
    bool done = false;
};
} // namespace clockdetail
