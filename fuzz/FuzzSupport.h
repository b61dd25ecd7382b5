#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One private folder for the whole run, removed at exit. In memory where the system has a tmpfs for it, so
// that the writers' flushes to disk do not set the pace.
inline const QTemporaryDir& workFolder() {
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/quillary-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/quillary-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir;
}

// A broken invariant is a crash, so that libFuzzer keeps the input.
inline void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace fuzz
