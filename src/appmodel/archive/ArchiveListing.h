#pragma once

#include "board/ExportListing.h"
#include "core/SavedTranscript.h"
#include "platform/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

class QThreadPool;
class RoomBoardState;

// The listing task of the main window: lists the export folder in the background, keyed by the board's
// folder and archive revision. A new key cancels the running job and lists again; an outcome whose key is
// no longer current, or whose job was cancelled, is dropped. Applied outcomes go into the board's state,
// followed by the grouping by room.
class ArchiveListing : public QObject {
    Q_OBJECT
public:
    using Lister = std::function<QList<SavedTranscript>(const QString& folder, const CancelToken& token)>;

    explicit ArchiveListing(RoomBoardState& board, QObject* parent = nullptr);
    // Tests hand in their own folder reader and pool.
    ArchiveListing(RoomBoardState& board, Lister lister, QThreadPool* pool, QObject* parent = nullptr);

    // The window was shown: lists now and after every change of the key. Before, nothing runs.
    void activate();

    // The board's listing when it is of the current folder; a listing of another folder is not shown.
    static const ExportListing* current(const RoomBoardState& board);

signals:
    // An outcome was stored, failed or not, and grouped by room.
    void applied();

private:
    void keyChanged();
    static QCoro::Task<void> run(QPointer<ArchiveListing> self, ExportListRequest request, CancelToken token);

    RoomBoardState& board;
    Lister lister;
    QThreadPool* pool;
    bool active = false;
    KeyedTask<ExportListRequest> task;
};
