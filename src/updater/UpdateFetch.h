#pragma once

#include <QByteArray>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace upd {

// A bounded GET for the updater: no cache, no cookies, no redirects followed, a total time limit and a
// size cap that stops reading as soon as the body outgrows it.
struct FetchLimits {
    std::chrono::milliseconds timeout{8000};
    qint64 maxBytes = 0; // 0: no cap
};

// The body of a 200 response from exactly `url`; none on any failure, time-out, redirect, other status or a
// body over the cap.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, FetchLimits limits);

} // namespace upd
