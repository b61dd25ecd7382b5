/*
 * Collects the user's name and folders from the password database and Qt in one go, and keeps the
 * volume lookup as a replaceable function that the naming methods call.
 */
#include "platform/OsServices.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <pwd.h>
#include <unistd.h>

namespace os {

namespace {
QString userFullName() {
    if (const passwd* pw = getpwuid(getuid())) {
        QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "");
        // The first comma-separated part is the name: "Full Name,Room 5" gives "Full Name". When
        // it is empty the login name serves.
        gecos = gecos.section(QLatin1Char(','), 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
        return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}
} // namespace

Services Services::system() {
    Services s;
    s.home = QDir::homePath();
    s.fullName = userFullName();
    s.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (s.downloads.isEmpty())
        s.downloads = QDir(s.home).filePath(QStringLiteral("Downloads"));
    s.volumeNameOf = [](const QString& path) {
        QStorageInfo info(path);
        const QString name = info.displayName();
        return name.isEmpty() ? QStringLiteral("/") : name;
    };
    return s;
}

QString Services::displayName(const QString& path) const {
    const QString clean = QDir::cleanPath(path);
    // The root has no last component, so the volume names it; cleaning first makes "/home/docs/"
    // give "docs".
    if (clean == QLatin1String("/"))
        return volumeName(clean);
    return QFileInfo(clean).fileName();
}

QString Services::volumeName(const QString& path) const {
    return volumeNameOf ? volumeNameOf(path) : QString();
}

} // namespace os
