#pragma once

// The real `quillary` in a home of its own, and the ways of quitting it while something is open or running:
// the end-to-end tests check that each quit ends the whole process and leaves nothing, the quitting benchmark
// times them. QUILLARY_EXECUTABLE names the program.

#include "TranscriptFiles.h"
#include "core/ChatPDF.h"
#include "core/ChatTranscript.h"
#include "core/SavedRoom.h"
#include "platform/Preferences.h"
#include "platform/sim/DemoAccount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace runningApp {

// A home for the application under the offscreen platform, where it names its window's content in the probe
// file each time the content changes. Automatic update checks are off: nothing reaches the network.
class Home {
public:
    Home() {
        QDir().mkpath(filePath(QStringLiteral("runtime")));
        QFile::setPermissions(filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Preferences defaults(defaultsFile());
        defaults.setValue(QStringLiteral("updater/automaticChecks"), false);
    }

    QString filePath(const QString& name) const { return home.filePath(name); }
    QString defaultsFile() const { return filePath(QStringLiteral("config/Quillary/Quillary.conf")); }
    QString downloads() const { return filePath(QStringLiteral("Downloads")); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLARY_TEST_PROBE"), probe);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // Where the application names its window's content; the probe's other files are named after it.
    QString probeFile() const { return probe; }

    QStringList probed() const {
        QFile f(probe);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The object names of the windows that took the focus, in turn.
    QStringList activated() const {
        QFile f(probe + QStringLiteral(".active"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts the application; with `open`, its probe opens that at once (QUILLARY_TEST_OPEN). Whether it
    // started.
    bool start(QProcess& app, const QString& open = {}) const {
        QFile::remove(probe);
        QFile::remove(probe + QStringLiteral(".active"));
        return startAnother(app, open);
    }
    // The same, keeping what the probe has from the starts before (one still running, say).
    bool startAnother(QProcess& app, const QString& open = {}) const {
        QProcessEnvironment env = environment();
        if (!open.isEmpty())
            env.insert(QStringLiteral("QUILLARY_TEST_OPEN"), open);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUILLARY_EXECUTABLE), {});
        return app.waitForStarted(20000);
    }

    // Waits until `done` holds or the application ends; whether `done` held.
    static bool waitFor(QProcess& app, const std::function<bool()>& done, int milliseconds = 120000) {
        QDeadlineTimer deadline(milliseconds);
        while (!done() && !deadline.hasExpired() && app.state() == QProcess::Running)
            QThread::msleep(20);
        return done();
    }

private:
    QTemporaryDir home;
    QString probe = home.filePath(QStringLiteral("probe"));
};

// One way of quitting: what is open or running when the quit comes, and how it comes.
struct Quit {
    const char* what;
    QString open;                     // what the probe opens
    QString shown;                    // the probe's line once it is open
    int signal;                       // 0: the quit command ends it
    std::function<bool()> ready = {}; // waited for after the probe's line
    QString room = {};                // an export's room folder, in which its quit must leave nothing
};

// Readies `home` for the quits (the user's name, one room "가족" to save, the demo messenger letting the
// application drive it, a small PDF and two transcripts whose PDFs take seconds to draw) and lists them.
inline std::vector<Quit> quits(const Home& home) {
    {
        Preferences defaults(home.defaultsFile());
        defaults.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
        SavedRoom::store({{QUuid::createUuid(), QStringLiteral("가족"), std::nullopt}}, defaults);
    }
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
    const QString longRoom = home.downloads() + QStringLiteral("/Quillary/긴 대화");
    // The export is drawing: its temporary folder stands while the PDF is written into it.
    const auto drawingIn = [](const QString& room) {
        return !QDir(room).entryList({QStringLiteral(".quillary-*")}, QDir::Dirs | QDir::Hidden).isEmpty();
    };
    // One message of 2 MB with no break opportunity, drawn page after page for seconds.
    sim::Room unbroken = fixtures::chatRoom(QStringLiteral("긴 메시지"), {QStringLiteral("엄마")}, 1);
    unbroken.messages.front().text.clear();
    for (int i = 0; unbroken.messages.front().text.size() < 2'000'000; ++i)
        unbroken.messages.front().text += QStringLiteral("Ab3xQ9kLm2Zp7Rt%1").arg(i % 10);
    const QString unbrokenTranscript = fixtures::writeTranscript(
        home.filePath(QStringLiteral("unbroken")), unbroken, QDateTime(QDate(2024, 6, 2), QTime(8, 0)));
    const QString unbrokenRoom = home.downloads() + QStringLiteral("/Quillary/긴 메시지");
    // Well into the message: its temporary folder has stood for a second (timed anew for each start).
    const auto intoTheMessage = [drawingIn, unbrokenRoom, since = std::make_shared<QElapsedTimer>()] {
        if (!drawingIn(unbrokenRoom)) {
            since->invalidate();
            return false;
        }
        if (!since->isValid())
            since->start();
        return since->elapsed() > 1000;
    };

    return {
        {"settings window", QStringLiteral("settings"), QStringLiteral("settings"), SIGTERM},
        {"permission prompt", QStringLiteral("permission-prompt"), QStringLiteral("permission-prompt"),
         SIGINT},
        {"PDF window", QStringLiteral("pdf-window:") + pdf, QStringLiteral("pdf-window"), SIGHUP},
        {"PDF export", QStringLiteral("export:") + longTranscript, QStringLiteral("exporting"), SIGTERM,
         [drawingIn, longRoom] { return drawingIn(longRoom); }, longRoom},
        {"PDF export of one long message", QStringLiteral("export:") + unbrokenTranscript,
         QStringLiteral("exporting"), SIGTERM, intoTheMessage, unbrokenRoom},
        {"TXT save", QStringLiteral("save:가족"), QStringLiteral("saving"), SIGTERM},
        {"quit command over the settings window", QStringLiteral("quit-command"),
         QStringLiteral("quit-command"), 0},
    };
}

} // namespace runningApp
