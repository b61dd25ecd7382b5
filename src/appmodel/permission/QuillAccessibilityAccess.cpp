/*
 * Keeps the last answer of the trust check and, after a settings request, repeats the check until
 * it turns true or the checks run out. The poll is a coroutine that sleeps on the clock and calls
 * refresh, which alone changes the stored answer after construction. A new request cancels the
 * previous poll through permissionCheck before it starts its own.
 */
#include "appmodel/permission/QuillAccessibilityAccess.h"

#include "platform/Clock.h"

namespace {
Clock& realClock() {
    static RealClock clock;
    return clock;
}
} // namespace

// The first check goes through this->isTrusted because the parameter of that name has already been
// moved from.
QuillAccessibilityAccess::QuillAccessibilityAccess(std::function<bool()> isTrusted,
                                                   OpenSettings openPermission, Clock* clock,
                                                   std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), isTrusted(std::move(isTrusted)), openPermission(std::move(openPermission)),
      clock(clock ? clock : &realClock()), interval(interval),
      isAllowed(this->isTrusted ? this->isTrusted() : false) {}

// The poll holds the object weakly and ends at its next check once the object is gone; cancelling it here
// only ends it sooner.
QuillAccessibilityAccess::~QuillAccessibilityAccess() {
    cancelPoll();
}

void QuillAccessibilityAccess::refresh() {
    const bool now = isTrusted ? isTrusted() : false;
    if (now != isAllowed) {
        isAllowed = now;
        emit changed();
    }
    if (isAllowed && permissionCheck)
        cancelPoll();
}

void QuillAccessibilityAccess::cancelPoll() {
    if (permissionCheck) {
        permissionCheck->cancel();
        permissionCheck.reset();
    }
    pollRunning = false;
}

void QuillAccessibilityAccess::openSettings() {
    refresh();
    // True at most until the first request made without the permission, since requested is set
    // only after this call.
    if (openPermission)
        openPermission(!isAllowed && !requested);
    if (isAllowed)
        return;
    requested = true;
    cancelPoll();
    permissionCheck.emplace();
    pollRunning = true;
    poll(this, clock, interval, permissionCheck->token());
}

QCoro::Task<void> QuillAccessibilityAccess::poll(QPointer<QuillAccessibilityAccess> self, Clock* clock,
                                                 std::chrono::milliseconds interval, CancelToken token) {
    for (int check = 1; check <= pollChecks; ++check) {
        try {
            co_await clock->sleep(interval, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!self)
            co_return;
        // A receiver of changed may delete this object or start another poll, so both self and the
        // token are tested again afterwards.
        self->refresh();
        if (!self || token.isCancelled() || self->allowed())
            co_return;
    }
    // Reached when the checks ran out, by default after 120 sleeps of 1000 ms, about two minutes.
    if (self && !token.isCancelled())
        self->pollRunning = false;
}
