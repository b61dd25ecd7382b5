#pragma once

#include "automation/LabelSet.h"

// The texts by which the automation recognises the messenger's controls and windows, in its Korean and
// English interfaces. Each set is built once, on first use (thread-safe), and shared read-only.
struct KakaoLabels {
    // The placeholder of the chat list's search field.
    static const LabelSet& searchLabels();
    // The chats item of the messenger's menu bar.
    static const LabelSet& chatsLabels();
    // The chats button of the main window's sidebar (also tested against its help text).
    static const LabelSet& chatsSidebarLabels();
    // The quiet-chats entry of the chat list and the quiet-chats window.
    static const LabelSet& quietFolderLabels();
    // The context-menu item that opens the quiet-chats window.
    static const LabelSet& openQuietFolderLabels();
    // The room menu's drawer item and the drawer window.
    static const LabelSet& drawerLabels();
    // The room menu's settings item and a room-settings window.
    static const LabelSet& settingsLabels();
    // The settings window's conversation-content tab.
    static const LabelSet& contentLabels();
    // The button that saves the conversation as a text file.
    static const LabelSet& explicitSaveLabels();
    // The heading of the settings section that holds a plain save button.
    static const LabelSet& saveSectionLabels();
};
