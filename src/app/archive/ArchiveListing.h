#pragma once

#include "core/SavedTranscript.h"
#include "platform/KeyedTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QThreadPool;

// The key of one listing run of the export folder.
struct ExportListRequest {
    QString folder;
    qint64 revision = 0;
    bool operator==(const ExportListRequest&) const = default;
};

// The last applied listing: the folder listed, its transcripts newest first, and whether listing failed.
struct ExportListing {
    QString folder;
    QList<SavedTranscript> transcripts;
    bool failed = false;
};

// The main window's one listing of the export folder. A run is keyed by folder and archive revision: a new
// folder or a new revision cancels the running job and lists again, and an outcome whose key is no longer
// current is dropped. The folder is read on the utility pool; state changes happen on the main thread.
class ArchiveListing : public QObject {
    Q_OBJECT
public:
    using Lister = std::function<QList<SavedTranscript>(const QString& folder, const CancelToken& token)>;

    explicit ArchiveListing(QObject* parent = nullptr);
    // Tests hand in their own folder reader and pool.
    ArchiveListing(Lister lister, QThreadPool* pool, QObject* parent = nullptr);

    QString folder() const { return exportFolder; }
    qint64 revision() const { return exportListRevision; }
    bool loading() const { return exportListLoading; }
    // The last applied listing, of whatever folder.
    const std::optional<ExportListing>& listing() const { return exportListing; }
    // The last applied listing when it is of the current folder; a listing of another folder is not shown.
    const ExportListing* current() const;

    // Starts listing (the window was shown); until then folder and revision changes only record the key.
    void activate();
    // Another export folder: lists it, cancelling a run for the old one.
    void setFolder(const QString& folder);
    // The archive revision goes up by one and the folder is listed again.
    void refresh();

signals:
    // A listing was stored, failed or not; the window regroups by room after it.
    void applied();
    void loadingChanged(bool loading);
    void revisionChanged(qint64 revision);

private:
    void restart();
    void setLoading(bool value);
    static QCoro::Task<void> run(QPointer<ArchiveListing> self, ExportListRequest request, CancelToken token);

    Lister lister;
    QThreadPool* pool;
    QString exportFolder;
    qint64 exportListRevision = 0;
    std::optional<ExportListing> exportListing;
    bool exportListLoading = false;
    bool active = false;
    KeyedTask<ExportListRequest> task;
};
