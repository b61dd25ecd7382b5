#pragma once

// A D-Bus daemon of the test's own and a stand-in for the desktop's file manager on it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace privatebus {

inline const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
inline const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// The file manager's ShowItems: answers at once, never (the test answers the held calls itself, or lets
// them lapse) or with an error.
class FakeFileManager : public QDBusVirtualObject {
public:
    enum class Answer { shown, held, failed };
    Answer answer = Answer::held;
    QList<QStringList> shown;
    QList<QDBusMessage> held;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != fileManagerService || message.member() != QLatin1String("ShowItems"))
            return false;
        shown.append(message.arguments().value(0).toStringList());
        if (answer == Answer::shown)
            connection.send(message.createReply());
        else if (answer == Answer::failed)
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no window")));
        else
            held.append(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// A bus with no services to start (a file manager installed on the machine must not come up), reached
// through connections named by the test.
class Bus {
public:
    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }

    ~Bus() { stop(); }

    // The daemon's address, empty when it did not come up.
    QString start() {
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return {};
        config.write("<busconfig><type>session</type><listen>unix:dir=" + folder.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return {};
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return address;
    }

    QDBusConnection connect(const QString& name) {
        names.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    // Puts the file manager on the bus through `connection` (one of this bus's).
    bool serve(QDBusConnection connection, FakeFileManager& manager) {
        return connection.registerVirtualObject(fileManagerPath, &manager) &&
               connection.registerService(fileManagerService);
    }

    // The daemon goes; the connections made to it are dropped.
    void stop() {
        for (const QString& name : std::as_const(names)) {
            QDBusConnection connection(name);
            connection.unregisterObject(fileManagerPath);
            QDBusConnection::disconnectFromBus(name);
        }
        names.clear();
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }

    // Only the daemon goes, as a session bus can: what is connected to it finds itself cut off.
    void endDaemon() {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

private:
    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QStringList names;
};

} // namespace privatebus
