#include "core/SavedRoom.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The real `quillary` in a home of its own under the offscreen platform; it names its window's content in
// the probe file each time the content changes.
class ExecutableTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString probe = home.filePath(QStringLiteral("probe"));

    QString defaultsFile() const { return home.filePath(QStringLiteral("config/Quillary/Quillary.conf")); }

    void SetUp() override {
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings defaults(defaultsFile(), QSettings::IniFormat);
        // No update check reaches the network.
        defaults.setValue(QStringLiteral("updater/automaticChecks"), false);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLARY_TEST_PROBE"), probe);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    QStringList probed() const {
        QFile f(probe);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts the application, waits until its window shows `content`, closes the window and expects a clean
    // exit with code 0.
    void runUntil(const QString& content) {
        QFile::remove(probe);
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUILLARY_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted(20000));
        QDeadlineTimer deadline(120000);
        while (!probed().contains(content) && !deadline.hasExpired() && app.state() == QProcess::Running)
            QThread::msleep(50);
        EXPECT_EQ(probed(), QStringList{content});
        // The session ends: the window closes the way the user closes it, and the last window quits.
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
};

TEST_F(ExecutableTest, ShowsTheSetupFirstThenTheBoardAndQuitsCleanly) {
    {
        QSettings defaults(defaultsFile(), QSettings::IniFormat);
        defaults.setValue(QStringLiteral("savedRoomNames"), QStringLiteral(R"(["가족","친구들"])"));
    }
    runUntil(QStringLiteral("own-name-setup"));
    {
        // The board never appeared, so the rooms were not brought over yet.
        QSettings defaults(defaultsFile(), QSettings::IniFormat);
        EXPECT_FALSE(defaults.contains(SavedRoom::recordsKey));
        defaults.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
    }
    runUntil(QStringLiteral("room-board"));
    QSettings defaults(defaultsFile(), QSettings::IniFormat);
    const QList<SavedRoom> rooms = SavedRoom::restore(defaults);
    ASSERT_EQ(rooms.size(), 2);
    EXPECT_EQ(rooms[0].name, QStringLiteral("가족"));
    // The demo messenger's account was made in the application's data folder.
    EXPECT_TRUE(
        QFile::exists(home.filePath(QStringLiteral("data/Quillary/Quillary/demo-messenger/account.json"))));
}

} // namespace
