#pragma once

#include "appmodel/actions/RoomActionState.h"
#include "appmodel/archive/ArchiveState.h"
#include "appmodel/rooms/RoomsState.h"
#include "appmodel/window/WindowState.h"
#include "automation/KakaoPlatform.h"
#include "platform/Binding.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Preferences;
class QuillAccessibilityAccess;

// The main window's model once the user has an own name: the rooms and their editor, the archive, the room
// action and the window state, made together so that the rules across them hold, with what the window is
// given and its lifecycle. Every view of the main window works on the parts it shows, on the main thread.
class RoomBoardModel : public QObject {
    Q_OBJECT
public:
    // `showingAdd` is the application's add-room flag; `ownName` the stored own name, untrimmed;
    // `downloads` the user's Downloads folder; `platform` what the messenger automation drives (none: no
    // automation).
    RoomBoardModel(Binding<bool> showingAdd, QString ownName, std::function<void()> showSettings,
                   std::function<void(bool)> updateWorkInProgress, Preferences& preferences,
                   QString downloads, QuillAccessibilityAccess& accessibility,
                   std::optional<KakaoPlatform> platform = std::nullopt, QObject* parent = nullptr);
    ~RoomBoardModel() override;

    RoomsState rooms;
    ArchiveState archive;
    RoomActionState action;
    WindowState window;

    // ---- given
    const QString& ownName() const { return own; }
    void setOwnName(const QString& name) { own = name; }
    void showSettings() const;
    Preferences& preferences() const { return prefs; }
    QuillAccessibilityAccess& accessibility() const { return access; }

    // ---- lifecycle
    // The window is shown: starts tidying the export folder on a worker, refreshes the permission state,
    // restores the rooms, groups the current listing, and passes the first busy value and the add flag's
    // initial value.
    void appear();
    // The application became active again: refreshes the permission state and lists the export folder anew.
    void applicationBecameActive();

private:
    QString own;
    std::function<void()> openSettings;
    Preferences& prefs;
    QuillAccessibilityAccess& access;
};
