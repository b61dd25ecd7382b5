#pragma once

// Drawing without fonts: while a WithoutFonts lives, fontconfig's current configuration knows none,
// and the configuration before it comes back when it goes.

#include <fontconfig/fontconfig.h>

namespace fixtures {

class WithoutFonts {
public:
    WithoutFonts()
        : previous(FcConfigReference(nullptr)), empty(FcConfigCreate()), current(FcConfigSetCurrent(empty)) {}
    ~WithoutFonts() {
        FcConfigSetCurrent(previous);
        FcConfigDestroy(previous);
        FcConfigDestroy(empty);
    }
    WithoutFonts(const WithoutFonts&) = delete;
    WithoutFonts& operator=(const WithoutFonts&) = delete;

    // Whether the empty configuration took over.
    bool active() const { return current; }

private:
    FcConfig* previous;
    FcConfig* empty;
    bool current;
};

} // namespace fixtures
