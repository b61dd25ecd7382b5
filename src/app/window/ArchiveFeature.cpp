#include "archive/ArchiveFeature.h"

#include "archive/ArchiveListing.h"
#include "archive/ExportFolderBar.h"
#include "archive/SavedTranscriptsPane.h"
#include "archive/TranscriptOpener.h"
#include "board/RoomBoardState.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomSidebar.h"
#include "sheets/BoardSheetHost.h"

#include <QEvent>

namespace {

// Starts the listing when the board is first shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* watched, ArchiveListing* listing) : QObject(watched), listing(listing) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            listing->activate();
        return false;
    }

private:
    ArchiveListing* listing;
};

} // namespace

ArchiveFeature::ArchiveFeature(RoomBoard& board, PdfWindowRegistry& pdfWindows, Desktop& desktop,
                               Preferences* preferences)
    : QObject(&board) {
    RoomBoardState& state = board.state();
    listingTask = new ArchiveListing(state, this);
    transcripts = new TranscriptOpener(state, &board, this);
    archivePane = new SavedTranscriptsPane(state, *transcripts, desktop);
    board.setArchivePane(archivePane);
    bar = new ExportFolderBar(state, desktop);
    board.sidebar()->setExportFolderBar(bar);
    sheetHost = new BoardSheetHost(state, &board, &pdfWindows, desktop, preferences, this);
    if (board.isVisible())
        listingTask->activate();
    else
        new ShowWatcher(&board, listingTask);
}
