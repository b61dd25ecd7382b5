#include "kit/settings/ProductSettingsWindow.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/WindowPlacement.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>

// Stores a window's frame once it has settled, when the window hides and when the application quits, and
// only when the user moved or resized it and it differs from the stored one.
class ProductSettingsWindow::FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget* window, Preferences& preferences, QObject* parent)
        : QObject(parent), window(window), preferences(preferences), placed(Place::of(*window)) {
        quiet.setSingleShot(true);
        quiet.setInterval(frameQuietMilliseconds);
        connect(&quiet, &QTimer::timeout, this, &FrameKeeper::store);
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &FrameKeeper::store);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window)
            return false;
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            const Place now = Place::of(*window);
            // Until the window is up, Qt and the window manager are placing it; the user moves only a window
            // they see.
            if (!windowUp(window) || !now.movedFrom(placed)) {
                placed = now;
            } else {
                moved = true;
                quiet.start();
            }
        } else if (event->type() == QEvent::Hide) {
            store();
        }
        return false;
    }

    void store() {
        quiet.stop();
        if (!moved || !window)
            return;
        moved = false;
        placed = Place::of(*window);
        const QByteArray frame = window->saveGeometry();
        if (preferences.data(frameKey) != frame)
            preferences.setValue(frameKey, frame);
    }

private:
    // Where a window stands, as a move of the user's changes it.
    struct Place {
        QPoint frame;
        QPoint inside;
        QSize size;

        static Place of(const QWidget& window) {
            return {frameGeometryOf(&window).topLeft(), window.geometry().topLeft(), window.size()};
        }
        // A window manager that frames a window, as it maps or when it starts after the window is up, keeps
        // either the frame or the inside where it was; a move of the user's takes both along.
        bool movedFrom(const Place& before) const {
            return size != before.size || (frame != before.frame && inside != before.inside);
        }
    };

    QPointer<QWidget> window;
    Preferences& preferences;
    QTimer quiet;
    Place placed;
    bool moved = false;
};

ProductSettingsWindow::ProductSettingsWindow(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences(preferences) {}

ProductSettingsWindow::~ProductSettingsWindow() {
    // Before the window goes, while the preferences are still there: the application's end deletes the
    // holder after its event loop, and a frame still settling is stored here at the latest.
    if (keeper)
        keeper->store();
    delete host.data();
}

void ProductSettingsWindow::show(const QString& name, const std::function<QWidget*()>& content) {
    if (!host)
        host = makeWindow(name + titleSuffix, content ? content() : nullptr);
    if (host->isMinimized())
        host->showNormal();
    host->show();
    host->raise();
    host->activateWindow();
}

QMainWindow* ProductSettingsWindow::makeWindow(const QString& title, QWidget* content) {
    auto* window = new QMainWindow;
    window->setObjectName(identifier);
    window->setWindowTitle(title);
    // The settings window keeps its natural size whatever the interface size is.
    setInterfaceScale(window, 1.0);
    if (content)
        window->setCentralWidget(content);
    window->resize(760, 680);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame centred, as thick as the application's other windows have it; the inside is what is set.
        const QMargins margins = frameMarginsOf(window);
        QRect frame(QPoint(0, 0), window->size().grownBy(margins));
        frame.moveCenter(screen->availableGeometry().center());
        window->setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), window->size()));
    }
    const auto saved = preferences.data(frameKey);
    if (saved && !saved->isEmpty())
        window->restoreGeometry(*saved);
    // A frame stored on a larger screen, or at a larger place of this one, is brought within it.
    fitWithinScreen(window);
    keeper = new FrameKeeper(window, preferences, this);
    return window;
}
