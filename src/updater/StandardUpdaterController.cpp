/*
 * Wires the owned updater to its delegate, starts it on request, and forwards the user's checks to
 * it.
 */
#include "updater/StandardUpdaterController.h"

namespace upd {

StandardUpdaterController::StandardUpdaterController(std::unique_ptr<Updater> updater, bool startingUpdater,
                                                     UpdaterDelegate* delegate, QObject* parent)
    : QObject(parent), owned(std::move(updater)) {
    // Set before start(), so a relaunch question raised while starting already finds its delegate.
    owned->setDelegate(delegate);
    if (startingUpdater) {
        try {
            owned->start();
        } catch (const UpdaterError&) {
        }
    }
}

StandardUpdaterController::~StandardUpdaterController() = default;

void StandardUpdaterController::checkForUpdates() {
    owned->checkForUpdates();
}

} // namespace upd
