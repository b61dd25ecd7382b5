#pragma once

#include "appmodel/window/RoomBoardSheet.h"

#include <QObject>

#include <functional>
#include <optional>

class ArchiveState;
class RoomActionState;
class RoomsState;

// The main window as a whole: the sheet shown over it, and the rules that the rooms, the archive and the
// room action share. The window is busy while a room action runs, a transcript is read or a sheet is shown;
// a room action starts only while no action runs and no transcript is read; choosing or reading a
// transcript and choosing the export folder start only while the window is not busy; and the add pane takes
// the main column only while no room action runs.
class WindowState : public QObject {
    Q_OBJECT
public:
    // `updateWorkInProgress` receives the busy value: once when the window is shown, then at every change.
    WindowState(RoomsState& rooms, ArchiveState& archive, RoomActionState& action,
                std::function<void(bool)> updateWorkInProgress, QObject* parent = nullptr);

    const std::optional<RoomBoardSheet>& sheet() const { return shownSheet; }
    void setSheet(const std::optional<RoomBoardSheet>& sheet);
    // The shown sheet closed, however it closed: clears it, then runs the dismissal handler once (a held
    // search ends in the messenger; the name field takes the focus back while the add pane shows).
    void dismissSheet();

    // Any of the three: a room action runs, a transcript is read, a sheet is shown.
    bool busy() const;
    // A room action may start; the controls that start one, or that change what it works on, are enabled.
    bool canStartRoomAction() const;
    // Choosing or reading a transcript, or choosing the export folder, may start.
    bool canStartFileWork() const { return !busy(); }
    // The add pane takes the main column: it is asked for and no room action runs.
    bool showsAddPane() const;

    // The window was shown: the busy value as it is now is passed once, whatever it is.
    void reportInitialBusy();

signals:
    void sheetChanged();
    // A room action started or ended, a transcript read started or ended, or the sheet changed.
    void flagsChanged();

private:
    void flagChanged();
    void scheduleBusyReport();
    void reportBusy();

    RoomsState& rooms;
    ArchiveState& archive;
    RoomActionState& action;
    std::function<void(bool)> updateWorkInProgress;
    std::optional<RoomBoardSheet> shownSheet;
    std::optional<bool> reportedBusy;
    bool busyReportPending = false;
};
