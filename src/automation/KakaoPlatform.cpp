/*
 * Provides the automation's two waits, a bounded poll and a plain sleep, both timed by the shared
 * clock and ended by the token.
 */
#include "automation/KakaoPlatform.h"

QCoro::Task<bool> KakaoPlatform::poll(std::function<bool()> check, CancelToken token) const {
    // The sleep also follows the last failing check, so giving up takes about 20 × 150 ms = 3 s
    // plus the checks themselves.
    for (int i = 0; i < pollChecks; ++i) {
        token.check();
        if (check())
            co_return true;
        co_await clock->sleep(pollInterval, token);
    }
    co_return false;
}

QCoro::Task<void> KakaoPlatform::sleep(std::chrono::milliseconds duration, CancelToken token) const {
    token.check();
    co_await clock->sleep(duration, token);
}
