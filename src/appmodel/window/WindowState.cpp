#include "appmodel/window/WindowState.h"

#include "appmodel/actions/RoomActionState.h"
#include "appmodel/archive/ArchiveState.h"
#include "appmodel/rooms/RoomsState.h"

#include <QTimer>

WindowState::WindowState(RoomsState& rooms, ArchiveState& archive, RoomActionState& action,
                         std::function<void(bool)> updateWorkInProgress, QObject* parent)
    : QObject(parent), rooms(rooms), archive(archive), action(action),
      updateWorkInProgress(std::move(updateWorkInProgress)) {
    connect(&action, &RoomActionState::runningChanged, this, [this] {
        flagChanged();
        // The add pane asked for during the action shows now, once the views have followed the flag, and
        // takes the keyboard as it does when it opens at once.
        if (showsAddPane())
            this->rooms.setNameFocused(true);
    });
    connect(&archive, &ArchiveState::readingChanged, this, &WindowState::flagChanged);
}

void WindowState::setSheet(const std::optional<RoomBoardSheet>& sheet) {
    shownSheet = sheet;
    emit sheetChanged();
    flagChanged();
}

void WindowState::dismissSheet() {
    if (shownSheet)
        setSheet(std::nullopt);
    action.endHeldSearch();
    if (rooms.showingAdd())
        rooms.setNameFocused(true);
}

bool WindowState::busy() const {
    return action.running() || archive.readingTranscript() || shownSheet.has_value();
}

bool WindowState::canStartRoomAction() const {
    return !action.running() && !archive.readingTranscript();
}

bool WindowState::showsAddPane() const {
    return rooms.showingAdd() && !action.running();
}

void WindowState::reportInitialBusy() {
    reportedBusy = busy();
    if (updateWorkInProgress)
        updateWorkInProgress(*reportedBusy);
}

void WindowState::flagChanged() {
    emit flagsChanged();
    scheduleBusyReport();
}

// A hand-over from one flag to another within one turn of the event loop must not tell the update
// controller that the window went idle, or a held relaunch would run in between: the value is passed once
// the turn is over, and only when it differs from the one passed last.
void WindowState::scheduleBusyReport() {
    if (busyReportPending)
        return;
    busyReportPending = true;
    QTimer::singleShot(0, this, [this] {
        busyReportPending = false;
        reportBusy();
    });
}

void WindowState::reportBusy() {
    const bool now = busy();
    if (reportedBusy == now)
        return;
    reportedBusy = now;
    if (updateWorkInProgress)
        updateWorkInProgress(now);
}
