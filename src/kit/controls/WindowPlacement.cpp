#include "kit/controls/WindowPlacement.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void centreOver(QWidget* dialog, QWidget* window) {
    if (!dialog || !window)
        return;
    QWidget* host = window->window();
    // Measured as it will show: polished (which may change its fonts) and laid out again.
    dialog->ensurePolished();
    QCoreApplication::sendPostedEvents(dialog, QEvent::LayoutRequest);
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    const QRect inner = host->geometry();
    QRect frame = host->frameGeometry();
    // Qt may take a frame's thickness from a frame the window manager has only begun to draw; such a
    // frame does not hold the window.
    if (!frame.contains(inner))
        frame = inner;
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    QRect placed(QPoint(0, 0), dialog->size().grownBy(margins));
    placed.moveCenter(frame.center());
    if (const QScreen* screen = host->screen()) {
        // On the screen, its title bar first.
        const QRect area = screen->availableGeometry();
        placed.moveRight(std::min(placed.right(), area.right()));
        placed.moveLeft(std::max(placed.left(), area.left()));
        placed.moveBottom(std::min(placed.bottom(), area.bottom()));
        placed.moveTop(std::max(placed.top(), area.top()));
    }
    // The native window is made now so that its transient parent is set before it shows, and so that Qt
    // reads a position as the frame's only once the frame is known: until the window manager has framed a
    // window, a position places its inside.
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle(); handle && host->windowHandle())
        handle->setTransientParent(host->windowHandle());
    const QRect dialogFrame = dialog->frameGeometry();
    const bool framed = dialogFrame != dialog->geometry() && dialogFrame.contains(dialog->geometry());
    // A position of its own also keeps Qt from placing the dialog by its own guess when it shows.
    dialog->move(framed ? placed.topLeft() : placed.topLeft() + QPoint(margins.left(), margins.top()));
}
