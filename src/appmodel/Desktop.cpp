#include "appmodel/Desktop.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

bool Desktop::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void Desktop::reveal(const QString& path) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    const QDBusConnection connection = bus ? *bus : QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // A file manager that is slow to start must not hold the window: the answer comes back on the event loop.
    const QDBusPendingCall pending = connection.asyncCall(call, int(answerTime.count()));
    // Without a session bus (a minimal desktop, a bus that went away) the call has failed already, and no
    // watcher would ever hear of it.
    if (pending.isFinished()) {
        if (pending.isError())
            open(folder);
        return;
    }
    // The call ends with an answer, an error, the bus's own time-out or the bus going away; all but an answer
    // open the folder.
    auto* watcher = new QDBusPendingCallWatcher(pending);
    const std::weak_ptr<Desktop*> alive = self;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, alive, folder] {
        watcher->deleteLater();
        const std::shared_ptr<Desktop*> desktop = alive.lock();
        if (desktop && watcher->isError())
            (*desktop)->open(folder);
    });
}

Desktop& Desktop::system() {
    static Desktop desktop;
    return desktop;
}
