#pragma once

#include "platform/Cancel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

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
    virtual void singleShot(std::chrono::milliseconds duration, QObject* context,
                            std::function<void()> fn) = 0;
};

class RealClock : public Clock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds elapsed() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token = {}) override;
    void singleShot(std::chrono::milliseconds duration, QObject* context, std::function<void()> fn) override;
};

// Virtual time for tests: timers and sleeps wait in a queue of deadlines, and the driver jumps to the next
// deadline whenever the event loop and the watched worker pools have nothing left to do. Waits of minutes
// then take milliseconds, and every run is deterministic. Drive it from the thread it was made on.
class VirtualClock : public Clock {
public:
    // Starts at `start` (UTC); the monotonic time starts at 0.
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));

    QDateTime now() const override;
    std::chrono::nanoseconds elapsed() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token = {}) override;
    void singleShot(std::chrono::milliseconds duration, QObject* context, std::function<void()> fn) override;

    // Moves the time forward without running anything; due timers run at the next drive step.
    void advance(std::chrono::nanoseconds by);
    // Runs what is due now, then the event loop until it is idle. True when something ran.
    bool settle();
    // Settles, then jumps to the next deadline and runs it, until `done` holds. False when nothing is left to
    // wait for (or `limit` of virtual time passed) before `done` holds.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::hours(24));
    // Runs the clock for `duration` of virtual time, firing every timer due in it.
    void runFor(std::chrono::milliseconds duration);
    // Drives `task` to its end and returns its result; rethrows its exception. Throws std::runtime_error when
    // the task can never end (nothing pending, no deadline).
    template <typename T> T run(QCoro::Task<T> task);

    // Worker pools whose activity keeps the clock from jumping (the global pool is always watched).
    void watchPool(QThreadPool* pool);
    std::size_t pendingTimers() const;

private:
    struct Entry {
        std::chrono::nanoseconds due;
        quint64 seq;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    bool runDue();
    bool poolsBusy() const;

    QDateTime origin;
    std::chrono::nanoseconds current{0};
    mutable std::mutex mutex;
    std::vector<Entry> queue;
    quint64 nextSeq = 0;
    std::vector<QPointer<QThreadPool>> pools;
};

namespace clockdetail {
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <> struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};
template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace clockdetail

template <typename T> T VirtualClock::run(QCoro::Task<T> task) {
    auto out = std::make_shared<clockdetail::Outcome<T>>();
    auto wrapper = clockdetail::capture(std::move(task), out);
    if (!runUntil([&] { return out->done; }))
        throw std::runtime_error("VirtualClock::run: the task waits for something that never comes");
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

namespace clockdetail {
// A cancellation callback that lives as long as this object; its removal waits for a running call.
class CancelHook {
public:
    CancelHook(CancelToken token, std::function<void()> fn) : token(std::move(token)) {
        id = this->token.onCancel(std::move(fn));
    }
    ~CancelHook() { token.removeCallback(id); }
    CancelHook(const CancelHook&) = delete;
    CancelHook& operator=(const CancelHook&) = delete;

private:
    CancelToken token;
    quint64 id = 0;
};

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
