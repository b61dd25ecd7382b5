#pragma once

// Waits for a window manager's placement in the tests that run under one (tests/app/with-window-manager.sh).

#include <QGuiApplication>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace fixtures {

// Until the window manager has framed `widget`'s window and left the frame where it is: a window manager
// frames and places a window some time after it maps, and one that starts late frames a window already up.
// Nothing to wait for where no window manager frames windows (offscreen). False when the window was not
// framed, or did not come to rest, in time.
inline bool waitUntilFramed(QWidget* widget) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    if (!QTest::qWaitFor([&] { return widget->frameGeometry() != widget->geometry(); }, 2000))
        return false;
    QRect before;
    return QTest::qWaitFor(
        [&] {
            const QRect now = widget->frameGeometry();
            const bool still = now == before;
            before = now;
            QTest::qWait(100);
            return still;
        },
        2000);
}

} // namespace fixtures
