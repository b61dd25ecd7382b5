#pragma once

#include "core/SavedTranscript.h"

#include <QList>
#include <QString>

// A transcript as the archive's search reads it: its title and its file name (extension included), folded
// once (diacritics dropped, case folded), so that a keystroke compares plain text only.
struct ArchiveSearchKey {
    QString title;
    QString fileName;
    bool operator==(const ArchiveSearchKey&) const = default;

    static ArchiveSearchKey of(const SavedTranscript& transcript);
    static QList<ArchiveSearchKey> of(const QList<SavedTranscript>& transcripts);
    // `foldedQuery` is the search text trimmed and folded; an empty one is held by every key.
    bool holds(const QString& foldedQuery) const {
        return title.contains(foldedQuery) || fileName.contains(foldedQuery);
    }
};

// The key of one listing run of the export folder: a new folder or a new revision lists again.
struct ExportListRequest {
    QString folder;
    qint64 revision = 0;
    bool operator==(const ExportListRequest&) const = default;
};

// The last applied listing of the export folder, newest first; a failed listing has no transcripts. `keys`
// are the transcripts' search keys in the same order, made with the listing off the main thread (the
// archive's state makes them when a listing comes without them).
struct ExportListing {
    ExportListing() = default;
    ExportListing(QString folder, QList<SavedTranscript> transcripts, bool failed,
                  QList<ArchiveSearchKey> keys = {})
        : folder(std::move(folder)), transcripts(std::move(transcripts)), failed(failed),
          keys(std::move(keys)) {}

    QString folder;
    QList<SavedTranscript> transcripts;
    bool failed = false;
    QList<ArchiveSearchKey> keys;
    bool operator==(const ExportListing&) const = default;
};
