// Freed memory is overwritten in this suite, so that a use after free inside Qt's own code (which the
// sanitizers do not instrument, and whose freed memory would otherwise still hold its old contents) reads
// garbage and crashes every time: a network reply or timer destroyed inside one of its own signals, say.

#include <malloc.h>

extern "C" __attribute__((used, no_sanitize("address"))) const char* __asan_default_options() {
    return "max_free_fill_size=1048576:free_fill_byte=190";
}

namespace {

// The same for glibc's allocator in builds without the sanitizers; a no-op under them.
[[maybe_unused]] const int filled = mallopt(M_PERTURB, 190);

} // namespace
