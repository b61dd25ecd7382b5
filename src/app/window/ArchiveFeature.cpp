/*
 * Builds the archive's objects around the board's model and hands the two widgets among them to
 * the board and its sidebar. The opener is made before the chooser and the pane, because both take
 * it by reference. A board already visible gets its listing started at once; for a hidden one, an
 * event filter owned by the board starts it on a show event.
 */
#include "window/ArchiveFeature.h"

#include "appmodel/archive/ArchiveListing.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/window/RoomBoardModel.h"
#include "archive/ExportFolderBar.h"
#include "archive/SavedTranscriptsPane.h"
#include "archive/TranscriptChooser.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomSidebar.h"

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
        // False lets the show event go on to the board, so watching does not change how it
        // appears.
        return false;
    }

private:
    ArchiveListing* listing;
};

} // namespace

ArchiveFeature::ArchiveFeature(RoomBoard& board, Desktop& desktop) : QObject(&board) {
    RoomBoardModel& model = board.model();
    listingTask = new ArchiveListing(model.archive, this);
    transcripts = new TranscriptOpener(model.archive, model.window, this);
    fileChooser = new TranscriptChooser(model.archive, model.window, *transcripts, &board, this);
    archivePane = new SavedTranscriptsPane(model.rooms, model.archive, model.window, *transcripts, desktop);
    board.setArchivePane(archivePane);
    bar = new ExportFolderBar(model.archive, model.window, desktop);
    board.sidebar()->setExportFolderBar(bar);
    if (board.isVisible())
        listingTask->activate();
    else
        new ShowWatcher(&board, listingTask);
}
