/*
 * Holds the room list, the selection and the editor's draft, and applies the rules that change
 * them. A rule edits the list in memory, stores it, then emits roomsChanged(), so listeners read
 * the finished list. Selection and editing refer to rooms by id, which lets rooms move to the top
 * without disturbing either. Whether the editor is open lives outside, in the bound flag;
 * applyShowingAdd() brings the local editor state in line with it.
 */
#include "appmodel/rooms/RoomsState.h"

#include "appmodel/TrimmedName.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

RoomsState::RoomsState(Binding<bool> showingAdd, Preferences& preferences, QObject* parent)
    : QObject(parent), addFlag(std::move(showingAdd)), prefs(preferences) {
    addFlag.onChange(this, [this] { applyShowingAdd(); });
}

void RoomsState::restore() {
    SavedRoom::RestoreReport report;
    roomList = SavedRoom::restore(prefs, &report);
    emit roomsChanged();
    // The restored list may lack the room selected before; this runs after the list is replaced,
    // so the check is against the new one.
    if (selected && indexOf(*selected) < 0)
        setSelection(std::nullopt);
    // Silent only when the unreadable data already had a backup and no backup failed; a failed
    // backup is reported each time restore() meets it.
    if (report.anyUnreadable() && (!report.backupAlreadyKept || report.backupFailed)) {
        untold = report;
        emit leftOutChanged();
    }
}

void RoomsState::dismissLeftOut() {
    if (!untold)
        return;
    untold.reset();
    emit leftOutChanged();
}

// ---- rooms and selection

void RoomsState::setSelection(const std::optional<QUuid>& id) {
    if (selected == id)
        return;
    selected = id;
    emit selectionChanged();
}

void RoomsState::choose(const std::optional<QUuid>& id) {
    setSelection(id);
    setShowingAdd(false);
}

std::optional<SavedRoom> RoomsState::selectedRoom() const {
    if (!selected)
        return std::nullopt;
    const int index = indexOf(*selected);
    if (index < 0)
        return std::nullopt;
    return roomList[index];
}

int RoomsState::indexOf(const QUuid& id) const {
    for (int i = 0; i < roomList.size(); ++i)
        if (roomList[i].id == id)
            return i;
    return -1;
}

// ---- the room editor

bool RoomsState::showingAdd() const {
    // A binding without a getter counts as a closed editor.
    return addFlag.get ? addFlag() : false;
}

void RoomsState::setShowingAdd(bool showing) {
    if (showingAdd() == showing)
        return;
    // The binding reports the change back through applyShowingAdd().
    addFlag.set(showing);
    // Without an observer no change is reported back, so the new state is applied here; with one,
    // applying it here too would run it twice.
    if (!addFlag.observe)
        applyShowingAdd();
}

void RoomsState::applyShowingAdd() {
    if (showingAdd()) {
        setNameFocused(true);
    } else {
        editing.reset();
        draftText.clear();
        error.reset();
    }
    emit editorChanged();
}

void RoomsState::setDraft(const QString& text) {
    // The same text still goes through while an error is shown, so that the error is cleared.
    if (draftText == text && !error)
        return;
    draftText = text;
    error.reset();
    emit editorChanged();
}

void RoomsState::setNameFocused(bool focus) {
    focused = focus;
    // Emitted even when the flag was already true, so a repeated request can bring the keyboard
    // back to the field.
    if (focus)
        emit focusNameField();
}

bool RoomsState::canSaveName() const {
    return !trimmedName(draftText).isEmpty();
}

// ---- the room list rules

void RoomsState::store() {
    SavedRoom::store(roomList, prefs);
}

void RoomsState::beginNameEdit(const std::optional<SavedRoom>& room) {
    editing = room ? std::optional<QUuid>(room->id) : std::nullopt;
    draftText = room ? room->name : QString();
    error.reset();
    emit editorChanged();
    // With the editor already open, setShowingAdd(true) would return early and never reach the
    // focus request, so it is made directly.
    if (showingAdd())
        setNameFocused(true);
    else
        setShowingAdd(true);
}

void RoomsState::saveName() {
    const QString name = trimmedName(draftText);
    if (name.isEmpty())
        return;
    for (const SavedRoom& room : roomList) {
        // The edited room is skipped, so saving it under its own name is no duplicate.
        if (text::same(room.name, name) && (!editing || room.id != *editing)) {
            error = duplicateName;
            emit editorChanged();
            // Back to the field however the name was sent (a click gives the button the focus), so the
            // user's next keys change the name; the caret stays where the typing left it.
            setNameFocused(true);
            return;
        }
    }
    SavedRoom saved;
    // An edited room that has left the list, as when repairSavedRoom() merged it away, gives -1
    // and the name is registered as a new room.
    const int index = editing ? indexOf(*editing) : -1;
    if (index >= 0) {
        // Taking the whole entry keeps its id and last export time; only the name and the position
        // change.
        saved = roomList.takeAt(index);
        saved.name = name;
    } else {
        saved = SavedRoom{QUuid::createUuid(), name, std::nullopt};
    }
    roomList.insert(0, saved);
    store();
    emit roomsChanged();
    setSelection(saved.id);
    emit namesChanged();
    emit roomSaved(saved.id);
    setShowingAdd(false);
}

void RoomsState::remove(const QUuid& id) {
    roomList.removeIf([&](const SavedRoom& room) { return room.id == id; });
    store();
    emit roomsChanged();
    emit namesChanged();
    if (selected == id)
        setSelection(std::nullopt);
    // Closing the editor clears its reference to the removed room, so a later save cannot aim at
    // it.
    if (editing == id)
        setShowingAdd(false);
    emit roomRemoved(id);
}

void RoomsState::markRecent(const QUuid& id, const std::optional<QDateTime>& exportedAt) {
    const int index = indexOf(id);
    if (index < 0)
        return;
    // The room moves to the top even when no export time is given.
    SavedRoom room = roomList.takeAt(index);
    room.recordExport(exportedAt);
    roomList.insert(0, room);
    store();
    emit roomsChanged();
}

QUuid RoomsState::repairSavedRoom(const QUuid& id, const QString& name) {
    const int index = indexOf(id);
    // An unknown id, or a name that already matches, changes nothing and hands the id back.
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
        // The id is read before the removal, which shifts later rows: with index 1 and found 3,
        // the surviving room ends up at row 2.
        result = roomList[found].id;
        roomList.removeAt(index);
    } else {
        roomList[index].name = name;
    }
    store();
    emit roomsChanged();
    // After a merge the selection moves to the surviving room; after a plain rename result equals
    // id and this does nothing.
    if (selected == id)
        setSelection(result);
    emit namesChanged();
    return result;
}

void RoomsState::raiseExportTimes(const QHash<QUuid, QList<SavedTranscript>>& byRoom) {
    bool changed = false;
    for (SavedRoom& room : roomList) {
        const auto group = byRoom.constFind(room.id);
        // Only the first transcript of a group is looked at, so the groups must come newest first.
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
}
