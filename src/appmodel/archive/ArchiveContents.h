#pragma once

#include "appmodel/archive/ExportListing.h"

#include <QString>

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

// What the saved-transcripts pane shows below its header.
enum class ArchiveBody {
    rows,             // the transcript list
    noMatch,          // the search hides every row
    folderUnreadable, // the folder could not be listed
    nothingYet,       // no listing of this folder yet
    loading,          // a listing runs and nothing is in scope
    emptyArchive,     // the empty-archive card
};

// The pane's derived values for one layout: the rows in scope, the rows the search keeps, and what to show.
struct ArchiveContents {
    QList<SavedTranscript> scope;
    QList<SavedTranscript> shown;
    ArchiveBody body = ArchiveBody::nothingYet;
    bool showsCount = false;  // the count of shown rows beside the title
    bool showsSearch = false; // the search box

    // `current` is the listing of the current folder (none when there is none); `room` the selected room's
    // id, none for all rooms; `byRoom` the listing grouped by room; `query` the search text as typed.
    static ArchiveContents make(const ExportListing* current, bool loading, const std::optional<QUuid>& room,
                                const QHash<QUuid, QList<SavedTranscript>>& byRoom, const QString& query);

    // Whether a transcript stays under the search text (trimmed; empty keeps everything): its title or its
    // file name contains the text, ignoring case and diacritics.
    static bool matches(const SavedTranscript& transcript, const QString& query);
};
