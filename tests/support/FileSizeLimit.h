#pragma once

#include <csignal>

#include <sys/resource.h>

namespace fixtures {

// A file-size limit stands in for a quota: writes past it fail (EFBIG), with no signal, as a quota sends
// none. Only the soft limit is lowered, so that it can be raised again.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = SIG_DFL;
    bool set = false;

    bool lowerTo(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
            return false;
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        savedHandler = ::signal(SIGXFSZ, SIG_IGN);
        set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        return set;
    }
    bool raise() {
        if (set && ::setrlimit(RLIMIT_FSIZE, &saved) != 0)
            return false;
        set = false;
        ::signal(SIGXFSZ, savedHandler);
        return true;
    }
    ~FileSizeLimit() { raise(); }
};

} // namespace fixtures
