#include "window/SettingsNotice.h"

#include "kit/controls/WindowPlacement.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QWidget>

SettingsNotice::SettingsNotice(Preferences& preferences, QWidget* window, QObject* parent)
    : QObject(parent), prefs(preferences), window(window) {
    connect(&prefs, &Preferences::storedChanged, this, &SettingsNotice::tell);
    tell();
}

void SettingsNotice::tell() {
    using Stored = Preferences::Stored;
    const Stored stored = prefs.stored();
    // A write that reached the file ends a spell of failures: the next one is told again.
    if (stored == Stored::read) {
        told.reset();
        return;
    }
    if (told == stored || !window)
        return;
    const bool unread = stored != Stored::writeRefused && stored != Stored::writeFailed;
    // A settings file that was not read is told as the run starts, over the main window; a change that is
    // not stored, over the window the user made it in.
    QWidget* over = window;
    if (QWidget* active = QApplication::activeWindow(); active && !unread)
        over = active;
    // Over the window once it is up, so that the notice stands over it.
    if (!windowUp(over)) {
        if (!waiting) {
            waiting = true;
            whenWindowUp(over, this, [this] {
                waiting = false;
                tell();
            });
        }
        return;
    }
    told = stored;
    QString detail = stored == Stored::tooLarge                ? tooLargeDetail
                     : unread                                  ? unreadDetail
                     : stored == Stored::writeFailed           ? unwritableDetail
                     : prefs.refusedPath() == prefs.fileName() ? fileDetail
                                                               : lockDetail;
    // The entry in the way, so that the user can find it, and why a write failed there.
    QString message = detail + QStringLiteral("\n\n") + prefs.refusedPath();
    if (stored == Stored::writeFailed)
        message += QLatin1Char('\n') + prefs.refusedReason();
    // A notice still open from an earlier spell says the latest.
    if (box) {
        box->setMessage(message);
        return;
    }
    box = new ProductAlert(unread ? unreadTitle : unwrittenTitle, button, over);
    box->setObjectName(QStringLiteral("settings-not-stored"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setMessage(message);
    centreOver(box, over);
    // The window manager may hand the front and the keys to another window of the application as the notice
    // goes: they go back to the window the user was working in.
    connect(box, &QDialog::finished, this, [over = QPointer<QWidget>(over)] {
        if (over && over->isVisible()) {
            over->raise();
            over->activateWindow();
        }
    });
    box->open();
}
