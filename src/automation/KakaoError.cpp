/*
 * Gives each failure case its one user-visible sentence. The constructor looks the sentence up
 * through message and passes it to the base class, while the case itself is kept beside it.
 * Equality and hashing use only that case, so the wording can change without affecting code that
 * compares errors.
 */
#include "automation/KakaoError.h"

// Calling message here, before errorKind is set, is allowed because message is static and works
// from its argument alone.
KakaoError::KakaoError(Kind kind) : QuillaryError(message(kind)), errorKind(kind) {}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a case added without a sentence. A new case also needs caseCount raised in the header.
QString KakaoError::message(Kind kind) {
    switch (kind) {
    case Kind::permission:
        return QStringLiteral("시스템 설정의 손쉬운 사용에서 Quillary를 허용해 주세요.");
    case Kind::unavailable:
        return QStringLiteral("이 컴퓨터에서 카카오톡을 열 수 없어요.");
    case Kind::chatListUnavailable:
        return QStringLiteral(
            "카카오톡의 채팅 목록 창을 찾을 수 없어요. 카카오톡이 로그인된 상태인지 확인해 주세요.");
    case Kind::searchUnavailable:
        return QStringLiteral("카카오톡 채팅 목록의 검색창을 열 수 없어요.");
    case Kind::noMatch:
        return QStringLiteral("정확히 일치하는 채팅방이 없어요. 카카오톡에 표시된 이름을 확인해 주세요.");
    case Kind::openFailed:
        return QStringLiteral("카카오톡에서 채팅방이 열렸는지 확인할 수 없어요.");
    case Kind::searchChanged:
        return QStringLiteral("카카오톡 검색 결과가 바뀌었어요. 채팅방을 다시 찾아 주세요.");
    case Kind::folderUnavailable:
        return QStringLiteral("카카오톡에서 채팅방 폴더를 열 수 없어요.");
    case Kind::systemBusy:
        return QStringLiteral("카카오톡에서 열려 있는 설정이나 저장 창을 닫고 다시 시도해 주세요.");
    case Kind::interactionFailed:
        return QStringLiteral(
            "카카오톡의 메뉴를 열 수 없어요. 카카오톡 창을 가리는 창이 있는지 확인해 주세요.");
    case Kind::settingsUnavailable:
        return QStringLiteral("채팅방 설정을 찾을 수 없어요.");
    case Kind::exportUnavailable:
        return QStringLiteral("이 채팅방에서 텍스트 저장 버튼을 찾을 수 없어요.");
    case Kind::savePanelUnavailable:
        return QStringLiteral("카카오톡에서 텍스트 저장 창이 열렸는지 확인할 수 없어요.");
    case Kind::exportFolderUnavailable:
        return QStringLiteral("기본 저장 폴더에 접근할 수 없어요. 저장 폴더를 다시 선택해 주세요.");
    case Kind::exportLocationUnverified:
        return QStringLiteral("카카오톡 저장 창에서 기본 폴더를 확인할 수 없어요.");
    case Kind::exportWriteFailed:
        return QStringLiteral(
            "TXT 저장을 완료했는지 확인할 수 없어요. 카카오톡 저장 창과 기본 폴더를 확인해 주세요.");
    case Kind::drawerUnavailable:
        return QStringLiteral("채팅방 메뉴에서 채팅방 서랍을 열어 주세요.");
    case Kind::drawerDownloadUnavailable:
        return QStringLiteral(
            "채팅방 서랍의 선택 상태를 확인할 수 없어요. 카카오톡 창을 가리지 않은 상태에서 다시 "
            "시도해 주세요.");
    case Kind::drawerDownloadUnconfirmed:
        return QStringLiteral(
            "카카오톡의 다운로드 결과를 확인하지 못했어요. 카카오톡의 저장 창과 다운로드 폴더를 "
            "확인해 주세요.");
    case Kind::drawerEmpty:
        return QStringLiteral("이 서랍에는 다운로드할 항목이 없어요.");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return {};
}
