#include "appmodel/Desktop.h"

#include "PrivateBus.h"
#include "RecordingDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using privatebus::FakeFileManager;

class DesktopRevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privatebus::Bus::available())
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_FALSE(bus.start().isEmpty());
        managerBus.emplace(bus.connect(QStringLiteral("file-manager")));
        appBus.emplace(bus.connect(QStringLiteral("reveal-app")));
        ASSERT_TRUE(managerBus->isConnected());
        ASSERT_TRUE(appBus->isConnected());
    }
    void TearDown() override {
        managerBus.reset();
        appBus.reset();
        bus.stop();
    }
    void startFileManager(FakeFileManager::Answer answer = FakeFileManager::Answer::held) {
        manager.answer = answer;
        ASSERT_TRUE(bus.serve(*managerBus, manager));
    }

    privatebus::Bus bus;
    std::optional<QDBusConnection> managerBus;
    std::optional<QDBusConnection> appBus;
    FakeFileManager manager;
    const QString file = QStringLiteral("/home/someone/내 문서/사진 1.jpg");
    const QList<QUrl> folder{QUrl::fromLocalFile(QStringLiteral("/home/someone/내 문서"))};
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
    EXPECT_EQ(desktop.opened, folder);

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

// Where no bus answers at all, the folder opens, and every press opens it again.
TEST_F(DesktopRevealTest, WithoutABusTheFolderOpensEveryTime) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<RecordingDesktop>()> make;
    };
    const Case cases[] = {
        {"no session bus at all",
         [] {
             // As on a minimal desktop or in CI; nor can a bus be started for the display.
             unsetenv("DBUS_SESSION_BUS_ADDRESS");
             unsetenv("DISPLAY");
             return std::make_unique<RecordingDesktop>();
         }},
        {"a bus address where nothing listens",
         [&] {
             return std::make_unique<RecordingDesktop>(QDBusConnection::connectToBus(
                 QStringLiteral("unix:path=") + QCoreApplication::applicationDirPath() +
                     QStringLiteral("/no-bus-here"),
                 QStringLiteral("nowhere")));
         }},
        {"a bus that went away",
         [&] {
             auto desktop = std::make_unique<RecordingDesktop>(*appBus);
             bus.endDaemon();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !appBus->isConnected(); }, 5000));
             return desktop;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<RecordingDesktop> desktop = c.make();
        for (int press = 1; press <= 3; ++press) {
            desktop->reveal(file);
            ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->opened.size() == press; }, 5000));
            EXPECT_EQ(desktop->opened.last(), folder.first());
        }
        QTest::qWait(100);
        EXPECT_EQ(desktop->opened.size(), 3) << "each press opens the folder once";
    }
}

// The bus goes away while the file manager holds the call: the folder opens all the same.
TEST_F(DesktopRevealTest, ABusThatGoesAwayMidCallGivesWayToTheFolder) {
    startFileManager();
    RecordingDesktop desktop(*appBus, std::chrono::milliseconds(2000));
    desktop.reveal(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.held.isEmpty(); }, 5000));
    bus.endDaemon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 1000))
        << "sooner than the time-out";
    EXPECT_EQ(desktop.opened, folder);
}

// A file manager that takes the call and never answers: the folder opens once the wait is over, and an answer
// that comes after that opens nothing more.
TEST_F(DesktopRevealTest, AFileManagerThatKeepsSilentGivesWayToTheFolder) {
    startFileManager();
    RecordingDesktop desktop(*appBus, std::chrono::milliseconds(300));
    desktop.reveal(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.held.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(desktop.opened.isEmpty()) << "the file manager still has time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.opened, folder);
    managerBus->send(manager.held.first().createReply());
    managerBus->send(manager.held.first().createErrorReply(QDBusError::Failed, QStringLiteral("late")));
    QTest::qWait(200);
    EXPECT_EQ(desktop.opened.size(), 1);
}

} // namespace
