#pragma once

#include <QObject>

class ArchiveListing;
class Desktop;
class ExportFolderBar;
class RoomBoard;
class SavedTranscriptsPane;
class TranscriptChooser;
class TranscriptOpener;

// Puts the archive into a room board: the listing task, the saved-transcripts pane under the main pane, the
// export folder bar at the foot of the sidebar, and the way from a transcript file to the PDF sheet. Lives as
// long as the board.
class ArchiveFeature : public QObject {
    Q_OBJECT
public:
    ArchiveFeature(RoomBoard& board, Desktop& desktop);

    ArchiveListing& listing() const { return *listingTask; }
    TranscriptOpener& opener() const { return *transcripts; }
    TranscriptChooser& chooser() const { return *fileChooser; }
    SavedTranscriptsPane* pane() const { return archivePane; }
    ExportFolderBar* folderBar() const { return bar; }

private:
    ArchiveListing* listingTask;
    TranscriptOpener* transcripts;
    TranscriptChooser* fileChooser;
    SavedTranscriptsPane* archivePane;
    ExportFolderBar* bar;
};
