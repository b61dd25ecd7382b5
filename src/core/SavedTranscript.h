#pragma once

#include "platform/Cancel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One saved transcript in the export folder, identified by its path.
struct SavedTranscript {
    QString path;                      // the file
    QString title;                     // the title the archive shows
    std::optional<QString> exportStem; // the title part of a saved transcript's file name
    std::optional<QDateTime> savedAt;  // the name's time, else the file's creation or modification time
    qint64 sequence = 1;               // the name's "_2", "_3" …, 1 otherwise

    bool operator==(const SavedTranscript&) const = default;

    // The transcripts at the top level of `folder`, newest first. Reads at most the first 8192 bytes of each
    // ".txt" file; files that cannot be read or are no transcripts are left out. Throws FileSystemError when
    // the folder cannot be listed and Cancelled once `token` fires (checked before each ".txt" file).
    static QList<SavedTranscript> list(const QString& folder, const CancelToken& token = CancelToken());

    // How many leading bytes of a file the listing reads.
    static constexpr qsizetype prefixBytes = 8192;
};
