/*
 * Sleeps and timers run on one of two time sources: Qt's real timers, or a queue of deadlines
 * against a counter that moves only when driven. A sleep in either parks its coroutine on a Waker,
 * which a timer or a cancellation fires, then checks the token to tell the two apart. In virtual
 * time, settle runs due entries and events until nothing is left, and runUntil and runFor
 * alternate it with jumps to the earliest deadline. The mutex guards the counter and the queue.
 */
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <algorithm>

void clockdetail::Waker::fire() {
    // The timer and the cancellation may both arrive; setting the flag before the emit lets only
    // the first through.
    if (done)
        return;
    done = true;
    emit fired();
}

QDateTime RealClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds RealClock::elapsed() const {
    // The origin is the first call in the process, so that call returns nearly 0.
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::chrono::nanoseconds(origin.nsecsElapsed());
}

QCoro::Task<void> RealClock::sleep(std::chrono::milliseconds duration, CancelToken token) {
    token.check();
    clockdetail::Waker waker;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &waker, &clockdetail::Waker::fire);
    // May run on another thread: it only posts to the waker's thread. The removal (also when the coroutine
    // is destroyed while it waits) waits for a running callback, so the waker outlives every call.
    const clockdetail::CancelHook hook(token, [w = &waker] {
        QMetaObject::invokeMethod(w, &clockdetail::Waker::fire, Qt::QueuedConnection);
    });
    timer.start(std::max<std::chrono::milliseconds>(duration, std::chrono::milliseconds(0)));
    // A token cancelled by now skips the wait. A later cancellation is queued to this thread, so
    // it cannot fire before the await is set up.
    if (!token.isCancelled())
        co_await qCoro(&waker, &clockdetail::Waker::fired);
    // The signal does not say who sent it; this throws if the token was cancelled.
    token.check();
}

void RealClock::singleShot(std::chrono::milliseconds duration, QObject* context, std::function<void()> fn) {
    QTimer::singleShot(duration, context, std::move(fn));
}

VirtualClock::VirtualClock(QDateTime start) : origin(std::move(start)) {}

QDateTime VirtualClock::now() const {
    std::lock_guard lock(mutex);
    // Cuts to whole milliseconds: 1.9 ms of virtual time moves the wall time by 1 ms.
    return origin.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(current).count());
}

std::chrono::nanoseconds VirtualClock::elapsed() const {
    std::lock_guard lock(mutex);
    return current;
}

void VirtualClock::advance(std::chrono::nanoseconds by) {
    // Zero or negative steps are ignored, so time never runs back.
    if (by <= std::chrono::nanoseconds(0))
        return;
    std::lock_guard lock(mutex);
    current += by;
}

void VirtualClock::singleShot(std::chrono::milliseconds duration, QObject* context,
                              std::function<void()> fn) {
    std::lock_guard lock(mutex);
    // A negative duration counts as 0: at 5 s, -3 ms is due at 5 s.
    const auto due = current + std::max(duration, std::chrono::milliseconds(0));
    // The separate flag is needed because a null QPointer could mean either no context or a
    // destroyed one.
    queue.push_back(Entry{due, nextSeq++, QPointer<QObject>(context), context != nullptr, std::move(fn)});
}

QCoro::Task<void> VirtualClock::sleep(std::chrono::milliseconds duration, CancelToken token) {
    token.check();
    clockdetail::Waker waker;
    // The queue entry stays after a cancelled sleep has ended; by then this pointer is null.
    QPointer<clockdetail::Waker> guard(&waker);
    singleShot(duration, &waker, [guard] {
        if (guard)
            guard->fire();
    });
    const clockdetail::CancelHook hook(token, [w = &waker] {
        QMetaObject::invokeMethod(w, &clockdetail::Waker::fire, Qt::QueuedConnection);
    });
    if (!token.isCancelled())
        co_await qCoro(&waker, &clockdetail::Waker::fired);
    token.check();
}

// Counts entries whose context is gone too, until their deadline comes.
std::size_t VirtualClock::pendingTimers() const {
    std::lock_guard lock(mutex);
    return queue.size();
}

void VirtualClock::watchPool(QThreadPool* pool) {
    pools.emplace_back(pool);
}

bool VirtualClock::poolsBusy() const {
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return true;
    for (const auto& pool : pools)
        if (pool && pool->activeThreadCount() > 0)
            return true;
    return false;
}

bool VirtualClock::runDue() {
    bool ran = false;
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(mutex);
            // Equal deadlines run in the order they were queued. The search starts afresh each
            // round, since a callback may add entries.
            auto it = std::min_element(queue.begin(), queue.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (it == queue.end() || it->due > current)
                return ran;
            entry = std::move(*it);
            queue.erase(it);
        }
        ran = true;
        // A timer whose context is gone is dropped, as QTimer does.
        if (entry.hasContext && !entry.context)
            continue;
        // Called with the mutex released, because the callback may call singleShot or now, which
        // lock it.
        entry.fn();
    }
}

bool VirtualClock::settle() {
    bool any = false;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        bool ran = runDue();
        QCoreApplication::sendPostedEvents();
        // processEvents stands first so that it runs even when a timer already did.
        if (dispatcher)
            ran = dispatcher->processEvents(QEventLoop::AllEvents) || ran;
        if (!ran && poolsBusy()) {
            // A worker may still post something: give it a moment of real time.
            QThread::msleep(1);
            continue;
        }
        if (!ran) {
            // A worker that just went idle may have posted its last event after the look above.
            QCoreApplication::sendPostedEvents();
            if (!(dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)))
                return any;
        }
        any = true;
    }
}

bool VirtualClock::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = elapsed() + limit;
    for (;;) {
        settle();
        // Tested before each jump, so time stops at the deadline that fulfilled it.
        if (done())
            return true;
        std::chrono::nanoseconds next;
        {
            std::lock_guard lock(mutex);
            if (queue.empty())
                return false;
            next = std::min_element(queue.begin(), queue.end(), [](const Entry& a, const Entry& b) {
                       return a.due < b.due;
                   })->due;
            // The limit is inclusive: from 5 s with a limit of 1 s, a timer due at 6 s still runs.
            if (next > end)
                return false;
            current = std::max(current, next);
        }
    }
}

void VirtualClock::runFor(std::chrono::milliseconds duration) {
    const auto end = elapsed() + duration;
    for (;;) {
        settle();
        std::lock_guard lock(mutex);
        auto it = std::min_element(queue.begin(), queue.end(),
                                   [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (it == queue.end() || it->due > end) {
            // Time ends at the full duration even if the last timer was due earlier.
            current = std::max(current, end);
            break;
        }
        current = std::max(current, it->due);
    }
    // The lock went with the loop's scope, so settle can take it again.
    settle();
}
