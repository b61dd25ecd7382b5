/*
 * Caches the answer of the trust check, taken at construction and in `refresh`, which emits
 * `changed` only when the answer flips.
 */
#include "permission/QuillAccessibilityAccess.h"

// `this->isTrusted` is the member; the parameter of that name has already been moved from. An
// empty function counts as not allowed.
QuillAccessibilityAccess::QuillAccessibilityAccess(std::function<bool()> isTrusted, QObject* parent)
    : QObject(parent), isTrusted(std::move(isTrusted)),
      isAllowed(this->isTrusted ? this->isTrusted() : false) {}

void QuillAccessibilityAccess::refresh() {
    const bool now = isTrusted ? isTrusted() : false;
    if (now == isAllowed)
        return;
    isAllowed = now;
    emit changed();
}
