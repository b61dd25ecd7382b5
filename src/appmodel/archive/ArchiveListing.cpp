#include "appmodel/archive/ArchiveListing.h"

#include "appmodel/archive/ArchiveState.h"
#include "platform/BackgroundJob.h"
#include "platform/WorkerPools.h"

namespace {

struct Outcome {
    ExportListing listing;
    ArchiveState::Grouping grouping;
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
    // Any error fails the listing, cancellation included; only the mark reaches the pane. The search keys
    // and the grouping by the rooms as they are now are made here too, off the main thread; the grouping is
    // made again on the main thread only if the rooms change meanwhile.
    auto list = [list = lister, folder = request.folder, token, rooms = archive.registeredRooms()] {
        Outcome result;
        result.listing.folder = folder;
        try {
            result.listing.transcripts = list(folder, token);
            result.listing.keys = ArchiveSearchKey::of(result.listing.transcripts);
        } catch (...) {
            result.listing.transcripts.clear();
            result.listing.keys.clear();
            result.listing.failed = true;
        }
        result.grouping = ArchiveState::group(result.listing, rooms);
        return result;
    };
    runInBackground(this, pool, std::move(list), [this, request, token](Outcome outcome) {
        const QPointer<ArchiveListing> self(this);
        const auto stillCurrent = [&] {
            return self && task.isCurrent(request, token) && archive.exportListRequest() == request;
        };
        if (!stillCurrent())
            return;
        archive.setExportListing(std::move(outcome.listing));
        archive.indexRoomExports(std::move(outcome.grouping));
        emit applied();
        if (stillCurrent())
            archive.setExportListLoading(false);
    });
}
