#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Hands files, folders and addresses to the desktop: opening them in their default application and showing a
// file in the file manager. Tests put a recording stand-in in its place and never start anything.
class Desktop {
public:
    Desktop() = default;
    // Asks the file manager on `bus` (a test's own) instead of the session bus, and waits `answerTime` for
    // it.
    explicit Desktop(QDBusConnection bus, std::chrono::milliseconds answerTime = std::chrono::seconds(3))
        : bus(std::move(bus)), answerTime(answerTime) {}
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    virtual ~Desktop() = default;

    // True when the desktop took the address (on X11 that is when the launcher started, not when a handler
    // opened it).
    virtual bool open(const QUrl& url);
    // Shows the file selected in the file manager, or opens its folder where none answers: without a session
    // bus at once, otherwise after the file manager's error or its silence. Returns at once: the file
    // manager's answer (or its silence, for up to 3 s) is awaited on the event loop.
    virtual void reveal(const QString& path);

    // The one desktop of the running application.
    static Desktop& system();

private:
    std::optional<QDBusConnection> bus; // none: the session bus, connected when first needed
    std::chrono::milliseconds answerTime = std::chrono::seconds(3);
    // Lets an answer that comes after this desktop went know it.
    std::shared_ptr<Desktop*> self = std::make_shared<Desktop*>(this);
};

// A desktop whose addresses go through a given opener (the application's own, which tests record).
class LinkDesktop : public Desktop {
public:
    explicit LinkDesktop(std::function<bool(const QUrl&)> opener) : opener(std::move(opener)) {}
    bool open(const QUrl& url) override { return opener ? opener(url) : Desktop::open(url); }

private:
    std::function<bool(const QUrl&)> opener;
};
