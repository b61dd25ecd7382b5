/*
 * Turns a label id and a language into the text the simulated messenger shows. The labels sit in
 * one constant table of Korean and English pairs, and the numeric value of the id is the row, so
 * the table and the enum Text have to change together. No state is kept between calls besides that
 * table.
 */
#include "platform/sim/SimTexts.h"

#include <array>
#include <utility>

namespace sim {

// Korean is returned only for Language::ko; any other value gives the English text. Equal words
// may fill several rows, as 저장 does for plainSave and resultTitle, because a row belongs to an id
// and not to a word.
QString text(Text id, Language language) {
    // {Korean, English}, in the order of Text.
    static const std::array<std::pair<const char*, const char*>, 50> table{{
        {"카카오톡", "KakaoTalk"},
        {"카카오톡", "KakaoTalk"},
        {"파일", "File"},
        {"보기", "View"},
        {"창", "Window"},
        {"친구", "Friends"},
        {"채팅", "Chats"},
        {"친구 (⌘1)", "Friends (⌘1)"},
        {"채팅 (⌘2)", "Chats (⌘2)"},
        {"더보기 (⌘3)", "More (⌘3)"},
        {"채팅", "Chats"},
        {"검색", "Search"},
        {"채팅방 이름, 참여자 검색", "Search chat rooms and members"},
        {" 폴더", " folder"},
        {", 선택됨", ", selected"},
        {"조용한 채팅방", "Quiet Chats"},
        {"채팅방 열기", "Open Chat Room"},
        {"채팅방 이름 설정", "Set Chat Room Name"},
        {"조용한 채팅방으로 설정", "Move to Quiet Chats"},
        {"나가기", "Leave"},
        {"조용한 채팅방 열기", "Open Quiet Chats"},
        {"조용한 채팅방 설정", "Quiet Chats Settings"},
        {"메뉴", "Menu"},
        {"채팅방 서랍", "Chat Room Drawer"},
        {"사진/동영상", "Photos/Videos"},
        {"파일", "Files"},
        {"링크", "Links"},
        {"채팅방 설정", "Chat Room Settings"},
        {"대화상대 초대", "Invite"},
        {"채팅방 나가기", "Leave Chat Room"},
        {"일반", "General"},
        {"대화 내용 관리", "Manage Chat History"},
        {"채팅방 이름", "Chat Room Name"},
        {"알림", "Notifications"},
        {"변경", "Change"},
        {"대화 내용 저장", "Save Chat History"},
        {"텍스트 파일로 저장", "Save as Text File"},
        {"대화 내용 삭제", "Delete Chat History"},
        {"모두 삭제", "Delete All"},
        {"저장", "Save"},
        {"취소", "Cancel"},
        {"최근 사용 항목", "Recents"},
        {"이미 존재합니다. 대치하겠습니까?", "It already exists. Do you want to replace it?"},
        {"대치", "Replace"},
        {"대화내용 내보내기가 완료되었습니다.", "Chat history export is complete."},
        {"확인", "OK"},
        {"전체 선택", "Select All"},
        {"다운로드", "Download"},
        {"만료", "Expired"},
        {"저장", "Save"},
    }};
    // The index is not checked, so id must be a declared enumerator: menuFile has the value 2 and
    // picks the third row. Two swapped rows would still compile and give wrong labels.
    const auto& entry = table[std::size_t(id)];
    return QString::fromUtf8(language == Language::ko ? entry.first : entry.second);
}

} // namespace sim
