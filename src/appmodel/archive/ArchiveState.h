#pragma once

#include "appmodel/archive/ExportListing.h"
#include "core/SavedTranscript.h"
#include "platform/ExportFolder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Preferences;
class RoomsState;

// The archive of the main window: the export folder, its last listing grouped by registered room, the search
// text of the saved-transcripts list, and the reading of a transcript for the PDF sheet with its error.
class ArchiveState : public QObject {
    Q_OBJECT
public:
    static inline const QString exportFolderKey = exportFolder::key;

    // `downloads` is the user's Downloads folder. The search text follows the rooms' selection and the
    // grouping follows their names.
    ArchiveState(RoomsState& rooms, Preferences& preferences, QString downloads, QObject* parent = nullptr);

    // ---- the export folder
    // As stored under "chatExportFolder".
    QString storedExportFolder() const;
    void setStoredExportFolder(const QString& path);
    // The stored folder, or the Downloads folder when none usable is stored (exportFolder::resolve).
    QString exportFolder() const;

    // ---- the listing
    qint64 exportListRevision() const { return revision; }
    void bumpExportListRevision();
    ExportListRequest exportListRequest() const { return {exportFolder(), revision}; }
    const std::optional<ExportListing>& exportListing() const { return listing; }
    void setExportListing(const std::optional<ExportListing>& listing);
    // The listing when it is of the current folder; a listing of another folder is not shown.
    const ExportListing* currentListing() const;
    bool exportListLoading() const { return loading; }
    void setExportListLoading(bool loading);
    const QHash<QUuid, QList<SavedTranscript>>& exportsByRoom() const { return byRoom; }
    // Groups the current listing by registered room and raises the rooms' export times from it; without a
    // successful listing of the current folder there is no grouping.
    void indexRoomExports();

    // ---- the saved-transcripts list
    const QString& fileQuery() const { return query; }
    void setFileQuery(const QString& text);
    // A transcript is being read for the PDF sheet.
    bool readingTranscript() const { return isReading; }
    void setReadingTranscript(bool reading);
    const std::optional<QString>& transcriptError() const { return readError; }
    void setTranscriptError(const std::optional<QString>& message);

signals:
    void fileQueryChanged();
    void readingChanged();
    void transcriptErrorChanged();
    // The export folder or the revision changed: the listing runs again.
    void exportListRequestChanged();
    void exportListingChanged();

private:
    RoomsState& rooms;
    Preferences& prefs;
    QString downloads;
    QString query;
    bool isReading = false;
    std::optional<QString> readError;
    qint64 revision = 0;
    std::optional<ExportListing> listing;
    bool loading = false;
    QHash<QUuid, QList<SavedTranscript>> byRoom;
};
