#include "platform/sim/SimMessenger.h"

#include "platform/sim/SimDesktop.h"

namespace sim {

SimMessenger::SimMessenger(SimDesktop& desktop) : desk(desktop) {}
SimMessenger::~SimMessenger() = default;

void SimMessenger::start() {
    if (desk.scenario().running)
        launch();
}

qint32 SimMessenger::launch() {
    const qint32 pid = SimDesktop::firstMessengerPid + launches++;
    processId = pid;
    desk.makeApplication(pid, QStringLiteral("KakaoTalk"));
    return pid;
}

void SimMessenger::quit() {
    if (!processId)
        return;
    desk.removeApplication(*processId);
    processId.reset();
}

void SimMessenger::handleKey(SimElement*, quint16, quint64, const QString&) {}

} // namespace sim
