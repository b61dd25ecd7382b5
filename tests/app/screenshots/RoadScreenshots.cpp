// Walks the first road of a new user through the real window system (run it under xvfb-run) on the demo
// account and writes a PNG of each step: the name, a room, its files, its transcript in the archive, the
// PDF sheet and the PDF window, then the number sheet, the room picker, the permission card and the
// application's settings pages.
#include "../AppScene.h"

#include "actions/WorkspaceActions.h"
#include "appmodel/Desktop.h"
#include "appmodel/actions/RoomActions.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "archive/ArchiveFileRow.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFWindow.h"
#include "picker/ChatNumberPicker.h"
#include "picker/ChatPicker.h"
#include "platform/WorkerPools.h"
#include "platform/sim/DemoAccount.h"
#include "rooms/MainPane.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomEditorPane.h"
#include "setup/OwnNameSetup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream console(stdout);

// Lets the window system draw for a moment of real time.
void pause(int ms = 300) {
    // A nested event loop rather than a sleep, so that paint events and replies from the window
    // system are handled while the time passes.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ties the application to a simulated desktop that runs on a virtual clock, and walks it through
// the steps. The constructor builds clock, services, desktop and messenger in that order, each
// resting on the ones before it, and walk starts the scene only after that. Waiting for the
// application goes through until, on virtual time; waiting for the screen goes through pause, on
// real time.
struct Road {
    QString out;
    AppScene scene;
    VirtualClock clock;
    os::Services services;
    std::unique_ptr<sim::SimDesktop> desk;
    int step = 0;

    explicit Road(QString folder) : out(std::move(folder)) {
        clock.watchPool(workerPools::userInitiated());
        clock.watchPool(workerPools::utility());
        services = demoUser(scene);
        desk = std::make_unique<sim::SimDesktop>(clock, services, sim::DemoAccount::generate());
        scene.messenger = KakaoPlatform::of(*desk, clock, services);
    }
    // Members are destroyed in reverse order, so desk, services and clock would go before scene.
    // Resetting the application first keeps it from outliving the desktop and clock its messenger
    // was built on.
    ~Road() { scene.app.reset(); }

    // The ten minutes are counted on the virtual clock. False means the condition did not come
    // about in that time.
    bool until(const std::function<bool()>& done) { return clock.runUntil(done, std::chrono::minutes(10)); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }
    WorkspaceActions* controls() {
        return qobject_cast<WorkspaceActions*>(scene.app->board()->mainPane()->actions());
    }

    // The screen under `window` (its dialogs included) on a real window system, else the widget alone.
    void shoot(const QString& name, QWidget* window = nullptr) {
        // The order matters: the application's pending work is finished first, then replaced
        // widgets are deleted, and only then is the window system given real time to draw what
        // remains.
        clock.settle();
        // Replaced views go as they would in the application's own event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pause();
        QWidget* target = window ? window : scene.app->mainWindow();
        QImage image;
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            // Window id 0 stands for the whole screen, so the frame rectangle cuts out whatever is
            // visible there, dialogs on top and window borders included.
            const QRect frame = target->frameGeometry();
            image = target->screen()
                        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .toImage();
        } else {
            image = target->grab().toImage();
        }
        // The step is counted up before use and padded to two digits, so the first picture is
        // road-01-setup.png and the second road-02-add-room.png. A picture that is skipped takes
        // no number, and those after it move up by one.
        const QString file = QDir(out).filePath(
            QStringLiteral("road-%1-%2.png").arg(++step, 2, 10, QLatin1Char('0')).arg(name));
        image.save(file);
        console << file << '\n';
        console.flush();
    }
    // Puts a sheet in the middle of the main window, where a window manager would.
    void centre(QWidget* dialog) {
        // For a main window of 1000 by 700 at 0,0 the centre is 499,349, so a dialog of 400 by 300
        // goes to 299,199.
        const QRect main = scene.app->mainWindow()->geometry();
        dialog->move(main.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
        pause(100);
    }
    // Only a visible dialog counts, because a closed one can remain a child of the main window
    // until it is deleted. The result is null if none appears before the wait runs out.
    template <typename T> T* shownDialog() {
        T* found = nullptr;
        until([&] {
            for (T* d : scene.app->mainWindow()->findChildren<T*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }

    // Each step builds on the state the previous one left, so they cannot be reordered freely.
    // False is returned where a window or widget that the following steps need is missing.
    bool walk() {
        scene.start();
        scene.app->mainWindow()->move(0, 0);
        typeText(scene.app->setup()->nameField(), QStringLiteral("김민수"));
        shoot(QStringLiteral("setup"));
        scene.app->setup()->startButton()->click();
        // The board is tested for null first, as it may not exist until the setup is finished.
        if (!until([&] { return scene.app->board() && scene.app->board()->isVisible(); }))
            return false;

        scene.app->addRoomAction()->trigger();
        until([&] { return scene.app->board()->showsEditor(); });
        // This pointer is kept for the whole walk: the second room and the room picker use the
        // same pane.
        RoomEditorPane* editor = scene.app->board()->editorPane();
        typeText(editor->nameField(), QStringLiteral("회사 동기"));
        shoot(QStringLiteral("add-room"));
        editor->primaryButton()->click();
        until([&] { return controls() && controls()->drawerMenu(); });
        shoot(QStringLiteral("room"));

        // The action is triggered directly, so the menu is never opened and does not cover the
        // next picture.
        controls()->drawerMenu()->findChild<QAction*>(QStringLiteral("download-files"))->trigger();
        until([&] { return !board().action.running(); });
        shoot(QStringLiteral("files-downloaded"));

        controls()->exportButton()->click();
        until([&] { return !board().action.running(); });
        const QUuid room = board().rooms.rooms().first().id;
        // The end of the action does not yet mean that the archive lists the new file, so the
        // listing for this room is awaited before its row is looked up.
        until([&] { return !board().archive.exportsByRoom().value(room).isEmpty(); });
        shoot(QStringLiteral("txt-saved"));

        auto* row = scene.app->board()->findChild<ArchiveFileRow*>(QStringLiteral("archive-file-row"));
        if (!row)
            return false;
        row->findChild<QAbstractButton*>(QStringLiteral("archive-row-pdf"))->click();
        ChatPDFSheet* sheet = shownDialog<ChatPDFSheet>();
        if (!sheet)
            return false;
        centre(sheet);
        shoot(QStringLiteral("pdf-sheet"));
        sheet->findChild<QAbstractButton*>(QStringLiteral("pdf-sheet-export"))->click();
        until([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); });
        shoot(QStringLiteral("pdf-saved"));
        // Copied before the click, so that the path is still at hand if opening the PDF changes
        // the sheet. The window is then looked up by this same path.
        const QString pdf = std::get<ChatPDFSheet::Saved>(sheet->phase()).result.pdf;
        sheet->findChild<QAbstractButton*>(QStringLiteral("pdf-sheet-open-pdf"))->click();
        ChatPDFWindow* window = scene.app->pdfWindows().window(pdf);
        if (!window)
            return false;
        // Placed to the right of the main window, because the picture is cut from the screen and
        // would show anything overlapping it.
        window->move(scene.app->mainWindow()->frameGeometry().right() + 10, 0);
        pause(800);
        shoot(QStringLiteral("pdf-window"), window);
        window->close();

        // Two rooms named "가족": the number sheet.
        board().rooms.choose(std::nullopt);
        scene.app->addRoomAction()->trigger();
        until([&] { return scene.app->board()->showsEditor(); });
        typeText(editor->nameField(), QStringLiteral("가족"));
        editor->primaryButton()->click();
        // The first room was deselected above, so this waits for the new room's row rather than
        // meeting the old one.
        until([&] { return controls() && controls()->exportButton(); });
        controls()->exportButton()->click();
        until([&] { return !board().action.running(); });
        if (ChatNumberPicker* numbers = shownDialog<ChatNumberPicker>()) {
            centre(numbers);
            shoot(QStringLiteral("number-sheet"));
            numbers->numberButton(1)->click();
            until([&] { return !board().action.running(); });
            shoot(QStringLiteral("second-family-saved"));
        }

        // The room picker from the add-room pane.
        scene.app->addRoomAction()->trigger();
        until([&] { return scene.app->board()->showsEditor(); });
        editor->pickButton()->click();
        if (ChatPicker* picker = shownDialog<ChatPicker>()) {
            // The picker becomes visible while it is still loading; without this wait the picture
            // could miss the rooms.
            until([&] { return !picker->loading(); });
            centre(picker);
            shoot(QStringLiteral("room-picker"));
            picker->cancelButton()->click();
        }
        board().rooms.setShowingAdd(false);

        // Without the permission.
        desk->setTrusted(false);
        // The simulated desktop and the scene each keep their own flag, so both are withdrawn to
        // agree. The refresh then makes the application look at the permission again.
        scene.trusted = false;
        scene.app->accessibility().refresh();
        shoot(QStringLiteral("permission-missing"));

        // The application's settings pages.
        scene.app->showSettings();
        QMainWindow* settings = scene.app->settingsWindow().window();
        if (!settings)
            return false;
        settings->move(0, 0);
        for (const QString& pane :
             {QStringLiteral("general"), QStringLiteral("exports"), QStringLiteral("permissions")}) {
            // The same window is reused for every page; opening a page by its id replaces the one
            // shown before.
            if (auto* model = settings->findChild<ProductSettings*>())
                model->open(pane);
            shoot(QStringLiteral("settings-") + pane, settings);
        }
        return true;
    }
};

} // namespace

// No platform is forced here, so the one from the environment applies, and shoot chooses its way
// of taking the picture accordingly.
int main(int argc, char** argv) {
    qputenv("TZ", "Asia/Seoul");
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    // Created after QApplication, which its widgets need, and as a later local also destroyed
    // before it.
    Road road(out);
    // Pictures written before a failed step stay in the folder; the exit code tells the caller
    // that the set is incomplete.
    if (!road.walk()) {
        console << "road screenshots: a step did not come about\n";
        return 1;
    }
    return 0;
}
