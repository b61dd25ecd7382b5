#pragma once

#include "appmodel/archive/ArchiveContents.h"

#include <QWidget>

class ArchiveButton;
class ArchiveFileRow;
class ArchiveState;
class Desktop;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class RoomsState;
class TranscriptOpener;
class WindowState;

// The archive under the main pane: the saved transcripts of the export folder, all of them or the selected
// room's, with their count, a search box, a progress indicator and a refresh button, and the messages for an
// empty archive, a search without matches and an unreadable folder.
class SavedTranscriptsPane : public QWidget {
    Q_OBJECT
public:
    SavedTranscriptsPane(RoomsState& rooms, ArchiveState& archive, WindowState& window,
                         TranscriptOpener& opener, Desktop& desktop, QWidget* parent = nullptr);

    const ArchiveContents& contents() const { return shown; }
    QList<ArchiveFileRow*> rows() const;

    static inline const QString title = QStringLiteral("저장한 대화");

private:
    void rebuild();
    void refreshHeader();
    void refreshBusy();
    QWidget* emptyArchive(bool forRoom);
    QWidget* transcriptList();

    RoomsState& rooms;
    ArchiveState& archive;
    WindowState& windowState;
    TranscriptOpener& opener;
    Desktop& desktop;
    ArchiveContents shown;

    QLabel* count;
    QWidget* searchBox;
    QLineEdit* search;
    ArchiveButton* clearSearch;
    QWidget* progress;
    ArchiveButton* refresh;
    QVBoxLayout* bodySlot;
    QWidget* body = nullptr;
    ArchiveButton* addRoom = nullptr;
    bool built = false;
    bool forRoom = false;
};
