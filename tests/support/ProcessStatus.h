#pragma once

// This process's memory as Linux reports it, for the reader's memory tests and its benchmark.

#include <QByteArray>
#include <QFile>

namespace fixtures {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:", ...), or -1 where there is none.
inline long statusKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts VmHWM over from the present resident size.
inline void resetPeakResident() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace fixtures
