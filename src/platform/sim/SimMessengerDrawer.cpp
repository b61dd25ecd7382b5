// The messenger's drawer window, its grid of tiles, selection, downloads and result window.
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

namespace sim {

void SimMessenger::openDrawer(int roomId, bool media) {
    drawer.roomId = roomId;
    drawer.media = media;
    desk.emitHook(Hook::drawerOpened, roomId);
}
void SimMessenger::buildDrawer() {}
int SimMessenger::itemCount() const {
    return 0;
}
void SimMessenger::toggleItem(int) {}
void SimMessenger::startDownload() {}
void SimMessenger::showResult(int, int) {}
void SimMessenger::closeResult(SimElement*) {}
void SimMessenger::userSelect(bool, const std::vector<int>&) {}
void SimMessenger::resizeDrawer(double) {}
void SimMessenger::addItem(int, bool) {}

} // namespace sim
