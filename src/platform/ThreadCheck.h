#pragma once

#include <mutex>

// ThreadSanitizer builds only. Qt hands a task to a pool thread, and a posted call to the main thread, under
// locks of its own (futexes inside Qt) that the check cannot see, so the thread that gives and the one that
// takes would look unordered and every capture of a task would be reported as a race. Where our code hands
// something over that way, it marks the hand-over with this lock: the giving thread holds it while it hands
// over (`Giving`), or passes it once after its last write (`given`), and the taking thread passes it
// (`taken`) before it touches what it was given. That is the order Qt's lock gives, made visible; a race in
// the work itself is still reported. Other builds compile none of it.
namespace threadCheck {

#if defined(__SANITIZE_THREAD__)
inline std::mutex& handOverLock() {
    static std::mutex lock;
    return lock;
}
class Giving {
public:
    Giving() = default;
    Giving(const Giving&) = delete;
    Giving& operator=(const Giving&) = delete;

private:
    std::lock_guard<std::mutex> held{handOverLock()};
};
inline void given() {
    const std::lock_guard passed(handOverLock());
}
inline void taken() {
    const std::lock_guard passed(handOverLock());
}
#else
class Giving {
public:
    Giving() {} // user-provided: a held hand-over is no unused variable
    Giving(const Giving&) = delete;
    Giving& operator=(const Giving&) = delete;
};
inline void given() {}
inline void taken() {}
#endif

} // namespace threadCheck
