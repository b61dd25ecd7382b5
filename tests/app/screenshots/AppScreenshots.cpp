// Shows the main window offscreen, first with the first-run setup, then with three registered rooms, then
// with the room editor, in light and dark at 100 % and 130 %, and writes one PNG of each.
#include "../AppScene.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        // The room editor renaming a room, with the permission card in place of the picker button.
        AppScene editor;
        editor.trusted = false;
        editor.seedRooms();
        editor.start(QStringLiteral("김민수"));
        editor.app->boardModel()->rooms.beginNameEdit(editor.app->boardModel()->rooms.rooms().first());
        shoot(editor, QStringLiteral("editor"));
    }
    return 0;
}
