/*
 * Applies the fixed settings before the updater starts, then lets the status observe it; when
 * start() throws, the status is left unbound.
 */
#include "updater/UpdatePolicy.h"

#include "platform/Preferences.h"
#include "updater/ProductUpdateStatus.h"
#include "updater/Updater.h"

namespace UpdatePolicy {

void start(upd::Updater& updater, ProductUpdateStatus& status) {
    Preferences& defaults = updater.userDefaults();
    // A missing key reads as false, so only a stored true is overwritten.
    if (defaults.value(upd::Updater::automaticallyUpdateKey, false).toBool())
        defaults.setValue(upd::Updater::automaticallyUpdateKey, false);
    updater.setAutomaticallyDownloadsUpdates(false);
    updater.setUpdateCheckInterval(std::chrono::seconds(86400));
    updater.start();
    status.observe(updater);
}

} // namespace UpdatePolicy
