#include "kit/controls/WindowPlacement.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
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

bool windowUp(const QWidget* widget) {
    if (!widget)
        return false;
    const QWidget* host = widget->window();
    return host->isVisible() && host->windowHandle() && host->windowHandle()->isExposed();
}

namespace {

// Watches a window until it is up, then runs its work once and goes.
class WindowUpWatch : public QObject {
public:
    WindowUpWatch(QWidget* host, QObject* context, std::function<void()> then)
        : QObject(context), host(host), then(std::move(then)) {
        // The native window is made as the widget first shows.
        host->installEventFilter(this);
        watchNativeWindow();
        check();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
            watchNativeWindow();
        if (event->type() == QEvent::Expose)
            check();
        return false;
    }

private:
    void watchNativeWindow() {
        if (host && host->windowHandle() && host->windowHandle() != native) {
            native = host->windowHandle();
            native->installEventFilter(this);
        }
    }
    void check() {
        if (fired || !windowUp(host))
            return;
        fired = true;
        // After the event that brought the window up has been handled.
        QTimer::singleShot(0, this, [this] {
            if (host)
                then();
            deleteLater();
        });
    }

    QPointer<QWidget> host;
    QPointer<QWindow> native;
    std::function<void()> then;
    bool fired = false;
};

} // namespace

void whenWindowUp(QWidget* widget, QObject* context, std::function<void()> then) {
    if (widget && context)
        new WindowUpWatch(widget->window(), context, std::move(then));
}
