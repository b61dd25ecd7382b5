#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Preferences;

// The application's one settings window: made on the first `show`, brought to the front on every later
// one, hidden (not destroyed) when closed, so its pane, history and search text stay.
class ProductSettingsWindow : public QObject {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("product-settings");
    static inline const QString titleSuffix = QStringLiteral(" 설정");
    // The window's frame is kept in the user defaults under this key.
    static inline const QString frameKey = QStringLiteral("Settings");
    // A drag or a resize sends an event at every step, and each store writes the whole settings file: the
    // frame is stored once the window has been left alone this long (longer than a hand pauses within one
    // drag), when it hides and when the application quits.
    static constexpr int frameQuietMilliseconds = 500;

    explicit ProductSettingsWindow(Preferences& preferences, QObject* parent = nullptr);
    ~ProductSettingsWindow() override;

    // The first call makes the window with the content `content` builds; later calls use neither argument.
    void show(const QString& name, const std::function<QWidget*()>& content);

    // None before the first `show`.
    QMainWindow* window() const { return host; }

private:
    class FrameKeeper;

    QMainWindow* makeWindow(const QString& title, QWidget* content);

    Preferences& preferences;
    QPointer<QMainWindow> host;
    FrameKeeper* keeper = nullptr;
};
