#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

void clockdetail::Waker::fire() {
    if (done)
        return;
    done = true;
    emit fired();
}

QDateTime RealClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::chrono::nanoseconds RealClock::elapsed() const {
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
    QPointer<clockdetail::Waker> guard(&waker);
    const quint64 id = token.onCancel([guard] {
        // May run on another thread: hop to the waker's thread; a gone waker drops the call.
        if (guard)
            QMetaObject::invokeMethod(guard.data(), &clockdetail::Waker::fire, Qt::QueuedConnection);
    });
    timer.start(std::max<std::chrono::milliseconds>(duration, std::chrono::milliseconds(0)));
    if (!token.isCancelled())
        co_await qCoro(&waker, &clockdetail::Waker::fired);
    token.removeCallback(id);
    token.check();
}

void RealClock::singleShot(std::chrono::milliseconds duration, QObject* context, std::function<void()> fn) {
    QTimer::singleShot(duration, context, std::move(fn));
}
