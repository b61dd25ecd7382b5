#pragma once

#include "platform/AppsBackend.h"
#include "platform/AxBackend.h"
#include "platform/Cancel.h"
#include "platform/Clock.h"
#include "platform/InputBackend.h"
#include "platform/OsServices.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// What the automation reaches the desktop through: the accessibility, input and application backends, the
// OS services and the clock. `KakaoTalk` and `KakaoDrawer` share one; it holds references, so the backends
// and the clock must outlive every object that carries it.
struct KakaoPlatform {
    ax::Backend* ax = nullptr;
    input::Backend* input = nullptr;
    apps::Backend* apps = nullptr;
    Clock* clock = nullptr;
    os::Services services;

    // One backend object that offers all three surfaces (the simulated desktop does).
    template <typename Desktop>
    static KakaoPlatform of(Desktop& desktop, Clock& clock, os::Services services) {
        return KakaoPlatform{&desktop, &desktop, &desktop, &clock, std::move(services)};
    }

    // The confirmation poll: at most 20 checks, the token tested before each, 150 ms of sleep after each
    // failing one. True as soon as a check holds; false once the poll gives up. A check may throw, which
    // ends the poll with that error.
    static constexpr int pollChecks = 20;
    static constexpr std::chrono::milliseconds pollInterval{150};
    QCoro::Task<bool> poll(std::function<bool()> check, CancelToken token) const;

    // A sleep on the monotonic clock that throws Cancelled when `token` fires.
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancelToken token) const;
};
