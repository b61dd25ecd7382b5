#include "kit/controls/WindowPlacement.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <optional>

void centreOver(QWidget* dialog, QWidget* window) {
    if (!dialog || !window)
        return;
    QWidget* host = window->window();
    // Measured as it will show: polished (which may change its fonts) and laid out again.
    dialog->ensurePolished();
    QCoreApplication::sendPostedEvents(dialog, QEvent::LayoutRequest);
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    const auto marginsOf = [](const QWidget* widget) -> std::optional<QMargins> {
        const QRect inner = widget->geometry();
        const QRect frame = widget->frameGeometry();
        // Qt may take a frame's thickness from a frame the window manager has only begun to draw; such a
        // frame does not hold the window.
        if (frame == inner || !frame.contains(inner))
            return std::nullopt;
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    // The dialog's own frame once it has one, else one as thick as the window's.
    const QMargins margins = marginsOf(dialog).value_or(marginsOf(host).value_or(QMargins()));
    QRect placed(QPoint(0, 0), dialog->size().grownBy(margins));
    placed.moveCenter(host->frameGeometry().center());
    if (const QScreen* screen = host->screen()) {
        // On the screen, its title bar first.
        const QRect area = screen->availableGeometry();
        placed.moveRight(std::min(placed.right(), area.right()));
        placed.moveLeft(std::max(placed.left(), area.left()));
        placed.moveBottom(std::min(placed.bottom(), area.bottom()));
        placed.moveTop(std::max(placed.top(), area.top()));
    }
    // The geometry of the inside, set before the dialog's native window is made: the position goes to the
    // window manager with the window itself, and keeps Qt from placing the dialog by a guess of its own.
    // Qt's placement moves a window made at the screen's corner just before it shows, and the window manager
    // sometimes maps it where it was made, its title bar off the screen; and a position given as the frame's
    // lands a title bar's height off while Qt does not know the frame yet.
    dialog->setGeometry(QRect(placed.topLeft() + QPoint(margins.left(), margins.top()), dialog->size()));
}

namespace {

// Waits on a window for its first exposure, then runs its job on the next turn of the event loop, after the
// window system's events that came with the mapping (the window manager's placement among them).
class PlacementWait : public QObject {
public:
    PlacementWait(QWindow* window, QObject* context, std::function<void()> then)
        : QObject(window), context(context), then(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (context)
                        then();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QObject> context;
    std::function<void()> then;
};

} // namespace

void whenPlaced(QWidget* window, QObject* context, std::function<void()> then) {
    if (!window || !context)
        return;
    QWidget* host = window->window();
    QWindow* native = host->windowHandle();
    // A window never shown has no place to wait for.
    if (!native || native->isExposed()) {
        then();
        return;
    }
    new PlacementWait(native, context, std::move(then));
}
