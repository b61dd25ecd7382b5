#pragma once

// The offscreen platform with one screen of a common laptop's size in place of Qt's default 800 × 800, on
// which the application's windows do not open at their own sizes: they are kept within the screen.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace offscreenScreen {

inline constexpr int width = 1400, height = 900;

// Chooses that screen when the platform is unset or the plain offscreen one, writing its description into
// `folder`, which must outlive the application. Call it before the application is made; a platform chosen
// otherwise (an X server, or offscreen with screens of its own) is left as it is.
inline void use(const QString& folder) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("offscreen-screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                              "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

} // namespace offscreenScreen
