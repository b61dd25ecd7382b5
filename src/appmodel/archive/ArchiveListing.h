#pragma once

#include "appmodel/archive/ExportListing.h"
#include "core/SavedTranscript.h"
#include "platform/KeyedTask.h"

#include <QObject>

#include <functional>

class ArchiveState;
class QThreadPool;

// The listing task of the main window: lists the export folder in the background, keyed by the archive's
// folder and revision. A new key cancels the running job and lists again; an outcome whose key is no longer
// current, or whose job was cancelled, is dropped. Applied outcomes go into the archive's state, followed by
// the grouping by room.
class ArchiveListing : public QObject {
    Q_OBJECT
public:
    using Lister = std::function<QList<SavedTranscript>(const QString& folder, const CancelToken& token)>;

    explicit ArchiveListing(ArchiveState& archive, QObject* parent = nullptr);
    // Tests hand in their own folder reader and pool.
    ArchiveListing(ArchiveState& archive, Lister lister, QThreadPool* pool, QObject* parent = nullptr);

    // The window was shown: lists now and after every change of the key. Before, nothing runs.
    void activate();

signals:
    // An outcome was stored, failed or not, and grouped by room.
    void applied();

private:
    void keyChanged();

    ArchiveState& archive;
    Lister lister;
    QThreadPool* pool;
    bool active = false;
    KeyedTask<ExportListRequest> task;
};
