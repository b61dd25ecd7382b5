#include "board/RoomBoardState.h"

#include "board/TrimmedName.h"
#include "core/ChatExport.h"
#include "permission/QuillAccessibilityAccess.h"
#include "platform/FileSystemError.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

#include <QDir>
#include <QTimer>

RoomBoardState::RoomBoardState(Binding<bool> showingAdd, QString ownName, std::function<void()> showSettings,
                               std::function<void(bool)> updateWorkInProgress, Preferences& preferences,
                               QString downloads, QuillAccessibilityAccess& accessibility,
                               std::optional<KakaoPlatform> platform, QObject* parent)
    : QObject(parent), addFlag(std::move(showingAdd)), own(std::move(ownName)),
      openSettings(std::move(showSettings)), updateWorkInProgress(std::move(updateWorkInProgress)),
      prefs(preferences), downloads(std::move(downloads)), access(accessibility) {
    if (platform)
        messenger = std::make_unique<KakaoTalk>(std::move(*platform));
    addFlag.onChange(this, [this] { showingAddChanged(); });
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key != exportFolderKey)
            return;
        setFileQuery(QString());
        emit exportListRequestChanged();
    });
}

RoomBoardState::~RoomBoardState() = default;

void RoomBoardState::showSettings() const {
    if (openSettings)
        openSettings();
}

// ---- lifecycle

void RoomBoardState::appear() {
    // A PDF export that the last quit cut off left its temporary folder behind; its PDF never reached its
    // final name. Tidying is best effort: a folder that cannot be read must not stop the window.
    try {
        ChatExport::removeAbandonedTemporaries(exportFolder());
    } catch (const FileSystemError&) {
    }
    access.refresh();
    roomList = SavedRoom::restore(prefs);
    emit roomsChanged();
    if (selected && indexOf(*selected) < 0)
        setSelection(std::nullopt);
    indexRoomExports();
    // The first busy value is passed once, whatever it is.
    reportedBusy = busy();
    if (updateWorkInProgress)
        updateWorkInProgress(*reportedBusy);
    showingAddChanged();
}

void RoomBoardState::applicationBecameActive() {
    access.refresh();
    bumpExportListRevision();
}

// ---- the export folder

QString RoomBoardState::storedExportFolder() const {
    return prefs.value(exportFolderKey).toString();
}

void RoomBoardState::setStoredExportFolder(const QString& path) {
    prefs.setValue(exportFolderKey, path);
}

QString RoomBoardState::exportFolder() const {
    return exportFolderFor(storedExportFolder(), downloads);
}

QString RoomBoardState::exportFolderFor(const QString& stored, const QString& downloads) {
    if (trimmedName(stored).isEmpty() || !QDir::isAbsolutePath(stored))
        return downloads;
    return QDir::cleanPath(stored);
}

// ---- rooms and selection

void RoomBoardState::setSelection(const std::optional<QUuid>& id) {
    if (selected == id)
        return;
    selected = id;
    emit selectionChanged();
    setFileQuery(QString());
    emit activityChanged();
}

void RoomBoardState::choose(const std::optional<QUuid>& id) {
    setSelection(id);
    setShowingAdd(false);
}

std::optional<SavedRoom> RoomBoardState::selectedRoom() const {
    if (!selected)
        return std::nullopt;
    const int index = indexOf(*selected);
    if (index < 0)
        return std::nullopt;
    return roomList[index];
}

int RoomBoardState::indexOf(const QUuid& id) const {
    for (int i = 0; i < roomList.size(); ++i)
        if (roomList[i].id == id)
            return i;
    return -1;
}

// ---- the room editor

bool RoomBoardState::showingAdd() const {
    return addFlag.get ? addFlag() : false;
}

void RoomBoardState::setShowingAdd(bool showing) {
    if (showingAdd() == showing)
        return;
    // The binding reports the change back through showingAddChanged().
    addFlag.set(showing);
    if (!addFlag.observe)
        showingAddChanged();
}

void RoomBoardState::showingAddChanged() {
    if (showingAdd()) {
        setNameFocused(true);
    } else {
        editing.reset();
        draftText.clear();
        error.reset();
    }
    emit editorChanged();
}

void RoomBoardState::setDraft(const QString& text) {
    if (draftText == text && !error)
        return;
    draftText = text;
    error.reset();
    emit editorChanged();
}

void RoomBoardState::setNameFocused(bool focus) {
    focused = focus;
    if (focus)
        emit focusNameField();
}

bool RoomBoardState::canSaveName() const {
    return !trimmedName(draftText).isEmpty();
}

// ---- the room list rules

void RoomBoardState::store() {
    SavedRoom::store(roomList, prefs);
}

void RoomBoardState::beginNameEdit(const std::optional<SavedRoom>& room) {
    editing = room ? std::optional<QUuid>(room->id) : std::nullopt;
    draftText = room ? room->name : QString();
    error.reset();
    emit editorChanged();
    if (showingAdd())
        setNameFocused(true);
    else
        setShowingAdd(true);
}

void RoomBoardState::saveName() {
    const QString name = trimmedName(draftText);
    if (name.isEmpty())
        return;
    for (const SavedRoom& room : roomList) {
        if (text::same(room.name, name) && (!editing || room.id != *editing)) {
            error = duplicateName;
            emit editorChanged();
            return;
        }
    }
    SavedRoom saved;
    const int index = editing ? indexOf(*editing) : -1;
    if (index >= 0) {
        saved = roomList.takeAt(index);
        saved.name = name;
    } else {
        saved = SavedRoom{QUuid::createUuid(), name, std::nullopt};
    }
    roomList.insert(0, saved);
    store();
    emit roomsChanged();
    setSelection(saved.id);
    indexRoomExports();
    setActivity(std::nullopt, std::nullopt);
    setShowingAdd(false);
}

void RoomBoardState::remove(const QUuid& id) {
    roomList.removeIf([&](const SavedRoom& room) { return room.id == id; });
    store();
    emit roomsChanged();
    indexRoomExports();
    if (selected == id)
        setSelection(std::nullopt);
    if (editing == id)
        setShowingAdd(false);
    if (lastActivityRoom == id)
        setActivity(std::nullopt, std::nullopt);
}

void RoomBoardState::markRecent(const QUuid& id, const std::optional<QDateTime>& exportedAt) {
    const int index = indexOf(id);
    if (index < 0)
        return;
    SavedRoom room = roomList.takeAt(index);
    room.recordExport(exportedAt);
    roomList.insert(0, room);
    store();
    emit roomsChanged();
}

QUuid RoomBoardState::repairSavedRoom(const QUuid& id, const QString& name) {
    const int index = indexOf(id);
    if (index < 0 || text::same(roomList[index].name, name))
        return id;
    QUuid result = id;
    int found = -1;
    for (int i = 0; i < roomList.size(); ++i) {
        if (i != index && text::same(roomList[i].name, name)) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        roomList[found].recordExport(roomList[index].lastExportedAt);
        result = roomList[found].id;
        roomList.removeAt(index);
    } else {
        roomList[index].name = name;
    }
    store();
    emit roomsChanged();
    if (selected == id)
        setSelection(result);
    indexRoomExports();
    return result;
}

void RoomBoardState::indexRoomExports() {
    if (!listing || listing->folder != exportFolder() || listing->failed) {
        byRoom.clear();
        emit exportListingChanged();
        return;
    }
    byRoom = SavedRoom::group(listing->transcripts, roomList);
    bool changed = false;
    for (SavedRoom& room : roomList) {
        const auto group = byRoom.constFind(room.id);
        if (group == byRoom.constEnd() || group->isEmpty() || !group->first().savedAt)
            continue;
        const QDateTime& savedAt = *group->first().savedAt;
        if (!room.lastExportedAt || savedAt > *room.lastExportedAt) {
            room.lastExportedAt = savedAt;
            changed = true;
        }
    }
    if (changed) {
        store();
        emit roomsChanged();
    }
    emit exportListingChanged();
}

// ---- busy flags

void RoomBoardState::setRunning(bool running) {
    if (isRunning == running)
        return;
    isRunning = running;
    emit flagsChanged();
    // The add pane gives way to the main pane while an action runs, and comes back after.
    emit editorChanged();
    scheduleBusyReport();
}

void RoomBoardState::setReadingTranscript(bool reading) {
    if (isReading == reading)
        return;
    isReading = reading;
    emit flagsChanged();
    scheduleBusyReport();
}

void RoomBoardState::setSheet(const std::optional<RoomBoardSheet>& sheet) {
    shownSheet = sheet;
    emit sheetChanged();
    emit flagsChanged();
    scheduleBusyReport();
}

void RoomBoardState::dismissSheet() {
    if (shownSheet)
        setSheet(std::nullopt);
    // A pick clears the held search before the sheet closes, so only a dismissal without a pick gets here
    // with one.
    if (pendingSearch) {
        const KakaoTalk::SearchResults held = *pendingSearch;
        pendingSearch.reset();
        if (messenger)
            messenger->finishSearch(held);
    }
    if (showingAdd())
        setNameFocused(true);
}

// A hand-over from one flag to another within one turn of the event loop must not tell the update
// controller that the window went idle, or a held relaunch would run in between: the value is passed once
// the turn is over, and only when it differs from the one passed last.
void RoomBoardState::scheduleBusyReport() {
    if (busyReportPending)
        return;
    busyReportPending = true;
    QTimer::singleShot(0, this, [this] {
        busyReportPending = false;
        reportBusy();
    });
}

void RoomBoardState::reportBusy() {
    const bool now = busy();
    if (reportedBusy == now)
        return;
    reportedBusy = now;
    if (updateWorkInProgress)
        updateWorkInProgress(now);
}

// ---- the activity line

void RoomBoardState::setActivity(const std::optional<RoomActivity>& activity,
                                 const std::optional<QUuid>& room) {
    lastActivity = activity;
    lastActivityRoom = room;
    emit activityChanged();
}

std::optional<RoomActivity> RoomBoardState::visibleActivity() const {
    if (!lastActivity || lastActivityRoom != selected)
        return std::nullopt;
    return lastActivity;
}

// ---- the archive

void RoomBoardState::setFileQuery(const QString& text) {
    if (query == text)
        return;
    query = text;
    emit fileQueryChanged();
}

void RoomBoardState::setTranscriptError(const std::optional<QString>& message) {
    readError = message;
    emit transcriptErrorChanged();
}

void RoomBoardState::bumpExportListRevision() {
    ++revision;
    emit exportListRequestChanged();
}

void RoomBoardState::setExportListing(const std::optional<ExportListing>& value) {
    listing = value;
    emit exportListingChanged();
}

void RoomBoardState::setExportListLoading(bool value) {
    if (loading == value)
        return;
    loading = value;
    emit exportListingChanged();
}
