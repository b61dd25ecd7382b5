/*
 * Pairs each kind of transcript failure with its fixed Korean message, which the constructor hands
 * to the base class while the kind itself is kept for callers to test.
 */
#include "core/TranscriptError.h"

namespace {
const char* const encodingMessage = "TXT 파일의 문자 인코딩을 읽을 수 없어요.";
const char* const noMessagesMessage = "카카오톡에서 내보낸 대화 메시지를 찾을 수 없어요.";
const char* const malformedExportMessage =
    "대화 기록의 일부를 읽을 수 없어요. 카카오톡에서 TXT 파일을 다시 내보내 주세요.";
const char* const writeFailedMessage = "채팅 PDF를 만들 수 없어요.";
const char* const unsafeExportFolderMessage = "채팅방 저장 폴더가 다른 위치를 가리켜 저장할 수 없어요.";
} // namespace

TranscriptError::TranscriptError(Kind kind) : QuillaryError(message(kind)), errorKind(kind) {}

QString TranscriptError::message(Kind kind) {
    switch (kind) {
    case Kind::encoding:
        return QString::fromUtf8(encodingMessage);
    case Kind::noMessages:
        return QString::fromUtf8(noMessagesMessage);
    case Kind::malformedExport:
        return QString::fromUtf8(malformedExportMessage);
    case Kind::writeFailed:
        return QString::fromUtf8(writeFailedMessage);
    case Kind::unsafeExportFolder:
        return QString::fromUtf8(unsafeExportFolderMessage);
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // about a new kind that has no case here.
    return {};
}
