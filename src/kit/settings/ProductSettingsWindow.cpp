#include "kit/settings/ProductSettingsWindow.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>

namespace {

// Saves the window's frame after every move and resize.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QMainWindow* window, Preferences& preferences) : QObject(window), preferences(preferences) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && window->isVisible())
            preferences.setValue(ProductSettingsWindow::frameKey, window->saveGeometry());
        return false;
    }

private:
    Preferences& preferences;
};

} // namespace

ProductSettingsWindow::ProductSettingsWindow(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences(preferences) {}

ProductSettingsWindow::~ProductSettingsWindow() {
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
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    const auto saved = preferences.data(frameKey);
    if (saved && !saved->isEmpty())
        window->restoreGeometry(*saved);
    new FrameKeeper(window, preferences);
    return window;
}
