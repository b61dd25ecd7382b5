#include "window/SettingsNotice.h"

#include "kit/controls/WindowPlacement.h"
#include "platform/Preferences.h"

#include <QWidget>

SettingsNotice::SettingsNotice(Preferences& preferences, QWidget* window, QObject* parent)
    : QObject(parent), prefs(preferences), window(window) {
    connect(&prefs, &Preferences::storedChanged, this, &SettingsNotice::tell);
    tell();
}

void SettingsNotice::tell() {
    using Stored = Preferences::Stored;
    const Stored stored = prefs.stored();
    if (told || stored == Stored::read || !window)
        return;
    // Over the window once it is up, so that the notice stands over it.
    if (!windowUp(window)) {
        if (!waiting) {
            waiting = true;
            whenWindowUp(window, this, [this] {
                waiting = false;
                tell();
            });
        }
        return;
    }
    told = true;
    const bool unread = stored != Stored::writeRefused && stored != Stored::writeFailed;
    QString detail = stored == Stored::tooLarge                ? tooLargeDetail
                     : unread                                  ? unreadDetail
                     : stored == Stored::writeFailed           ? unwritableDetail
                     : prefs.refusedPath() == prefs.fileName() ? fileDetail
                                                               : lockDetail;
    box = new ProductAlert(unread ? unreadTitle : unwrittenTitle, button, window);
    box->setObjectName(QStringLiteral("settings-not-stored"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The entry in the way, so that the user can find it.
    box->setMessage(detail + QStringLiteral("\n\n") + prefs.refusedPath());
    centreOver(box, window);
    box->open();
}
