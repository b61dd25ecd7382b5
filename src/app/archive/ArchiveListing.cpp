/*
 * Lists the export folder's saved transcripts on a thread pool and keeps the last result. Each
 * start goes through restart(), which keys a task by folder and revision and hands both key and
 * token to the run() coroutine. After the pool job ends, run() stores the outcome only if that
 * pair is still current, then clears the loading mark.
 */
#include "archive/ArchiveListing.h"

#include "platform/WorkerPools.h"

#include <QPointer>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace {

struct Outcome {
    QList<SavedTranscript> transcripts;
    bool failed = false;
};

} // namespace

ArchiveListing::ArchiveListing(QObject* parent)
    : ArchiveListing(&SavedTranscript::list, workerPools::utility(), parent) {}

ArchiveListing::ArchiveListing(Lister lister, QThreadPool* pool, QObject* parent)
    : QObject(parent), lister(std::move(lister)), pool(pool) {}

const ExportListing* ArchiveListing::current() const {
    // After a folder change the stored listing may still be of the old folder; comparing the two
    // hides it until the new run is applied.
    if (exportListing && exportListing->folder == exportFolder)
        return &*exportListing;
    return nullptr;
}

void ArchiveListing::activate() {
    if (active)
        return;
    active = true;
    restart();
}

void ArchiveListing::setFolder(const QString& folder) {
    if (folder == exportFolder)
        return;
    exportFolder = folder;
    if (active)
        restart();
}

void ArchiveListing::refresh() {
    ++exportListRevision;
    emit revisionChanged(exportListRevision);
    if (active)
        restart();
}

void ArchiveListing::restart() {
    const ExportListRequest request{exportFolder, exportListRevision};
    const CancelToken token = task.restart(request);
    setLoading(true);
    run(this, request, token);
}

void ArchiveListing::setLoading(bool value) {
    if (exportListLoading == value)
        return;
    exportListLoading = value;
    emit loadingChanged(value);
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
    // The object may be gone or a newer run started during the wait, so self is tested before it
    // is used again.
    if (!self || !self->task.isCurrent(request, token))
        co_return;
    self->exportListing = ExportListing{request.folder, std::move(outcome.transcripts), outcome.failed};
    emit self->applied();
    // Slots of applied() may delete the object or start another run, whose loading mark must stay
    // set.
    if (self && self->task.isCurrent(request, token))
        self->setLoading(false);
}
