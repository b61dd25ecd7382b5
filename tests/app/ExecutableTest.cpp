#include "FileWrites.h"
#include "RunningApp.h"
#include "core/SavedRoom.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class ExecutableTest : public ::testing::Test {
protected:
    runningApp::Home home;

    QString defaultsFile() const { return home.defaultsFile(); }

    // Starts the application, waits until its window shows `content`, closes the window and expects a clean
    // exit with code 0.
    void runUntil(const QString& content) {
        QProcess app;
        ASSERT_TRUE(home.start(app));
        home.waitFor(app, [&] { return home.probed().contains(content); });
        EXPECT_EQ(home.probed(), QStringList{content});
        // The session ends: the application quits.
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
};

TEST_F(ExecutableTest, ShowsTheSetupFirstThenTheBoardAndQuitsCleanly) {
    {
        Preferences defaults(defaultsFile());
        defaults.setValue(QStringLiteral("savedRoomNames"), QStringLiteral(R"(["가족","친구들"])"));
    }
    runUntil(QStringLiteral("own-name-setup"));
    {
        // The board never appeared, so the rooms were not brought over yet.
        Preferences defaults(defaultsFile());
        EXPECT_FALSE(defaults.contains(SavedRoom::recordsKey));
        defaults.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
    }
    runUntil(QStringLiteral("room-board"));
    Preferences defaults(defaultsFile());
    const QList<SavedRoom> rooms = SavedRoom::restore(defaults);
    ASSERT_EQ(rooms.size(), 2);
    EXPECT_EQ(rooms[0].name, QStringLiteral("가족"));
    // The demo messenger's account was made in the application's data folder.
    EXPECT_TRUE(
        QFile::exists(home.filePath(QStringLiteral("data/Quillary/Quillary/demo-messenger/account.json"))));
}

// Whatever is open and whatever runs, a quit ends the whole process; a PDF being written leaves nothing
// under its name, no copy and no temporary folder, whatever it is drawing (one message of megabytes too), and
// a TXT save leaves no record of a save. A quit that hangs never ends, but a sound one can take seconds on a
// busy machine or in the sanitizers' build: the bound is only generous. bench/QuitBench.cpp times each quit
// of the optimised build, which ends within a second.
TEST_F(ExecutableTest, QuittingEndsTheWholeProcessWhateverIsOpen) {
    constexpr int quitLimitMs = 10000;
    // The cut-off export: no PDF, no copy of its transcript, no temporary folder (looked at before the
    // next start tidies the room).
    const auto nothingLeftIn = [](const QString& room) {
        QDirIterator left(room, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (left.hasNext())
            ADD_FAILURE() << "left behind: " << left.next().toStdString();
    };
    for (const runningApp::Quit& c : runningApp::quits(home)) {
        SCOPED_TRACE(c.what);
        QProcess app;
        ASSERT_TRUE(home.start(app, c.open));
        ASSERT_TRUE(home.waitFor(app, [&] { return home.probed().contains(c.shown); }));
        if (c.ready) {
            ASSERT_TRUE(home.waitFor(app, c.ready));
        }
        if (c.signal)
            ::kill(pid_t(app.processId()), c.signal);
        ASSERT_TRUE(app.waitForFinished(quitLimitMs))
            << "still running " << quitLimitMs << " ms after the quit";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        if (!c.room.isEmpty())
            nothingLeftIn(c.room);
    }
    // The cut-off save recorded nothing.
    Preferences defaults(defaultsFile());
    const QList<SavedRoom> rooms = SavedRoom::restore(defaults);
    ASSERT_EQ(rooms.size(), 1);
    EXPECT_FALSE(rooms[0].lastExportedAt);
}

// However the application ends right after a drag of the settings window, the frame the window was left at
// reaches the settings file, in one write: the quit key, a termination signal, the last window closed.
TEST_F(ExecutableTest, TheSettingsWindowsFrameReachesTheFileOnceHoweverTheApplicationEnds) {
    struct Case {
        const char* what;
        QString end;
        int signal; // 0: the application ends by itself
    };
    const Case cases[] = {
        {"termination signal", QStringLiteral("wait"), SIGTERM},
        {"quit key", QStringLiteral("quit-key"), 0},
        {"last window closed", QStringLiteral("close"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(home.probeFile() + QStringLiteral(".drag"));
        Preferences(defaultsFile()).remove(QStringLiteral("Settings"));
        QProcess app;
        ASSERT_TRUE(home.start(app, QStringLiteral("settings-drag:") + c.end));
        ASSERT_TRUE(home.waitFor(app, [&] { return home.probed().contains(QStringLiteral("settings")); }));
        // Writes counted from here: the drag starts once the file below stands.
        fixtures::FileWrites writes(defaultsFile());
        QFile(home.probeFile() + QStringLiteral(".drag")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(
            home.waitFor(app, [&] { return home.probed().contains(QStringLiteral("settings-moved")); }));
        if (c.signal)
            ::kill(pid_t(app.processId()), c.signal);
        ASSERT_TRUE(app.waitForFinished(20000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_EQ(writes.take(), 1);
        const QStringList lines = home.probed();
        const qsizetype moved = lines.indexOf(QStringLiteral("settings-moved"));
        ASSERT_LT(moved + 1, lines.size());
        const QByteArray left = QByteArray::fromBase64(lines[moved + 1].toLatin1());
        EXPECT_EQ(Preferences(defaultsFile()).value(QStringLiteral("Settings")).toByteArray(), left);
    }
}

} // namespace
