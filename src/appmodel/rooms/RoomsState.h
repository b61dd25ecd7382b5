#pragma once

#include "core/SavedRoom.h"
#include "core/SavedTranscript.h"
#include "platform/Binding.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Preferences;

// The registered rooms, the selection and the room editor, with the rules that change the room list. Each
// rule stores the whole list as soon as it changes it, so the stored list always equals what the sidebar
// shows. What follows a room elsewhere (the archive's grouping, the activity line) listens to the signals.
class RoomsState : public QObject {
    Q_OBJECT
public:
    static inline const QString duplicateName = QStringLiteral("이미 등록한 이름이에요.");

    // `showingAdd` is the application's add-room flag (the menu command sets it too).
    RoomsState(Binding<bool> showingAdd, Preferences& preferences, QObject* parent = nullptr);

    // Restores the list from the user defaults and drops a selection that names no room.
    void restore();
    // Stored rooms that a restore had to leave out and the user has not been told of; told once, when a
    // restore first meets them (a stored list already kept aside was told of then).
    const std::optional<SavedRoom::RestoreReport>& leftOut() const { return untold; }
    void dismissLeftOut();

    // ---- rooms and selection
    const QList<SavedRoom>& rooms() const { return roomList; }
    const std::optional<QUuid>& selection() const { return selected; }
    void setSelection(const std::optional<QUuid>& id);
    // A room chosen in the sidebar (none: all rooms): selects it and closes the editor.
    void choose(const std::optional<QUuid>& id);
    std::optional<SavedRoom> selectedRoom() const;

    // ---- the room editor
    bool showingAdd() const;
    void setShowingAdd(bool showing);
    // Follows the add flag as it is now: opening focuses the name field, closing clears the editor.
    void applyShowingAdd();
    const std::optional<QUuid>& editingRoomID() const { return editing; }
    const QString& draft() const { return draftText; }
    // Every change of the text clears the error line.
    void setDraft(const QString& text);
    const std::optional<QString>& addError() const { return error; }
    bool nameFocused() const { return focused; }
    void setNameFocused(bool focus);
    // Whether the editor's primary button may save.
    bool canSaveName() const;

    // ---- the room list rules
    void beginNameEdit(const std::optional<SavedRoom>& room);
    void saveName();
    void remove(const QUuid& id);
    void markRecent(const QUuid& id, const std::optional<QDateTime>& exportedAt);
    QUuid repairSavedRoom(const QUuid& id, const QString& name);
    // Each room takes the time of its newest listed transcript when that is later than its own; stored only
    // when a time changed.
    void raiseExportTimes(const QHash<QUuid, QList<SavedTranscript>>& byRoom);

signals:
    void roomsChanged();
    void leftOutChanged();
    void selectionChanged();
    // The add flag, the edited room, the draft or its error changed.
    void editorChanged();
    // The name field should take the keyboard focus.
    void focusNameField();
    // A room was added, renamed, merged away or removed: the listing is grouped by room anew.
    void namesChanged();
    // A saved name registered or renamed the room: the room starts afresh.
    void roomSaved(const QUuid& id);
    void roomRemoved(const QUuid& id);

private:
    void store();
    int indexOf(const QUuid& id) const;

    Binding<bool> addFlag;
    Preferences& prefs;
    QList<SavedRoom> roomList;
    std::optional<QUuid> selected;
    std::optional<QUuid> editing;
    QString draftText;
    std::optional<QString> error;
    bool focused = false;
    std::optional<SavedRoom::RestoreReport> untold;
};
