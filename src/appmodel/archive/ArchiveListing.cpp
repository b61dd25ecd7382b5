#include "archive/ArchiveListing.h"

#include "board/RoomBoardState.h"
#include "platform/WorkerPools.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace {

struct Outcome {
    QList<SavedTranscript> transcripts;
    bool failed = false;
};

} // namespace

ArchiveListing::ArchiveListing(RoomBoardState& board, QObject* parent)
    : ArchiveListing(board, &SavedTranscript::list, workerPools::utility(), parent) {}

ArchiveListing::ArchiveListing(RoomBoardState& board, Lister lister, QThreadPool* pool, QObject* parent)
    : QObject(parent), board(board), lister(std::move(lister)), pool(pool) {
    connect(&board, &RoomBoardState::exportListRequestChanged, this, &ArchiveListing::keyChanged);
}

const ExportListing* ArchiveListing::current(const RoomBoardState& board) {
    const std::optional<ExportListing>& listing = board.exportListing();
    if (listing && listing->folder == board.exportFolder())
        return &*listing;
    return nullptr;
}

void ArchiveListing::activate() {
    if (active)
        return;
    active = true;
    keyChanged();
}

void ArchiveListing::keyChanged() {
    const ExportListRequest request = board.exportListRequest();
    // The preference may be written again with the same folder: the same key keeps the running job.
    if (!active || task.key() == request)
        return;
    const CancelToken token = task.restart(request);
    board.setExportListLoading(true);
    run(this, request, token);
}

QCoro::Task<void> ArchiveListing::run(QPointer<ArchiveListing> self, ExportListRequest request,
                                      CancelToken token) {
    // Any error fails the listing, cancellation included; only the mark reaches the pane.
    const Lister list = self->lister;
    // The job is made outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto job = [list, folder = request.folder, token] {
        Outcome result;
        try {
            result.transcripts = list(folder, token);
        } catch (...) {
            result.failed = true;
        }
        return result;
    };
    QFuture<Outcome> future = QtConcurrent::run(self->pool, std::move(job));
    Outcome outcome = co_await future;
    const auto stillCurrent = [&] {
        return self && self->task.isCurrent(request, token) && self->board.exportListRequest() == request;
    };
    if (!stillCurrent())
        co_return;
    self->board.setExportListing(
        ExportListing{request.folder, std::move(outcome.transcripts), outcome.failed});
    self->board.indexRoomExports();
    emit self->applied();
    if (stillCurrent())
        self->board.setExportListLoading(false);
}
