#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace fixtures {

// Ends the test process as failed when it is still inside the watchdog's scope after `seconds`: a test of
// something that must not wait for ever then fails at once instead of hanging until the runner's timeout.
// For steps that must run on the main thread; anything else can run on a thread and be waited for.
class Watchdog {
public:
    Watchdog(int seconds, std::string what)
        : guard([this, seconds, what = std::move(what)] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "Failure: %s did not end within %d s\n", what.c_str(), seconds);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_one();
        guard.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread guard;
};

} // namespace fixtures
