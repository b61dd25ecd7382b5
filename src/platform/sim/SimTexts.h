/*
 * Declares the label ids and the lookup that turns one into Korean or English text.
 */
#pragma once

#include "platform/sim/Scenario.h"

#include <QString>

namespace sim {

// The simulated messenger's own labels in its two interface languages.
enum class Text {
    // Values count up from 0 in this order and serve as row numbers in the table of SimTexts.cpp,
    // so a new label goes in at the same place there and the table's size grows with it.
    mainTitle,
    menuApp,
    menuFile,
    menuView,
    menuWindow,
    menuFriends,
    menuChats,
    sidebarFriends,
    sidebarChats,
    sidebarMore,
    header,
    search,
    searchPlaceholder,
    folderMarker,
    selectedMarker,
    quiet,
    openRoom,
    renameRoom,
    makeQuiet,
    leave,
    openQuiet,
    quietSettings,
    roomMenu,
    drawer,
    mediaTab,
    filesTab,
    linksTab,
    settings,
    invite,
    leaveRoom,
    general,
    content,
    roomName,
    notifications,
    change,
    saveSection,
    explicitSave,
    deleteSection,
    deleteAll,
    plainSave,
    cancel,
    recents,
    replaceQuestion,
    replace,
    notice,
    ok,
    selectAll,
    download,
    expired,
    resultTitle,
};

QString text(Text id, Language language);

} // namespace sim
