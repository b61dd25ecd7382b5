#include "kit/controls/WindowPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

// The thickness of a frame the window manager has drawn around `widget`, if it has.
std::optional<QMargins> drawnMargins(const QWidget* widget) {
    const QRect inner = widget->geometry();
    const QRect frame = frameGeometryOf(widget);
    // Qt may take a frame's thickness from a frame the window manager has only begun to draw; such a frame
    // does not hold the window.
    if (frame == inner || !frame.contains(inner))
        return std::nullopt;
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// A window that opens where the window manager or the application puts it. Qt places pop-ups and tool tips
// against the screen itself, and a maximised or full-screen window takes the screen as it is.
bool keptWindow(const QWidget* widget) {
    if (!widget || !widget->isWindow() || widget->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    return !(widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// A window's own minimum size while a smaller one stands in for it on a small screen: the one its layout
// gives (which follows the layout's contents, a live change of the interface size too) or the one set on it.
class LoweredMinimum : public QObject {
public:
    explicit LoweredMinimum(QWidget* window) : QObject(window) { setObjectName(name()); }
    static QString name() { return QStringLiteral("lowered-minimum"); }
    static LoweredMinimum* of(const QWidget* window) {
        return dynamic_cast<LoweredMinimum*>(window->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
    }

    QSize own;
    QSize standIn;
    bool fromLayout = false;
};

// Caps `window`'s minimum size to `room`, and gives the window its own back as soon as that fits.
void giveWay(QWidget* window, const QSize& room) {
    LoweredMinimum* lowered = LoweredMinimum::of(window);
    const QSize current = window->minimumSize();
    QLayout* layout = window->layout();
    // A minimum set since is the window's own.
    if (lowered && current != lowered->standIn) {
        delete lowered;
        lowered = nullptr;
    }
    const QSize own = !lowered                        ? current
                      : lowered->fromLayout && layout ? layout->totalMinimumSize()
                                                      : lowered->own;
    const QSize allowed = own.boundedTo(room);
    if (allowed == current)
        return;
    if (allowed == own) {
        const bool fromLayout = lowered->fromLayout && layout;
        delete lowered;
        if (fromLayout) {
            // Left unset, the minimum is the layout's again, and follows it.
            window->setMinimumSize(0, 0);
            layout->invalidate();
            layout->activate();
        } else {
            window->setMinimumSize(own);
        }
        return;
    }
    if (!lowered) {
        lowered = new LoweredMinimum(window);
        lowered->fromLayout = layout && current == layout->totalMinimumSize();
    }
    lowered->own = own;
    window->setMinimumSize(allowed);
    lowered->standIn = window->minimumSize();
}

// Caps `window`'s size, minimum included, so that with `margins` around it it fits `area`.
void capTo(QWidget* window, const QRect& area, const QMargins& margins) {
    const QSize room = area.size().shrunkBy(margins).expandedTo(QSize(1, 1));
    giveWay(window, room);
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size);
}

// `frame` moved within `area`; where it cannot be, its top-left corner, with the title bar, is.
QRect within(QRect frame, const QRect& area) {
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveTop(std::max(frame.top(), area.top()));
    return frame;
}

// Sets the geometry of the inside of a frame placed at `frame`. Given as the frame's, a position lands a
// title bar's height off while Qt does not know the frame yet.
void placeInside(QWidget* window, const QRect& frame, const QMargins& margins) {
    const QRect inner(frame.topLeft() + QPoint(margins.left(), margins.top()), window->size());
    if (inner != window->geometry())
        window->setGeometry(inner);
}

} // namespace

void centreOver(QWidget* dialog, QWidget* window) {
    if (!dialog || !window)
        return;
    QWidget* host = window->window();
    // Measured as it will show: polished (which may change its fonts) and laid out again.
    dialog->ensurePolished();
    QCoreApplication::sendPostedEvents(dialog, QEvent::LayoutRequest);
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    // The dialog's own frame once it has one, else one as thick as the window's.
    const QMargins margins = drawnMargins(dialog).value_or(drawnMargins(host).value_or(QMargins()));
    const QScreen* screen = host->screen();
    if (screen)
        capTo(dialog, screen->availableGeometry(), margins);
    QRect placed(QPoint(0, 0), dialog->size().grownBy(margins));
    placed.moveCenter(frameGeometryOf(host).center());
    if (screen)
        placed = within(placed, screen->availableGeometry());
    // The geometry is set before the dialog's native window is made: the position goes to the window manager
    // with the window itself, and keeps Qt from placing the dialog by a guess of its own. Qt's placement
    // moves a window made at the screen's corner just before it shows, and the window manager sometimes maps
    // it where it was made, its title bar off the screen.
    placeInside(dialog, placed, margins);
}

QRect frameGeometryOf(const QWidget* widget) {
    if (!widget)
        return {};
    const QWidget* window = widget->window();
    if (const QWindow* native = window->windowHandle(); native && window->isVisible())
        return QRect(window->geometry().topLeft(), window->size()).marginsAdded(native->frameMargins());
    return window->frameGeometry();
}

QMargins frameMarginsOf(const QWidget* widget) {
    if (!widget)
        return {};
    const QWidget* window = widget->window();
    if (window->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint))
        return {};
    if (const std::optional<QMargins> own = drawnMargins(window))
        return *own;
    // Another window's, its parent's first.
    QList<const QWidget*> others;
    if (window->parentWidget())
        others.append(window->parentWidget()->window());
    others.append(QApplication::activeWindow());
    for (const QWidget* other : QApplication::topLevelWidgets())
        others.append(other);
    for (const QWidget* other : std::as_const(others))
        if (other && other != window && other->isVisible() && keptWindow(other))
            if (const std::optional<QMargins> margins = drawnMargins(other))
                return *margins;
    return {};
}

QScreen* screenOf(const QWidget* window) {
    if (!window)
        return nullptr;
    window = window->window();
    if (window->testAttribute(Qt::WA_Moved) || windowUp(window))
        if (QScreen* under = QGuiApplication::screenAt(window->geometry().center()))
            return under;
    return window->screen();
}

void fitWithinScreen(QWidget* window) {
    if (!keptWindow(window))
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = frameMarginsOf(window);
    capTo(window, area, margins);
    if (!window->testAttribute(Qt::WA_Moved) && !windowUp(window))
        return;
    const QRect frame(window->geometry().topLeft() - QPoint(margins.left(), margins.top()),
                      window->size().grownBy(margins));
    placeInside(window, within(frame, area), margins);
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

// Fits every window as it shows and once it is up, and again after it has grown by itself.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!keptWindow(widget))
            return false;
        if (type == QEvent::Show) {
            fitWithinScreen(widget);
            // The frame's true thickness and the window manager's placement are known only then.
            QPointer<QWidget> window(widget);
            whenWindowUp(widget, widget, [window] { fitWithinScreen(window); });
        } else if (!event->spontaneous() && widget->isVisible()) {
            // Grown by the application, not by the window manager at the user's hand: fitted once the
            // layouts have settled.
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() > resize->oldSize().width() ||
                resize->size().height() > resize->oldSize().height())
                refitLater(widget);
        }
        return false;
    }

private:
    void refitLater(QWidget* window) {
        if (pending.contains(window))
            return;
        pending.insert(window);
        QPointer<QWidget> guard(window);
        QTimer::singleShot(0, this, [this, guard, window] {
            pending.remove(window);
            if (guard && guard->isVisible())
                fitWithinScreen(guard);
        });
    }

    QSet<const QWidget*> pending;
};

} // namespace

void whenWindowUp(QWidget* widget, QObject* context, std::function<void()> then) {
    if (widget && context)
        new WindowUpWatch(widget->window(), context, std::move(then));
}

void keepWindowsWithinScreen(QObject* owner) {
    if (owner && qApp)
        new ScreenKeeper(owner);
}
