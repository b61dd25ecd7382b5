#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The order in which the room's latest media download listed its photos, kept as a hidden file in the
// room's "첨부" folder so that the PDF export can place photos that no message names between photos it
// can place.
struct PhotoDownloadOrder {
    // One list per recorded run: the photos' final file names in the drawer's newest-first order.
    QList<QStringList> newestFirstRuns;

    bool operator==(const PhotoDownloadOrder&) const = default;

    // Replaces the folder's order file with this record, or removes it when no run holds a name.
    // Throws FileSystemError.
    void write(const QString& folder) const;
    // The folder's order file, when it is a regular file that decodes and names no file twice.
    static std::optional<PhotoDownloadOrder> read(const QString& folder);
    // The batch's files in the order the messenger numbered them ("…-12-00-00-1.jpg", "-2", …), or nothing
    // when the names do not give one complete numbering of one download.
    static std::optional<QStringList> selectionOrder(const QStringList& files);

    static const QString fileName; // ".quillary-photo-order.json"
    static const QString runsKey;  // "newestFirstRuns"
};
