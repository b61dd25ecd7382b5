/*
 * Drives the running application as two environment variables say and appends a line per step to a
 * file that another process can follow. install() notes the current content, connects to later
 * content and focus changes, and queues open() for the event loop. open() acts at once where it
 * can; where a step needs something that appears later, until() polls for it. Without a probe file
 * name nothing is connected.
 */
#include "window/EndToEndProbe.h"

#include "appmodel/actions/RoomActions.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/window/RoomBoardModel.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFWindow.h"
#include "platform/sim/DemoPermission.h"
#include "rooms/RoomBoard.h"
#include "setup/OwnNameSetup.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"
#include "window/QuillaryApp.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace endToEndProbe {

namespace {

void note(const QString& probe, const QString& line) {
    // The file is opened and closed for each line, so a reader sees the line as soon as this
    // returns. If it cannot be opened, the line is dropped.
    QFile file(probe);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// Runs `step` on each turn of a timer until it answers true.
void until(QObject* context, std::function<bool()> step, int intervalMilliseconds = 50) {
    // The context owns the timer, so polling ends with it at the latest. There is no time limit: a
    // step that keeps answering false is simply tried again.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (step())
            timer->deleteLater();
    });
    timer->start(intervalMilliseconds);
}

// Drags the settings window as a hand does, a move every 10 ms, then ends as `end` says.
void dragSettings(QuillaryApp& app, const QString& probe, const QString& end) {
    QMainWindow* window = app.settingsWindow().window();
    const QPoint start = window->pos();
    until(
        &app,
        [&app, probe, end, window, start, step = 0]() mutable {
            // Calls 1 to 40 place the window 4 pixels right and 3 down per step, counted from the
            // start position, so the last move leaves it at start + (160, 120). Call 41 moves
            // nothing and reports the frame.
            if (++step <= 40) {
                window->move(start + QPoint(step * 4, step * 3));
                return false;
            }
            note(probe, QStringLiteral("settings-moved"));
            note(probe, QString::fromLatin1(window->saveGeometry().toBase64()));
            // Any other ending leaves both windows open.
            if (end == QLatin1String("quit-key")) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
                // Sent through the application, so the event passes the filter that QuillaryApp
                // installs on it before the window gets it.
                QCoreApplication::sendEvent(window, &press);
            } else if (end == QLatin1String("close")) {
                app.mainWindow()->close();
                window->close();
            }
            return true;
        },
        10);
}

void open(QuillaryApp& app, sim::DemoPermission& permission, const QString& what, const QString& probe) {
    // Takes all that follows the first colon, so a path with colons stays whole:
    // "pdf-window:/a:b.pdf" gives "/a:b.pdf". Without a colon it is empty.
    const QString argument = what.section(QLatin1Char(':'), 1);
    if (what == QLatin1String("settings")) {
        app.showSettings();
        note(probe, what);
    } else if (what == QLatin1String("permission-prompt")) {
        permission.showPrompt();
        note(probe, what);
    } else if (what.startsWith(QLatin1String("pdf-window:"))) {
        app.pdfWindows().open(argument);
        note(probe, QStringLiteral("pdf-window"));
    } else if (what.startsWith(QLatin1String("export:")) && app.board()) {
        app.board()->findChild<ArchiveFeature*>()->opener().preparePDF(argument, std::nullopt);
        until(&app, [&app, probe] {
            // A sheet of another kind does not count here, and the polling goes on until a PDF
            // sheet stands.
            auto* sheet = app.sheets() ? qobject_cast<ChatPDFSheet*>(app.sheets()->shownSheet()) : nullptr;
            if (!sheet)
                return false;
            sheet->save();
            note(probe, QStringLiteral("exporting"));
            return true;
        });
    } else if (what.startsWith(QLatin1String("sheet:")) && app.board()) {
        app.board()->findChild<ArchiveFeature*>()->opener().preparePDF(argument, std::nullopt);
        until(&app, [&app, probe] {
            // Any shown sheet is enough here, since nothing is called on it.
            if (!app.sheets() || !app.sheets()->shownSheet())
                return false;
            app.showSettings();
            note(probe, QStringLiteral("sheet"));
            return true;
        });
    } else if (what.startsWith(QLatin1String("save:")) && app.board()) {
        auto* actions = app.board()->findChild<RoomActions*>();
        for (const SavedRoom& room : app.boardModel()->rooms.rooms())
            if (room.name == argument && actions) {
                actions->run(room.id, actions->exportAction());
                note(probe, QStringLiteral("saving"));
            }
    } else if (what.startsWith(QLatin1String("settings-drag:"))) {
        app.showSettings();
        note(probe, QStringLiteral("settings"));
        const QString go = probe + QStringLiteral(".drag");
        until(&app, [&app, probe, go, argument] {
            // The other process creates this file when it is ready for the drag; until then it is
            // looked for every 50 ms, the default interval.
            if (!QFile::exists(go))
                return false;
            dragSettings(app, probe, argument);
            return true;
        });
    } else if (what == QLatin1String("quit-command")) {
        app.showSettings();
        note(probe, what);
        // Triggered from the event loop, after the line above is in the file.
        QTimer::singleShot(200, &app, [&app] { app.quitAction()->trigger(); });
    }
}

} // namespace

void install(QuillaryApp& app, sim::DemoPermission& permission) {
    const QString probe = qEnvironmentVariable("QUILLARY_TEST_PROBE");
    if (probe.isEmpty())
        return;
    const auto content = [&app, probe] {
        note(probe, app.board() ? app.board()->objectName() : app.setup()->objectName());
    };
    QObject::connect(&app, &QuillaryApp::contentChanged, &app, content);
    // The application's constructor announced its first content before this connection existed, so
    // that content is noted by hand.
    content();
    // The window with the focus, each time it changes, in a file of its own.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &app, [probe] {
        const QWidget* active = QApplication::activeWindow();
        // With no active window, as when the focus leaves the application, the line is empty.
        note(probe + QStringLiteral(".active"), active ? active->objectName() : QString());
    });
    const QString what = qEnvironmentVariable("QUILLARY_TEST_OPEN");
    // Queued, so the step runs from the event loop after the caller has finished its own start-up
    // work.
    if (!what.isEmpty())
        QTimer::singleShot(0, &app, [&app, &permission, what, probe] { open(app, permission, what, probe); });
}

} // namespace endToEndProbe
