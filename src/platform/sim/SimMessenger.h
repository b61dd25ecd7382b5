#pragma once

#include "platform/sim/Scenario.h"
#include "platform/sim/SimElement.h"

#include <QStringList>

#include <optional>

namespace sim {

class SimDesktop;

// The simulated messenger: builds its windows as elements of the desktop and reacts to presses, writes,
// keys and clicks on them, on the desktop's clock.
class SimMessenger {
public:
    explicit SimMessenger(SimDesktop& desktop);
    ~SimMessenger();

    // Applies the scenario's initial state (launched or not, windows shown).
    void start();
    // Starts a new process; its first window shows after the launch delay.
    qint32 launch();
    void quit();
    std::optional<qint32> pid() const { return processId; }
    void handleKey(SimElement* focused, quint16 key, quint64 flags, const QString& text);
    QStringList sentMessages() const { return sent; }

private:
    SimDesktop& desk;
    std::optional<qint32> processId;
    int launches = 0;
    QStringList sent;
};

} // namespace sim
