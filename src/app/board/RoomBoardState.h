#pragma once

#include "automation/KakaoPlatform.h"
#include "automation/KakaoTalk.h"
#include "board/ExportListing.h"
#include "board/RoomActivity.h"
#include "board/RoomBoardSheet.h"
#include "core/SavedRoom.h"
#include "core/SavedTranscript.h"
#include "platform/Binding.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QuillAccessibilityAccess;

// The main window's state: the registered rooms and the selection, the room editor, the busy flags, the
// sheet, the activity line and the archive listing. Every view of the main window reads and writes this
// one object on the main thread; the rules that change the room list live here too, so they are tested
// without a window.
class RoomBoardState : public QObject {
    Q_OBJECT
public:
    static inline const QString exportFolderKey = QStringLiteral("chatExportFolder");
    static inline const QString duplicateName = QStringLiteral("이미 등록한 이름이에요.");

    // `showingAdd` is the application's add-room flag (the menu command sets it too); `ownName` the stored
    // own name, untrimmed; `downloads` the user's Downloads folder.
    // `platform` is what the board's messenger automation drives (none: no automation, as in tests of the
    // board's other rules).
    RoomBoardState(Binding<bool> showingAdd, QString ownName, std::function<void()> showSettings,
                   std::function<void(bool)> updateWorkInProgress, Preferences& preferences,
                   QString downloads, QuillAccessibilityAccess& accessibility,
                   std::optional<KakaoPlatform> platform = std::nullopt, QObject* parent = nullptr);
    ~RoomBoardState() override;

    // ---- given
    const QString& ownName() const { return own; }
    void setOwnName(const QString& name) { own = name; }
    void showSettings() const;
    Preferences& preferences() const { return prefs; }
    QuillAccessibilityAccess& accessibility() const { return access; }
    // The board's messenger automation, kept for the board's lifetime; none without a platform.
    KakaoTalk* kakao() const { return messenger.get(); }

    // ---- lifecycle
    // The window is shown: refreshes the permission state, restores the rooms, drops a selection that names
    // no room, groups the current listing, and passes the first busy value and the add flag's initial value.
    void appear();
    // The application became active again: refreshes the permission state and lists the export folder anew.
    void applicationBecameActive();

    // ---- the export folder
    // As stored under "chatExportFolder".
    QString storedExportFolder() const;
    void setStoredExportFolder(const QString& path);
    // The stored folder, or the Downloads folder when none usable is stored.
    QString exportFolder() const;
    // The folder a stored path stands for: a blank or relative path would resolve against whatever the
    // working directory is, so it counts as none, that is, the Downloads folder.
    static QString exportFolderFor(const QString& stored, const QString& downloads);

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
    // The add pane takes the main column only while no room action runs.
    bool showsAddPane() const { return showingAdd() && !isRunning; }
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
    void indexRoomExports();

    // ---- busy flags
    bool running() const { return isRunning; }
    void setRunning(bool running);
    bool readingTranscript() const { return isReading; }
    void setReadingTranscript(bool reading);
    const std::optional<RoomBoardSheet>& sheet() const { return shownSheet; }
    void setSheet(const std::optional<RoomBoardSheet>& sheet);
    // The shown sheet closed, however it closed: clears it, then runs the dismissal handler once (a held
    // search ends in the messenger; the name field takes the focus back while the add pane shows).
    void dismissSheet();
    // A search held while the user picks one of several same-name rooms.
    const std::optional<KakaoTalk::SearchResults>& pendingNumberSearch() const { return pendingSearch; }
    void setPendingNumberSearch(const std::optional<KakaoTalk::SearchResults>& results) {
        pendingSearch = results;
    }
    // Any of the three: a room action runs, a transcript is read, a sheet is shown.
    bool busy() const { return isRunning || isReading || shownSheet.has_value(); }
    // A room action may start.
    bool canStartRoomAction() const { return !isRunning && !isReading; }
    // Choosing or reading a transcript, or choosing the export folder, may start.
    bool canStartFileWork() const { return !busy(); }

    // ---- the activity line
    const std::optional<RoomActivity>& activity() const { return lastActivity; }
    const std::optional<QUuid>& activityRoom() const { return lastActivityRoom; }
    void setActivity(const std::optional<RoomActivity>& activity, const std::optional<QUuid>& room);
    // The activity belongs to the selected room (or to the all-rooms view) and is shown.
    std::optional<RoomActivity> visibleActivity() const;

    // ---- the archive
    const QString& fileQuery() const { return query; }
    void setFileQuery(const QString& text);
    const std::optional<QString>& transcriptError() const { return readError; }
    void setTranscriptError(const std::optional<QString>& message);
    qint64 exportListRevision() const { return revision; }
    void bumpExportListRevision();
    ExportListRequest exportListRequest() const { return {exportFolder(), revision}; }
    const std::optional<ExportListing>& exportListing() const { return listing; }
    void setExportListing(const std::optional<ExportListing>& listing);
    bool exportListLoading() const { return loading; }
    void setExportListLoading(bool loading);
    const QHash<QUuid, QList<SavedTranscript>>& exportsByRoom() const { return byRoom; }

signals:
    void roomsChanged();
    void selectionChanged();
    // The add flag, the edited room, the draft or its error changed.
    void editorChanged();
    // The name field should take the keyboard focus.
    void focusNameField();
    // `running`, `readingTranscript` or `sheet` changed.
    void flagsChanged();
    void sheetChanged();
    void activityChanged();
    void fileQueryChanged();
    void transcriptErrorChanged();
    // The export folder or the revision changed: the listing runs again.
    void exportListRequestChanged();
    void exportListingChanged();

private:
    void store();
    void showingAddChanged();
    void scheduleBusyReport();
    void reportBusy();
    int indexOf(const QUuid& id) const;

    Binding<bool> addFlag;
    QString own;
    std::function<void()> openSettings;
    std::function<void(bool)> updateWorkInProgress;
    Preferences& prefs;
    QString downloads;
    QuillAccessibilityAccess& access;

    QList<SavedRoom> roomList;
    std::optional<QUuid> selected;
    std::optional<QUuid> editing;
    QString draftText;
    std::optional<QString> error;
    bool focused = false;
    bool isRunning = false;
    bool isReading = false;
    std::optional<RoomBoardSheet> shownSheet;
    std::optional<RoomActivity> lastActivity;
    std::optional<QUuid> lastActivityRoom;
    QString query;
    std::optional<QString> readError;
    qint64 revision = 0;
    std::optional<ExportListing> listing;
    bool loading = false;
    QHash<QUuid, QList<SavedTranscript>> byRoom;

    std::optional<KakaoTalk::SearchResults> pendingSearch;
    std::unique_ptr<KakaoTalk> messenger;

    std::optional<bool> reportedBusy;
    bool busyReportPending = false;
};
