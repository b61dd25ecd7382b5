/*
 * Supplies the label sets that element searches compare against on-screen texts. A set is a
 * function-local static handed out by reference, so callers may keep the reference for the life of
 * the program and repeated polls build nothing new. Korean and English texts sit in the same set,
 * so a search needs no knowledge of the interface language.
 */
#include "automation/KakaoLabels.h"

const LabelSet& KakaoLabels::searchLabels() {
    static const LabelSet set{QStringLiteral("채팅방 이름, 참여자 검색"),
                              QStringLiteral("Search chat rooms and members")};
    return set;
}

const LabelSet& KakaoLabels::chatsLabels() {
    static const LabelSet set{QStringLiteral("채팅"), QStringLiteral("Chats")};
    return set;
}

// U+2318 (the command-key sign) after a blank and "(".
const LabelSet& KakaoLabels::chatsSidebarLabels() {
    // These texts include the shortcut, unlike chatsLabels, which keeps the sidebar button and the
    // menu bar item in separate sets.
    static const LabelSet set{QStringLiteral("채팅 (⌘2)"), QStringLiteral("Chats (⌘2)"),
                              QStringLiteral("Chat (⌘2)")};
    return set;
}

const LabelSet& KakaoLabels::quietFolderLabels() {
    static const LabelSet set{QStringLiteral("조용한 채팅방"), QStringLiteral("Quiet Chats"),
                              QStringLiteral("Quiet Chat Rooms"), QStringLiteral("Quiet Chatrooms")};
    return set;
}

const LabelSet& KakaoLabels::openQuietFolderLabels() {
    // The same room-list names as in quietFolderLabels with the verb added; a new spelling there
    // probably needs its counterpart here.
    static const LabelSet set{QStringLiteral("조용한 채팅방 열기"), QStringLiteral("Open Quiet Chats"),
                              QStringLiteral("Open Quiet Chat Rooms"),
                              QStringLiteral("Open Quiet Chatrooms")};
    return set;
}

const LabelSet& KakaoLabels::drawerLabels() {
    static const LabelSet set{QStringLiteral("채팅방 서랍"), QStringLiteral("Chat Room Drawer"),
                              QStringLiteral("Chat Drawer")};
    return set;
}

const LabelSet& KakaoLabels::settingsLabels() {
    static const LabelSet set{QStringLiteral("채팅방 설정"), QStringLiteral("Chat Room Settings"),
                              QStringLiteral("Chatroom Settings")};
    return set;
}

const LabelSet& KakaoLabels::contentLabels() {
    static const LabelSet set{QStringLiteral("대화 내용 관리"), QStringLiteral("Manage Chat History"),
                              QStringLiteral("Manage Chat Content")};
    return set;
}

const LabelSet& KakaoLabels::explicitSaveLabels() {
    static const LabelSet set{QStringLiteral("텍스트 파일로 저장"), QStringLiteral("Save as Text File"),
                              QStringLiteral("Save as Text")};
    return set;
}

const LabelSet& KakaoLabels::saveSectionLabels() {
    // Names a section, not a button: the texts do not mention a text file, as those in
    // explicitSaveLabels do.
    static const LabelSet set{QStringLiteral("대화 내용 저장"), QStringLiteral("Save Chat History"),
                              QStringLiteral("Save Chat Content")};
    return set;
}
