#pragma once

// What the benchmarks of the application measure on its main thread (how long the window could not answer),
// and the process's resident memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace benchdata {

// Ticks every 2 ms on the main thread and keeps the longest gap between two ticks since the last `reset`:
// the longest time the event loop did not come round.
class EventLoopProbe {
public:
    EventLoopProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 gap = clock.restart();
            if (!skipping)
                longest = std::max(longest, gap);
            skipping = false;
        });
        clock.start();
        timer.start();
    }
    void reset() {
        clock.restart();
        longest = 0;
        skipping = false;
    }
    // The gap now open is not the application's (something else holds the thread): it is left out.
    void skipGap() { skipping = true; }
    // Counts a gap that is still open, too.
    qint64 longestGapMs() const { return skipping ? longest : std::max(longest, clock.elapsed()); }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
    bool skipping = false;
};

// Runs the event loop until `done`, or for at most `limitMs`.
inline void spinUntil(const std::function<bool()>& done, int limitMs = 600000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets the event loop run for `ms`, so that what a step posted (layouts, paints) is done and measured.
inline void idle(int ms) {
    spinUntil([] { return false; }, ms);
}

// The process's resident memory in KiB, or -1 where /proc does not tell.
inline qint64 residentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace benchdata
