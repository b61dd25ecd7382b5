#pragma once

#include <QObject>

class ArchiveListing;
class BoardSheetHost;
class Desktop;
class ExportFolderBar;
class PdfWindowRegistry;
class Preferences;
class RoomBoard;
class SavedTranscriptsPane;
class TranscriptOpener;

// Puts the archive into a room board: the listing task, the saved-transcripts pane under the main pane, the
// export folder bar at the foot of the sidebar, and the sheets and alert over the window. Lives as long as
// the board.
class ArchiveFeature : public QObject {
    Q_OBJECT
public:
    ArchiveFeature(RoomBoard& board, PdfWindowRegistry& pdfWindows, Desktop& desktop,
                   Preferences* preferences);

    ArchiveListing& listing() const { return *listingTask; }
    TranscriptOpener& opener() const { return *transcripts; }
    SavedTranscriptsPane* pane() const { return archivePane; }
    ExportFolderBar* folderBar() const { return bar; }
    BoardSheetHost& sheets() const { return *sheetHost; }

private:
    ArchiveListing* listingTask;
    TranscriptOpener* transcripts;
    SavedTranscriptsPane* archivePane;
    ExportFolderBar* bar;
    BoardSheetHost* sheetHost;
};
