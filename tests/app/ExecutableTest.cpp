#include "FileWrites.h"
#include "TranscriptFiles.h"
#include "core/ChatPDF.h"
#include "core/SavedRoom.h"
#include "platform/sim/DemoAccount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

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

    QString downloads() const { return home.filePath(QStringLiteral("Downloads")); }

    QStringList probed() const {
        QFile f(probe);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until `done` holds or the application ends; whether `done` held.
    static bool waitFor(QProcess& app, const std::function<bool()>& done, int milliseconds = 120000) {
        QDeadlineTimer deadline(milliseconds);
        while (!done() && !deadline.hasExpired() && app.state() == QProcess::Running)
            QThread::msleep(20);
        return done();
    }

    void start(QProcess& app, const QString& open = {}) {
        QFile::remove(probe);
        QProcessEnvironment env = environment();
        if (!open.isEmpty())
            env.insert(QStringLiteral("QUILLARY_TEST_OPEN"), open);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUILLARY_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted(20000));
    }

    // Starts the application, waits until its window shows `content`, closes the window and expects a clean
    // exit with code 0.
    void runUntil(const QString& content) {
        QProcess app;
        start(app);
        waitFor(app, [&] { return probed().contains(content); });
        EXPECT_EQ(probed(), QStringList{content});
        // The session ends: the application quits.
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

// Whatever is open and whatever runs, a quit ends the whole process within a second; a PDF being written
// leaves nothing under its name, no copy and no temporary folder, whatever it is drawing (one message of
// megabytes too), and a TXT save leaves no record of a save.
TEST_F(ExecutableTest, QuittingEndsTheWholeProcessWithinASecondWhateverIsOpen) {
    {
        QSettings defaults(defaultsFile(), QSettings::IniFormat);
        defaults.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
        SavedRoom::store({{QUuid::createUuid(), QStringLiteral("가족"), std::nullopt}}, defaults);
    }
    // The demo messenger lets the application drive it.
    sim::DemoAccount account(
        home.filePath(QStringLiteral("data/Quillary/Quillary/") + sim::DemoAccount::folderName));
    account.load();
    account.setTrusted(true);

    const QString pdf = home.filePath(QStringLiteral("small.pdf"));
    ChatPDF::write(
        ChatTranscript::read(
            fixtures::writeTranscript(home.filePath(QStringLiteral("small")),
                                      fixtures::chatRoom(QStringLiteral("작은 방"), {QStringLiteral("엄마")}),
                                      QDateTime(QDate(2024, 5, 2), QTime(9, 0))),
            std::nullopt),
        QStringLiteral("김민수"), pdf, {}, {}, {});
    // Long enough that its PDF is still being written when the signal comes.
    const QString longTranscript = fixtures::writeTranscript(
        home.filePath(QStringLiteral("long")),
        fixtures::chatRoom(QStringLiteral("긴 대화"), {QStringLiteral("엄마"), QStringLiteral("김민수")},
                           40000),
        QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    const QString longRoom = downloads() + QStringLiteral("/Quillary/긴 대화");
    // The export is drawing: its temporary folder stands while the PDF is written into it.
    const auto drawingIn = [](const QString& room) {
        return !QDir(room).entryList({QStringLiteral(".quillary-*")}, QDir::Dirs | QDir::Hidden).isEmpty();
    };
    const auto drawing = [&] { return drawingIn(longRoom); };
    // One message of 2 MB with no break opportunity, drawn page after page for seconds.
    sim::Room unbroken = fixtures::chatRoom(QStringLiteral("긴 메시지"), {QStringLiteral("엄마")}, 1);
    unbroken.messages.front().text.clear();
    for (int i = 0; unbroken.messages.front().text.size() < 2'000'000; ++i)
        unbroken.messages.front().text += QStringLiteral("Ab3xQ9kLm2Zp7Rt%1").arg(i % 10);
    const QString unbrokenTranscript = fixtures::writeTranscript(
        home.filePath(QStringLiteral("unbroken")), unbroken, QDateTime(QDate(2024, 6, 2), QTime(8, 0)));
    const QString unbrokenRoom = downloads() + QStringLiteral("/Quillary/긴 메시지");
    // Well into the message: its temporary folder has stood for a second.
    QElapsedTimer sinceDrawing;
    const auto intoTheMessage = [&] {
        if (!drawingIn(unbrokenRoom))
            return false;
        if (!sinceDrawing.isValid())
            sinceDrawing.start();
        return sinceDrawing.elapsed() > 1000;
    };

    struct Case {
        const char* what;
        QString open;
        QString shown;                    // the probe's line once it is open
        int signal;                       // 0: the quit command ends it
        std::function<bool()> ready = {}; // waited for after the probe's line
        std::function<void()> after = {}; // checks once the process has ended
    };
    // The cut-off export: no PDF, no copy of its transcript, no temporary folder (looked at before the
    // next start tidies the room).
    const auto nothingLeftIn = [](const QString& room) {
        QDirIterator left(room, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (left.hasNext())
            ADD_FAILURE() << "left behind: " << left.next().toStdString();
    };
    const auto nothingLeft = [&] { nothingLeftIn(longRoom); };
    const Case cases[] = {
        {"settings window", QStringLiteral("settings"), QStringLiteral("settings"), SIGTERM},
        {"permission prompt", QStringLiteral("permission-prompt"), QStringLiteral("permission-prompt"),
         SIGINT},
        {"PDF window", QStringLiteral("pdf-window:") + pdf, QStringLiteral("pdf-window"), SIGHUP},
        {"PDF export", QStringLiteral("export:") + longTranscript, QStringLiteral("exporting"), SIGTERM,
         drawing, nothingLeft},
        {"PDF export of one long message", QStringLiteral("export:") + unbrokenTranscript,
         QStringLiteral("exporting"), SIGTERM, intoTheMessage, [&] { nothingLeftIn(unbrokenRoom); }},
        {"TXT save", QStringLiteral("save:가족"), QStringLiteral("saving"), SIGTERM},
        {"quit command over the settings window", QStringLiteral("quit-command"),
         QStringLiteral("quit-command"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess app;
        start(app, c.open);
        ASSERT_TRUE(waitFor(app, [&] { return probed().contains(c.shown); }));
        if (c.ready) {
            ASSERT_TRUE(waitFor(app, c.ready));
        }
        QElapsedTimer quitting;
        quitting.start();
        if (c.signal)
            ::kill(pid_t(app.processId()), c.signal);
        ASSERT_TRUE(app.waitForFinished(c.signal ? 5000 : 20000));
        if (c.signal) {
            EXPECT_LT(quitting.elapsed(), 1000);
        }
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        if (c.after)
            c.after();
    }
    // The cut-off save recorded nothing.
    QSettings defaults(defaultsFile(), QSettings::IniFormat);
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
        QFile::remove(probe + QStringLiteral(".drag"));
        QSettings(defaultsFile(), QSettings::IniFormat).remove(QStringLiteral("Settings"));
        QProcess app;
        start(app, QStringLiteral("settings-drag:") + c.end);
        ASSERT_TRUE(waitFor(app, [&] { return probed().contains(QStringLiteral("settings")); }));
        // Writes counted from here: the drag starts once the file below stands.
        fixtures::FileWrites writes(defaultsFile());
        QFile(probe + QStringLiteral(".drag")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(waitFor(app, [&] { return probed().contains(QStringLiteral("settings-moved")); }));
        if (c.signal)
            ::kill(pid_t(app.processId()), c.signal);
        ASSERT_TRUE(app.waitForFinished(20000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_EQ(writes.take(), 1);
        const QStringList lines = probed();
        const qsizetype moved = lines.indexOf(QStringLiteral("settings-moved"));
        ASSERT_LT(moved + 1, lines.size());
        const QByteArray left = QByteArray::fromBase64(lines[moved + 1].toLatin1());
        EXPECT_EQ(
            QSettings(defaultsFile(), QSettings::IniFormat).value(QStringLiteral("Settings")).toByteArray(),
            left);
    }
}

} // namespace
