#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands files, folders and addresses to the desktop: opening them in their default application and showing a
// file in the file manager. Tests put a recording stand-in in its place and never start anything.
class Desktop {
public:
    virtual ~Desktop() = default;

    // True when the desktop took the address (on X11 that is when the launcher started, not when a handler
    // opened it).
    virtual bool open(const QUrl& url);
    // Shows the file selected in the file manager, or opens its folder where no file manager answers.
    virtual void reveal(const QString& path);

    // The one desktop of the running application.
    static Desktop& system();
};

// A desktop whose addresses go through a given opener (the application's own, which tests record).
class LinkDesktop : public Desktop {
public:
    explicit LinkDesktop(std::function<bool(const QUrl&)> opener) : opener(std::move(opener)) {}
    bool open(const QUrl& url) override { return opener ? opener(url) : Desktop::open(url); }

private:
    std::function<bool(const QUrl&)> opener;
};
