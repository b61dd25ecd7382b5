// Shows the main window offscreen, first with the first-run setup, then with three registered rooms, then
// with its application menu open, then with the room editor, in light and dark at 100 % and 130 %, and
// writes one PNG of each; then the window started at 130 %, the transcript and folder choosers and the alert
// of an unreadable transcript.
#include "../AppScene.h"
#include "OffscreenScreen.h"

#include "archive/TranscriptChooser.h"
#include "core/TranscriptError.h"
#include "kit/controls/ProductAlert.h"
#include "kit/controls/QuillExportFolder.h"
#include "rooms/RoomBoard.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <QFileDialog>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char** argv) {
    // Offscreen, on a screen where the windows open at their own sizes.
    QTemporaryDir screen;
    offscreenScreen::use(screen.path());
    // The screenshots show the Korean interface as a Korean user sees it.
    qputenv("TZ", "Asia/Seoul");
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    QTextStream console(stdout);

    const auto shoot = [&](AppScene& scene, const QString& name) {
        for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
            for (int percent : {100, 130}) {
                scene.setLook(mode, percent);
                const QString file = QDir(out).filePath(
                    QStringLiteral("%1-%2-%3.png").arg(name, mode.rawValue()).arg(percent));
                scene.grab().save(file);
                console << file << '\n';
            }
        }
    };

    {
        AppScene setup;
        setup.start();
        shoot(setup, QStringLiteral("setup"));
    }
    {
        AppScene rooms;
        rooms.seedRooms();
        rooms.start(QStringLiteral("김민수"));
        shoot(rooms, QStringLiteral("main"));
    }
    {
        // The main window with its application menu open: the menu bar and the menu in the mode in force.
        AppScene menus;
        menus.seedRooms();
        menus.start(QStringLiteral("김민수"));
        QMenuBar* bar = menus.app->mainWindow()->menuBar();
        QMenu* menu = bar->actions().first()->menu();
        for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
            for (int percent : {100, 130}) {
                menus.setLook(mode, percent);
                const QPoint at = bar->actionGeometry(bar->actions().first()).bottomLeft();
                menu->popup(bar->mapToGlobal(at));
                AppScene::settle();
                QImage shot = menus.grab();
                QPainter painter(&shot);
                painter.drawImage(bar->mapTo(menus.app->mainWindow(), at), menu->grab().toImage());
                painter.end();
                menu->hide();
                const QString file =
                    QDir(out).filePath(QStringLiteral("menu-%1-%2.png").arg(mode.rawValue()).arg(percent));
                shot.save(file);
                console << file << '\n';
            }
        }
    }
    {
        // The room editor renaming a room, with the permission card in place of the picker button.
        AppScene editor;
        editor.trusted = false;
        editor.seedRooms();
        editor.start(QStringLiteral("김민수"));
        editor.app->boardModel()->rooms.beginNameEdit(editor.app->boardModel()->rooms.rooms().first());
        shoot(editor, QStringLiteral("editor"));
    }
    const auto write = [&](QWidget* widget, const QString& name) {
        AppScene::settle();
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        widget->grab().save(file);
        console << file << '\n';
    };
    for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
        for (int percent : {100, 130}) {
            // Started at the size, not changed to it.
            AppScene scene;
            scene.seedRooms();
            for (const char* name :
                 {"가족_2024-05-12_153000.txt", "Book Club_2024-05-09_090500.txt", "받은 대화.csv"}) {
                QDir().mkpath(scene.downloads());
                QFile file(QDir(scene.downloads()).filePath(QString::fromUtf8(name)));
                if (file.open(QIODevice::WriteOnly))
                    file.write("가족 카카오톡 대화\n");
            }
            scene.prefs.setValue(QuillaryApp::appearanceKey, mode.rawValue());
            scene.prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
            scene.start(QStringLiteral("김민수"));
            const QString look = QStringLiteral("%1-%2").arg(mode.rawValue()).arg(percent);
            write(scene.app->mainWindow(), QStringLiteral("main-started-") + look);

            ArchiveFeature* archive = scene.app->board()->findChild<ArchiveFeature*>();
            archive->chooser().chooseTranscript();
            if (auto* files = scene.app->mainWindow()->findChild<QFileDialog*>()) {
                write(files, QStringLiteral("transcript-chooser-") + look);
                files->reject();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QuillExportFolder::choose(scene.app->mainWindow(), scene.downloads(), [](const QString&) {});
            if (auto* folders = scene.app->mainWindow()->findChild<QFileDialog*>()) {
                write(folders, QStringLiteral("folder-chooser-") + look);
                folders->reject();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            scene.app->boardModel()->archive.setTranscriptError(
                TranscriptError::message(TranscriptError::Kind::malformedExport));
            if (ProductAlert* alert = scene.app->sheets()->alert()) {
                write(alert, QStringLiteral("alert-") + look);
                alert->done(0);
            }
        }
    }
    return 0;
}
