/*
 * Runs the folder listing on a thread pool and stores its outcome on the object's own thread. A
 * key change restarts the task, and an outcome is applied only while its request and token are
 * still current.
 */
#include "appmodel/archive/ArchiveListing.h"

#include "appmodel/archive/ArchiveState.h"
#include "platform/BackgroundJob.h"
#include "platform/WorkerPools.h"

namespace {

struct Outcome {
    QList<SavedTranscript> transcripts;
    bool failed = false;
};

} // namespace

ArchiveListing::ArchiveListing(ArchiveState& archive, QObject* parent)
    : ArchiveListing(archive, &SavedTranscript::list, workerPools::utility(), parent) {}

ArchiveListing::ArchiveListing(ArchiveState& archive, Lister lister, QThreadPool* pool, QObject* parent)
    : QObject(parent), archive(archive), lister(std::move(lister)), pool(pool) {
    connect(&archive, &ArchiveState::exportListRequestChanged, this, &ArchiveListing::keyChanged);
}

void ArchiveListing::activate() {
    if (active)
        return;
    active = true;
    keyChanged();
}

void ArchiveListing::keyChanged() {
    const ExportListRequest request = archive.exportListRequest();
    // The preference may be written again with the same folder: the same key keeps the running job.
    if (!active || task.key() == request)
        return;
    const CancelToken token = task.restart(request);
    archive.setExportListLoading(true);
    // Any error fails the listing, cancellation included; only the mark reaches the pane.
    auto list = [list = lister, folder = request.folder, token] {
        Outcome result;
        try {
            result.transcripts = list(folder, token);
        } catch (...) {
            result.failed = true;
        }
        return result;
    };
    runInBackground(this, pool, std::move(list), [this, request, token](Outcome outcome) {
        const QPointer<ArchiveListing> self(this);
        // Asked again after the signals below, whose receivers may change the key or destroy this
        // object.
        const auto stillCurrent = [&] {
            return self && task.isCurrent(request, token) && archive.exportListRequest() == request;
        };
        if (!stillCurrent())
            return;
        archive.setExportListing(
            ExportListing{request.folder, std::move(outcome.transcripts), outcome.failed});
        // Must follow the store, since the grouping reads the current listing.
        archive.indexRoomExports();
        emit applied();
        // If the key changed meanwhile, the loading mark belongs to the newer job and has to stay.
        if (stillCurrent())
            archive.setExportListLoading(false);
    });
}
