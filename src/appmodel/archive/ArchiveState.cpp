/*
 * Holds the archive's shared state and announces its changes by signals. The folder lives in the
 * preferences and is resolved at each read, and together with the revision it forms the key of the
 * listing. A stored listing is grouped only when `indexRoomExports` is called, after a new listing
 * or a change of room names.
 */
#include "appmodel/archive/ArchiveState.h"

#include "appmodel/rooms/RoomsState.h"
#include "core/SavedRoom.h"
#include "platform/Preferences.h"

ArchiveState::ArchiveState(RoomsState& rooms, Preferences& preferences, QString downloads, QObject* parent)
    : QObject(parent), rooms(rooms), prefs(preferences), downloads(std::move(downloads)) {
    // The signal comes for other preferences too; only the export folder's key concerns the
    // archive.
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key != exportFolderKey)
            return;
        // Cleared before the request signal, so its receivers already see the empty search text.
        setFileQuery(QString());
        emit exportListRequestChanged();
    });
    // Another room starts its search afresh.
    connect(&rooms, &RoomsState::selectionChanged, this, [this] { setFileQuery(QString()); });
    connect(&rooms, &RoomsState::namesChanged, this, &ArchiveState::indexRoomExports);
}

// ---- the export folder

QString ArchiveState::storedExportFolder() const {
    return prefs.value(exportFolderKey).toString();
}

void ArchiveState::setStoredExportFolder(const QString& path) {
    prefs.setValue(exportFolderKey, path);
}

QString ArchiveState::exportFolder() const {
    return exportFolder::resolve(storedExportFolder(), downloads);
}

// ---- the listing

void ArchiveState::bumpExportListRevision() {
    // Makes the request differ although the folder is the same, which forces a new listing.
    ++revision;
    emit exportListRequestChanged();
}

void ArchiveState::setExportListing(const std::optional<ExportListing>& value) {
    // The grouping still belongs to the previous listing until `indexRoomExports` runs.
    listing = value;
    emit exportListingChanged();
}

const ExportListing* ArchiveState::currentListing() const {
    // Compared at each read, so a folder change hides the old listing without erasing it.
    if (listing && listing->folder == exportFolder())
        return &*listing;
    return nullptr;
}

void ArchiveState::setExportListLoading(bool value) {
    if (loading == value)
        return;
    loading = value;
    emit exportListingChanged();
}

void ArchiveState::indexRoomExports() {
    const ExportListing* current = currentListing();
    // Only the grouping is dropped here; the rooms' export times are left as they are.
    if (!current || current->failed) {
        byRoom.clear();
        emit exportListingChanged();
        return;
    }
    byRoom = SavedRoom::group(current->transcripts, rooms.rooms());
    rooms.raiseExportTimes(byRoom);
    emit exportListingChanged();
}

// ---- the saved-transcripts list

void ArchiveState::setFileQuery(const QString& text) {
    if (query == text)
        return;
    query = text;
    emit fileQueryChanged();
}

void ArchiveState::setReadingTranscript(bool reading) {
    if (isReading == reading)
        return;
    isReading = reading;
    emit readingChanged();
}

void ArchiveState::setTranscriptError(const std::optional<QString>& message) {
    // Unlike the setters above, this one signals even when the same message is set again.
    readError = message;
    emit transcriptErrorChanged();
}
