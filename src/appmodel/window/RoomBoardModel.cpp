#include "appmodel/window/RoomBoardModel.h"

#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "core/ChatExport.h"
#include "platform/BackgroundJob.h"
#include "platform/FileSystemError.h"
#include "platform/WorkerPools.h"

RoomBoardModel::RoomBoardModel(Binding<bool> showingAdd, QString ownName, std::function<void()> showSettings,
                               std::function<void(bool)> updateWorkInProgress, Preferences& preferences,
                               QString downloads, QuillAccessibilityAccess& accessibility,
                               std::optional<KakaoPlatform> platform, QObject* parent)
    : QObject(parent), rooms(std::move(showingAdd), preferences),
      archive(rooms, preferences, std::move(downloads)), action(rooms, std::move(platform)),
      window(rooms, archive, action, std::move(updateWorkInProgress)), own(std::move(ownName)),
      openSettings(std::move(showSettings)), prefs(preferences), access(accessibility) {}

RoomBoardModel::~RoomBoardModel() = default;

void RoomBoardModel::showSettings() const {
    if (openSettings)
        openSettings();
}

void RoomBoardModel::appear() {
    // A PDF export that the last quit cut off left its temporary folder behind; its PDF never reached its
    // final name. Tidying is best effort and runs on a worker: it waits for room folders that a running
    // export holds, and a folder that cannot be read must not stop the window.
    runInBackground(
        this, workerPools::utility(),
        [folder = archive.exportFolder()] {
            try {
                return ChatExport::removeAbandonedTemporaries(folder);
            } catch (const FileSystemError&) {
                return 0;
            }
        },
        [](int) {});
    access.refresh();
    rooms.restore();
    archive.indexRoomExports();
    window.reportInitialBusy();
    rooms.applyShowingAdd();
}

void RoomBoardModel::applicationBecameActive() {
    access.refresh();
    archive.bumpExportListRevision();
}
