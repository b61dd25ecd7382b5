#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The name of a saved transcript: safe title, "_", local time "yyyy-MM-dd_HHmmss", an optional "_2", "_3" …,
// and ".txt" («가족_2024-01-05_153000_2.txt»).
struct TranscriptFilename {
    QString title;
    QDateTime date; // the name's timestamp read in the local time zone
    qint64 sequence = 1;

    // Parses a file name without its extension; nothing when it is not a saved transcript's name.
    static std::optional<TranscriptFilename> fromStem(const QString& stem);
    // The file-system-safe form of a room title (also the name of the room's folder).
    static QString safeTitle(const QString& title);
    // The first free transcript path for `title` in `folder` at the local time of `now`. Any entry, a
    // dangling link included, makes a name taken; a name that cannot be probed (no permission to search the
    // folder, a path past the system's limit) throws FileSystemError rather than counting as taken. Nothing
    // is created.
    static QString availableURL(const QString& title, const QString& folder, const QDateTime& now);

    // The title used when a title leaves nothing usable.
    static const QString fallbackTitle;
    // The extension of saved transcripts.
    static const QString extension;
};
