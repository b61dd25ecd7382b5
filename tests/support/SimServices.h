#pragma once

// The user the simulated desktop's tests run as: a fixed name, Downloads inside the given home, and every
// volume the start-up disk.

#include "platform/OsServices.h"

namespace fixtures {

inline os::Services simServices(const QString& home) {
    os::Services s;
    s.home = home;
    s.fullName = QStringLiteral("김민수");
    s.downloads = home + QStringLiteral("/Downloads");
    s.volumeNameOf = [](const QString&) { return QStringLiteral("Macintosh HD"); };
    return s;
}

} // namespace fixtures
