#pragma once

// A board of its own over a temporary folder: its defaults file there, "나" as the user, the folder's
// Downloads as the default export folder, accessibility trusted.

#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "platform/Preferences.h"

#include <QTemporaryDir>

namespace fixtures {

struct TemporaryBoard {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    State<bool> showingAdd{false};
    QuillAccessibilityAccess access{[] { return true; }};
    RoomBoardModel board{showingAdd.binding(),
                         QStringLiteral("나"),
                         [] {},
                         [](bool) {},
                         prefs,
                         dir.filePath(QStringLiteral("Downloads")),
                         access};
};

} // namespace fixtures
