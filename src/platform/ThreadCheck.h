#pragma once

#if defined(__SANITIZE_THREAD__)
#include <mutex>
#include <sanitizer/tsan_interface.h>
#endif

// ThreadSanitizer builds only. Qt hands a task to a pool thread, and a posted call to the main thread, under
// locks of its own (futexes inside Qt) that the check cannot see, so the thread that gives and the one that
// takes would look unordered and every capture of a task would be reported as a race. Where our code hands
// something over that way, it shows the check that one hand-over, and only that one: a race in the work
// itself, or between two jobs, is still reported. Other builds compile none of it.
namespace threadCheck {

#if defined(__SANITIZE_THREAD__)
// An object handed over whole: the giver calls `given` after its last write and before Qt passes the object
// on; the taker calls `taken` with the same address before it reads anything of it.
inline void given(const void* handOver) {
    __tsan_release(const_cast<void*>(handOver));
}
inline void taken(const void* handOver) {
    __tsan_acquire(const_cast<void*>(handOver));
}

// A call that Qt builds inside the giver's own call and may start before that call returns (a posted call):
// the giver holds its site through the call (`Giving`) and the taker passes the site first (`taken`).
class Site {
    friend class Giving;
    friend void taken(Site&);
    std::mutex lock;
};
class Giving {
public:
    explicit Giving(Site& site) : held(site.lock) {}
    Giving(const Giving&) = delete;
    Giving& operator=(const Giving&) = delete;

private:
    std::lock_guard<std::mutex> held;
};
inline void taken(Site& site) {
    const std::lock_guard passed(site.lock);
}
#else
inline void given(const void*) {}
inline void taken(const void*) {}
class Site {};
class Giving {
public:
    explicit Giving(Site&) {} // user-provided: a held hand-over is no unused variable
    Giving(const Giving&) = delete;
    Giving& operator=(const Giving&) = delete;
};
inline void taken(Site&) {}
#endif

} // namespace threadCheck
