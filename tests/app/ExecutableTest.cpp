#include "FileWrites.h"
#include "RunningApp.h"
#include "core/SavedRoom.h"
#include "window/QuillaryApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>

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

// One application per settings file. A second start brings the running application's main window to the
// front, and the sheet that stands over it, and ends with 0 without a window of its own; the running one
// goes on.
TEST_F(ExecutableTest, ASecondStartBringsTheRunningWindowToTheFrontAndEnds) {
    Preferences(defaultsFile()).setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
    const QString transcript =
        fixtures::writeTranscript(home.filePath(QStringLiteral("transcripts")),
                                  fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("엄마")}),
                                  QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    struct Case {
        const char* what;
        QString open;
        QString shown;
        QString front;
    };
    const Case cases[] = {
        {"the settings window over the main window", QStringLiteral("settings"), QStringLiteral("settings"),
         QuillaryApp::windowIdentifier},
        {"a sheet on the main window, the settings window over both", QStringLiteral("sheet:") + transcript,
         QStringLiteral("sheet"), QStringLiteral("chat-pdf-sheet")},
    };
    const QString settingsWindow = QStringLiteral("product-settings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess running;
        ASSERT_TRUE(home.start(running, c.open));
        ASSERT_TRUE(home.waitFor(running, [&] { return home.probed().contains(c.shown); }));
        ASSERT_TRUE(home.waitFor(
            running, [&] { return home.activated().value(home.activated().size() - 1) == settingsWindow; }));

        QProcess second;
        ASSERT_TRUE(home.startAnother(second));
        ASSERT_TRUE(second.waitForFinished(60000)) << "the second start still runs";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(home.waitFor(running, [&] {
            return home.activated().value(home.activated().size() - 1) == c.front;
        })) << home.activated().join(u", ").toStdString();
        // No second window: the probe names the running one's content only.
        EXPECT_EQ(home.probed(), (QStringList{QStringLiteral("room-board"), c.shown}));
        EXPECT_FALSE(running.waitForFinished(0)) << "the running start ended";
        running.terminate();
        ASSERT_TRUE(running.waitForFinished(60000));
        EXPECT_EQ(running.exitCode(), 0);
    }
}

// A start after the running application was killed, which tidied nothing (its lock file and socket stay
// behind), opens its window as usual.
TEST_F(ExecutableTest, AStartAfterTheRunningOneWasKilledOpensItsWindow) {
    QProcess killed;
    ASSERT_TRUE(home.start(killed));
    ASSERT_TRUE(home.waitFor(killed, [&] { return !home.probed().isEmpty(); }));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("runtime/quillary")))
                     .entryList({QStringLiteral("*.socket")}, QDir::System)
                     .isEmpty())
        << "the killed start left no socket behind";

    QProcess again;
    ASSERT_TRUE(home.start(again));
    EXPECT_TRUE(
        home.waitFor(again, [&] { return home.probed() == QStringList{QStringLiteral("own-name-setup")}; }));
    EXPECT_FALSE(again.waitForFinished(0)) << "the new start ended";
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0);
}

// Starts at the same moment: one goes on with its window, the others hand over to it and end with 0. A start
// on other settings (another home, as the test suites have when they run in parallel) is another application
// and opens its own window beside them.
TEST_F(ExecutableTest, StartsAtOnceEndWithOneWindowPerSettingsFile) {
    runningApp::Home elsewhere;
    QProcess starts[3];
    QProcess other;
    for (QProcess& start : starts)
        ASSERT_TRUE(home.startAnother(start));
    ASSERT_TRUE(elsewhere.start(other));
    // QProcess learns that a process ended only while it waits.
    const auto stillRunning = [&] {
        return std::count_if(std::begin(starts), std::end(starts), [](QProcess& p) {
            return !p.waitForFinished(10) && p.state() == QProcess::Running;
        });
    };
    QDeadlineTimer deadline(60000);
    while (stillRunning() > 1 && !deadline.hasExpired()) {
    }
    ASSERT_EQ(stillRunning(), 1);
    QProcess* window = nullptr;
    for (QProcess& start : starts) {
        if (start.state() == QProcess::Running) {
            window = &start;
            continue;
        }
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start.exitCode(), 0);
    }
    EXPECT_TRUE(home.waitFor(*window, [&] { return !home.probed().isEmpty(); }));
    EXPECT_TRUE(elsewhere.waitFor(other, [&] { return !elsewhere.probed().isEmpty(); }));
    // The starts that ended named no window of theirs.
    EXPECT_EQ(home.probed(), QStringList{QStringLiteral("own-name-setup")});
    EXPECT_EQ(elsewhere.probed(), QStringList{QStringLiteral("own-name-setup")});
    for (QProcess* app : {window, &other}) {
        EXPECT_FALSE(app->waitForFinished(0)) << "a start with a window ended";
        app->terminate();
        ASSERT_TRUE(app->waitForFinished(60000));
        EXPECT_EQ(app->exitCode(), 0);
    }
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
