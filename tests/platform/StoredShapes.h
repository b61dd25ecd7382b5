#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// What can stand where a stored file is expected, made by the tests in their own folders.
namespace storedShapes {

enum class Shape { pipe, zeroDevice, folder, oversized };

inline const char* nameOf(Shape s) {
    switch (s) {
    case Shape::pipe:
        return "a pipe";
    case Shape::zeroDevice:
        return "a link to the zero device";
    case Shape::folder:
        return "a folder";
    case Shape::oversized:
        return "a file past the bound";
    }
    return "";
}

// Puts `shape` at `path`; a file past the bound is sparse, `bound + 1` bytes of zeros. False when the
// machine cannot make it.
inline bool make(Shape shape, const QString& path, qint64 bound) {
    switch (shape) {
    case Shape::pipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Shape::zeroDevice:
        return QFile::exists(QStringLiteral("/dev/zero")) && QFile::link(QStringLiteral("/dev/zero"), path);
    case Shape::folder:
        return QDir().mkpath(path);
    case Shape::oversized: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(bound + 1);
    }
    }
    return false;
}

// Whether `path` still holds `shape` as it was made: the same kind of entry, and a file past the bound
// unchanged in size and still all zeros at its start.
inline bool intact(Shape shape, const QString& path, qint64 bound) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    switch (shape) {
    case Shape::pipe:
        return S_ISFIFO(st.st_mode);
    case Shape::zeroDevice:
        return S_ISLNK(st.st_mode) && QFile::symLinkTarget(path) == QStringLiteral("/dev/zero");
    case Shape::folder:
        return S_ISDIR(st.st_mode);
    case Shape::oversized: {
        QFile f(path);
        return S_ISREG(st.st_mode) && st.st_size == bound + 1 && f.open(QIODevice::ReadOnly) &&
               f.read(4096) == QByteArray(4096, '\0');
    }
    }
    return false;
}

} // namespace storedShapes
