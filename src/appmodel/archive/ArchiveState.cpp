#include "appmodel/archive/ArchiveState.h"

#include "appmodel/rooms/RoomsState.h"
#include "core/SavedRoom.h"
#include "platform/Preferences.h"

ArchiveState::ArchiveState(RoomsState& rooms, Preferences& preferences, QString downloads, QObject* parent)
    : QObject(parent), rooms(rooms), prefs(preferences), downloads(std::move(downloads)) {
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key != exportFolderKey)
            return;
        setFileQuery(QString());
        emit exportListRequestChanged();
    });
    // Another room starts its search afresh.
    connect(&rooms, &RoomsState::selectionChanged, this, [this] { setFileQuery(QString()); });
    connect(&rooms, &RoomsState::namesChanged, this, [this] { indexRoomExports(); });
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
    ++revision;
    emit exportListRequestChanged();
}

void ArchiveState::setExportListing(std::optional<ExportListing> value) {
    if (value && value->keys.size() != value->transcripts.size())
        value->keys = ArchiveSearchKey::of(value->transcripts);
    listing = std::move(value);
    emit exportListingChanged();
}

const ExportListing* ArchiveState::currentListing() const {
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

namespace {

// What grouping reads of the rooms: their ids and names.
QList<std::pair<QUuid, QString>> groupedBy(const QList<SavedRoom>& rooms) {
    QList<std::pair<QUuid, QString>> out;
    out.reserve(rooms.size());
    for (const SavedRoom& room : rooms)
        out.append({room.id, room.name});
    return out;
}

} // namespace

const QList<SavedRoom>& ArchiveState::registeredRooms() const {
    return rooms.rooms();
}

ArchiveState::Grouping ArchiveState::group(const ExportListing& listing, const QList<SavedRoom>& rooms) {
    Grouping made;
    made.rooms = groupedBy(rooms);
    if (listing.failed)
        return made;
    const QList<ArchiveSearchKey> keys = listing.keys.size() == listing.transcripts.size()
                                             ? listing.keys
                                             : ArchiveSearchKey::of(listing.transcripts);
    const QHash<QUuid, QList<qsizetype>> rows = SavedRoom::groupRows(listing.transcripts, rooms);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QList<SavedTranscript>& transcripts = made.transcripts[it.key()];
        QList<ArchiveSearchKey>& roomKeys = made.keys[it.key()];
        transcripts.reserve(it->size());
        roomKeys.reserve(it->size());
        for (const qsizetype row : *it) {
            transcripts.append(listing.transcripts[row]);
            roomKeys.append(keys[row]);
        }
    }
    return made;
}

void ArchiveState::indexRoomExports(std::optional<Grouping> made) {
    const ExportListing* current = currentListing();
    if (!current || current->failed) {
        byRoom.clear();
        keysByRoom.clear();
        emit exportListingChanged();
        return;
    }
    if (!made || made->rooms != groupedBy(rooms.rooms()))
        made = group(*current, rooms.rooms());
    byRoom = std::move(made->transcripts);
    keysByRoom = std::move(made->keys);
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
    readError = message;
    emit transcriptErrorChanged();
}
