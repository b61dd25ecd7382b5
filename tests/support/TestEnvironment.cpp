/*
 * Process-wide variables are set first, then a fresh temporary folder is made and the home and XDG
 * variables are pointed at subfolders of it. Both functions reach that folder through one static
 * pointer, so home() gives the private path only after pin() has run and the process's usual home
 * before that.
 */
#include "TestEnvironment.h"

#include "OffscreenScreen.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace testenv {

namespace {
QTemporaryDir*& root() {
    static QTemporaryDir* dir = nullptr;
    return dir;
}
} // namespace

void pin() {
    // Before any date call: local time is UTC unless a test says otherwise.
    setenv("TZ", "Etc/UTC", 1);
    // Makes the C library take up the TZ just set.
    tzset();
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    root() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillary-test-XXXXXX"));
    const QString base = root()->path();
    offscreenScreen::use(base);
    const auto make = [&](const char* name) {
        const QString path = base + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path.toLocal8Bit();
    };
    setenv("HOME", make("home").constData(), 1);
    setenv("XDG_CONFIG_HOME", make("home/.config").constData(), 1);
    setenv("XDG_DATA_HOME", make("home/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", make("home/.cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", make("runtime").constData(), 1);
    setenv("XDG_DOWNLOAD_DIR", make("home/Downloads").constData(), 1);
    QDir(base + QStringLiteral("/runtime")).removeRecursively();
    QDir().mkpath(base + QStringLiteral("/runtime"));
    // An XDG runtime folder must be open to its owner alone, and mkpath leaves the mode to the
    // umask.
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QStringLiteral("ko_KR")));
}

QString home() {
    return root() ? root()->path() + QStringLiteral("/home") : QDir::homePath();
}

} // namespace testenv
