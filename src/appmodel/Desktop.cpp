#include "appmodel/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

Desktop& Desktop::system() {
    static Desktop desktop;
    return desktop;
}
