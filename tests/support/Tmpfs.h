#pragma once

// A small file system of the test's own, for cases that need a second file system, one without room, or one
// that turns read-only: a tmpfs mounted on a folder (root only, as CI runs) and detached again at the end.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace fixtures {

class Tmpfs {
public:
    // Mounts a tmpfs with `options` ("size=1m") on `folder`, made if missing.
    Tmpfs(const QString& folder, const QByteArray& options = "size=4m") : at(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        ok = ::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~Tmpfs() {
        if (ok)
            ::umount2(at.constData(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return ok; }
    QString path() const { return QFile::decodeName(at); }

    // Nothing can be written, made or removed on it from now on.
    bool makeReadOnly() const {
        return ::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray at;
    bool ok = false;
};

} // namespace fixtures
