/*
 * Gives the delegate a copy of the relaunch callback, and runs it here unless postponed.
 */
#include "updater/Updater.h"

namespace upd {

void Updater::relaunchToInstall(const FeedItem& item, std::function<void()> relaunch) {
    if (owner && owner->shouldPostponeRelaunch(*this, item, relaunch))
        return;
    if (relaunch)
        relaunch();
}

} // namespace upd
