#pragma once

// Waits for a window manager's placement in the tests that run under one (tests/app/with-window-manager.sh).

#include "kit/controls/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace fixtures {

// Until the window manager has framed `widget`'s window and left the frame where it is: a window manager
// frames and places a window some time after it maps, and one that starts late frames a window already up.
// Nothing to wait for where no window manager frames windows (offscreen). False when the window was not
// framed, or did not come to rest, in time: the bound is against a hang only, far above what a loaded machine
// takes.
inline bool waitUntilFramed(QWidget* widget) {
    constexpr int hangMilliseconds = 20000;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    if (!QTest::qWaitFor([&] { return frameGeometryOf(widget) != widget->geometry(); }, hangMilliseconds))
        return false;
    QRect before;
    return QTest::qWaitFor(
        [&] {
            const QRect now = frameGeometryOf(widget);
            const bool still = now == before;
            before = now;
            QTest::qWait(100);
            return still;
        },
        hangMilliseconds);
}

} // namespace fixtures
