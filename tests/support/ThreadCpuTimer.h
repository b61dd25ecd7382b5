#pragma once

#include <ctime>

// The processor time the calling thread has spent since the timer was made. Unlike the wall time it does not
// grow while the thread waits for a loaded machine, so a bound on it tells slow code from a busy machine.
class ThreadCpuTimer {
public:
    ThreadCpuTimer() : start(now()) {}

    long long elapsedMs() const { return (now() - start) / 1000000; }

private:
    static long long now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    long long start;
};
