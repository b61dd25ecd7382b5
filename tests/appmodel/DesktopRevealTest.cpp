#include "appmodel/Desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The file manager's interface, answering only when the test lets it: a slow file manager (one that starts
// up first) keeps its caller waiting for as long as it takes.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    QList<QDBusMessage> held;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup, const QDBusMessage& message) {
        Q_UNUSED(startup);
        shown.append(uris);
        message.setDelayedReply(true);
        held.append(message);
    }
};

// Records the folders it would open.
struct RecordingDesktop : Desktop {
    using Desktop::Desktop;
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
};

class DesktopRevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        // A bus of its own with no services to start: a file manager installed here must not come up.
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:dir=" + folder.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        managerBus.emplace(QDBusConnection::connectToBus(address, QStringLiteral("file-manager")));
        appBus.emplace(QDBusConnection::connectToBus(address, QStringLiteral("reveal-app")));
        ASSERT_TRUE(managerBus->isConnected());
        ASSERT_TRUE(appBus->isConnected());
    }
    void TearDown() override {
        if (managerBus)
            managerBus->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        managerBus.reset();
        appBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-app"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    void startFileManager() {
        ASSERT_TRUE(managerBus->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(managerBus->registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    QTemporaryDir folder;
    QProcess daemon;
    std::optional<QDBusConnection> managerBus;
    std::optional<QDBusConnection> appBus;
    FakeFileManager manager;
    const QString file = QStringLiteral("/home/someone/내 문서/사진 1.jpg");
};

TEST_F(DesktopRevealTest, TheCallerNeverWaitsForTheFileManager) {
    startFileManager();
    RecordingDesktop desktop(*appBus);
    // The file manager serves on this thread, so a caller that waited for its answer would wait out the
    // whole time-out and then open the folder instead.
    desktop.reveal(file);
    EXPECT_TRUE(manager.shown.isEmpty());
    EXPECT_TRUE(desktop.opened.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(file).toString()});
    managerBus->send(manager.held.first().createReply());
    QTest::qWait(100);
    EXPECT_TRUE(desktop.opened.isEmpty()) << "the file manager showed the file";
}

TEST_F(DesktopRevealTest, WithoutAFileManagerOrWithItsErrorTheFolderOpens) {
    RecordingDesktop desktop(*appBus);
    desktop.reveal(file);
    EXPECT_TRUE(desktop.opened.isEmpty()) << "the answer comes on the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/someone/내 문서"))});

    startFileManager();
    desktop.opened.clear();
    desktop.reveal(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.held.isEmpty(); }, 5000));
    managerBus->send(manager.held.first().createErrorReply(QDBusError::Failed, QStringLiteral("no window")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST_F(DesktopRevealTest, AnAnswerAfterTheDesktopWentIsDropped) {
    startFileManager();
    {
        RecordingDesktop desktop(*appBus);
        desktop.reveal(file);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.held.isEmpty(); }, 5000));
    managerBus->send(manager.held.first().createErrorReply(QDBusError::Failed, QStringLiteral("gone")));
    QTest::qWait(100); // nothing to open with: the desktop is gone (a crash under the sanitizers otherwise)
}

} // namespace

#include "DesktopRevealTest.moc"
