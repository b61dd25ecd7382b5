#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

class ArchiveFeature;
class BoardSheetHost;
class RoomActions;
class RoomBoard;

// Puts the room actions into a room board: the action controls beside the heading, the number sheet and
// the room picker over the window, and the pick button of the add-room pane. Lives as long as the board.
class RoomActionsFeature : public QObject {
    Q_OBJECT
public:
    // The board's room action state must own its messenger automation.
    RoomActionsFeature(RoomBoard& board, ArchiveFeature& archive, BoardSheetHost& sheets);

    RoomActions& actions() const { return *roomActions; }

private:
    void placeControls();

    RoomBoard& board;
    ArchiveFeature& archive;
    RoomActions* roomActions;
    // The room whose controls are shown (none: the all-rooms view).
    bool placed = false;
    std::optional<QUuid> shownFor;
};
