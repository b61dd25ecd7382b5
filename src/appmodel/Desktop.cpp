#include "appmodel/Desktop.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

bool Desktop::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void Desktop::reveal(const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // A file manager that is slow to start must not hold the window: the answer comes back on the event loop.
    auto* watcher =
        new QDBusPendingCallWatcher((bus ? *bus : QDBusConnection::sessionBus()).asyncCall(call, 3000));
    const std::weak_ptr<Desktop*> alive = self;
    const QString folder = QFileInfo(path).absolutePath();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, alive, folder] {
        watcher->deleteLater();
        const std::shared_ptr<Desktop*> desktop = alive.lock();
        if (desktop && watcher->isError())
            (*desktop)->open(QUrl::fromLocalFile(folder));
    });
}

Desktop& Desktop::system() {
    static Desktop desktop;
    return desktop;
}
