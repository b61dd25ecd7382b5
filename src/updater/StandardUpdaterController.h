#pragma once

#include "updater/Updater.h"

#include <QObject>

#include <memory>

namespace upd {

// Owns one updater for the life of its owner and runs the user's checks in the updater's own window.
class StandardUpdaterController : public QObject {
    Q_OBJECT
public:
    // Takes `updater`, tells it who answers its relaunch question, and starts it only when
    // `startingUpdater` holds (a failed start is then dropped).
    StandardUpdaterController(std::unique_ptr<Updater> updater, bool startingUpdater,
                              UpdaterDelegate* delegate, QObject* parent = nullptr);
    ~StandardUpdaterController() override;

    // The same updater every time.
    Updater& updater() const { return *owned; }
    // The user-initiated check with the updater's windows.
    void checkForUpdates();

private:
    std::unique_ptr<Updater> owned;
};

} // namespace upd
