#pragma once

#include "appmodel/window/RoomBoardModel.h"
#include "core/SavedRoom.h"
#include "kit/appearance/ProductAppearance.h"
#include "kit/appearance/ProductInterfaceSize.h"
#include "kit/appearance/ThemeManager.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/sim/SimDesktop.h"
#include "update/UpdateController.h"
#include "window/QuillaryApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

// The application on its own defaults in a temporary folder, with an updater that never starts and a trust
// check the test sets. Used by the window tests and by the screenshot program.
struct AppScene {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    // The defaults the application runs on.
    Preferences* settings = &prefs;
    bool trusted = true;
    QList<QUrl> opened;
    UpdateController updates{[] { return std::unique_ptr<upd::Updater>(); }};
    // The desktop the room actions drive; none gives the scene a simulated messenger of its own on virtual
    // time, with no rooms.
    std::optional<KakaoPlatform> messenger;
    VirtualClock clock;
    std::unique_ptr<sim::SimDesktop> desk;
    // Last, so it goes before the desktop it drives.
    std::unique_ptr<QuillaryApp> app;

    // An operation cut off by the scene's end wakes up on the event loop: it ends here, while the desktop it
    // drives is still there, and not in a later test of the same process.
    ~AppScene() {
        app.reset();
        clock.settle();
    }

    QString downloads() const { return dir.filePath(QStringLiteral("Downloads")); }

    // Builds the application; `ownName` empty shows the first-run setup.
    void start(const QString& ownName = {}) {
        QDir().mkpath(downloads());
        if (!ownName.isEmpty())
            settings->setValue(QuillaryApp::ownNameKey, ownName);
        QuillaryApp::Environment env;
        env.preferences = settings;
        env.downloads = downloads();
        env.isTrusted = [this] { return trusted; };
        env.open = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        env.updates = &updates;
        if (!messenger) {
            os::Services services;
            services.home = dir.filePath(QStringLiteral("home"));
            services.downloads = downloads();
            desk = std::make_unique<sim::SimDesktop>(clock, services, sim::Scenario{});
            messenger = KakaoPlatform::of(*desk, clock, services);
        }
        env.platform = messenger;
        app = std::make_unique<QuillaryApp>(env);
        app->mainWindow()->resize(QuillaryApp::defaultWidth, QuillaryApp::defaultHeight);
        app->mainWindow()->show();
        settle();
    }

    // Three registered rooms, the first exported.
    void seedRooms() {
        const QDateTime exported(QDate(2024, 5, 12), QTime(6, 4), Qt::UTC);
        SavedRoom::store({{QUuid::createUuid(), QStringLiteral("가족"), exported},
                          {QUuid::createUuid(),
                           QStringLiteral("2024 봄 제주 여행 준비방 (3박 4일 일정 공유)"), std::nullopt},
                          {QUuid::createUuid(), QStringLiteral("Book Club"), exported.addDays(-3)}},
                         prefs);
    }

    void setLook(ProductAppearance mode, int percent) {
        prefs.setValue(QuillaryApp::appearanceKey, mode.rawValue());
        prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        settle();
    }

    QImage grab() {
        settle();
        return app->mainWindow()->grab().toImage();
    }

    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// The user the demo-account tests run as: home (with its Documents) and Downloads inside the scene's folder.
inline os::Services demoUser(const AppScene& scene) {
    os::Services services;
    services.home = scene.dir.filePath(QStringLiteral("home"));
    QDir().mkpath(services.home + QStringLiteral("/Documents"));
    services.fullName = QStringLiteral("김민수");
    services.downloads = scene.downloads();
    services.volumeNameOf = [](const QString&) { return QStringLiteral("Macintosh HD"); };
    QDir().mkpath(services.downloads);
    return services;
}

// Types `text` as key presses carrying the characters (Hangul included).
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// A click of the left button at `at` in `widget`, handed to the widget itself as a button's click() would be:
// what a window-modal sheet holds back from the pointer still arrives.
inline void clickAt(QWidget* widget, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
