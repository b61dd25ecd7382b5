#pragma once

#include "kit/controls/ProductControls.h"

#include <QWidget>

class MainPane;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RoomBoardModel;
class RoomEditorPane;
class RoomSidebar;

// The main window's content once the user has an own name: the room sidebar, and beside it either the room
// editor or the main pane over the archive of saved transcripts. All state is the model's.
class RoomBoard : public QWidget {
    Q_OBJECT
public:
    RoomBoard(RoomBoardModel& model, OpenLink open, QWidget* parent = nullptr);

    RoomBoardModel& model() const { return board; }
    RoomSidebar* sidebar() const { return side; }
    MainPane* mainPane() const { return main; }
    RoomEditorPane* editorPane() const { return editor; }
    // The scroll area under the main pane that holds the archive of saved transcripts.
    QScrollArea* archiveArea() const { return archiveScroll; }
    // Puts the archive pane under the main pane, in place of any earlier one.
    void setArchivePane(QWidget* pane);
    QWidget* archivePane() const { return archive; }
    // Whether the add pane or the main pane fills the main column now.
    bool showsEditor() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshColumn();

    RoomBoardModel& board;
    RoomSidebar* side;
    MainPane* main;
    RoomEditorPane* editor;
    QStackedLayout* pages;
    QWidget* editorPage;
    QWidget* mainPage;
    QScrollArea* archiveScroll;
    QWidget* archive = nullptr;
    bool appeared = false;
};
