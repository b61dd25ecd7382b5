/*
 * Derives the pane's contents from the listing, the selected room and the search text, without
 * keeping any state. `make` first fixes the rows in scope, then filters them, and finally picks
 * the body from what is left.
 */
#include "appmodel/archive/ArchiveContents.h"

#include "platform/Text.h"

#include <QFileInfo>

bool ArchiveContents::matches(const SavedTranscript& transcript, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    return text::foldedContains(transcript.title, trimmed) ||
           text::foldedContains(QFileInfo(transcript.path).fileName(), trimmed);
}

ArchiveContents ArchiveContents::make(const ExportListing* current, bool loading,
                                      const std::optional<QUuid>& room,
                                      const QHash<QUuid, QList<SavedTranscript>>& byRoom,
                                      const QString& query,
                                      const QHash<QUuid, QList<ArchiveSearchKey>>& keysByRoom) {
    ArchiveContents contents;
    // Without a listing the scope stays empty, and so does a room that has no entry in the
    // grouping.
    if (current)
        contents.scope = room ? byRoom.value(*room) : current->transcripts;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        contents.shown = contents.scope;
    } else if (current) {
        // Read only: the lists share their data with the listing's, and a write access would copy them whole
        // at every keystroke.
        const QList<SavedTranscript>& scope = contents.scope;
        const QList<ArchiveSearchKey> given = room ? keysByRoom.value(*room) : current->keys;
        // Keys and rows are paired by position. Keys of another length are built anew from the
        // scope, which keeps `scope[i]` in range.
        const QList<ArchiveSearchKey> keys =
            given.size() == scope.size() ? given : ArchiveSearchKey::of(scope);
        const QString folded = text::fold(trimmed);
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys[i].holds(folded))
                contents.shown.append(scope[i]);
    }
    contents.showsCount = !contents.scope.isEmpty();
    // A lone row needs no search box, but typed text keeps it visible so that the text can still
    // be cleared.
    contents.showsSearch = contents.scope.size() >= 2 || !query.isEmpty();

    // The order decides: rows in scope win over a failed or running listing, and a missing listing
    // gives `nothingYet` even while one loads.
    if (!contents.shown.isEmpty())
        contents.body = ArchiveBody::rows;
    else if (!contents.scope.isEmpty())
        contents.body = ArchiveBody::noMatch;
    else if (current && current->failed)
        contents.body = ArchiveBody::folderUnreadable;
    else if (!current)
        contents.body = ArchiveBody::nothingYet;
    else if (loading)
        contents.body = ArchiveBody::loading;
    else
        contents.body = ArchiveBody::emptyArchive;
    return contents;
}
