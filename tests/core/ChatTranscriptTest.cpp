#include "core/ChatTranscript.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

TEST(TranscriptErrorTest, EachCaseHasItsFixedMessageAndCrossesAFuture) {
    using K = TranscriptError::Kind;
    const std::pair<K, const char*> cases[] = {
        {K::encoding, "TXT 파일의 문자 인코딩을 읽을 수 없어요."},
        {K::noMessages, "카카오톡에서 내보낸 대화 메시지를 찾을 수 없어요."},
        {K::malformedExport,
         "대화 기록의 일부를 읽을 수 없어요. 카카오톡에서 TXT 파일을 다시 내보내 주세요."},
        {K::writeFailed, "채팅 PDF를 만들 수 없어요."},
        {K::unsafeExportFolder, "채팅방 저장 폴더가 다른 위치를 가리켜 저장할 수 없어요."},
    };
    for (const auto& [kind, message] : cases) {
        const TranscriptError e(kind);
        EXPECT_EQ(e.localizedDescription(), QString::fromUtf8(message));
        EXPECT_STREQ(e.what(), message);
    }
    QFuture<int> f = QtConcurrent::run([]() -> int { throw TranscriptError(K::malformedExport); });
    try {
        f.waitForFinished();
        FAIL();
    } catch (const TranscriptError& e) {
        EXPECT_EQ(e.kind(), K::malformedExport);
    }
}

TEST(ChatTranscriptTest, MatchingParticipantIsCanonicalAndUntrimmed) {
    ChatTranscript t;
    t.participants = {QStringLiteral("홍길동"), QStringLiteral("Alice")};
    EXPECT_EQ(t.matchingParticipant(QString::fromUtf16(u"\u1112\u1169\u11BC길동")), QStringLiteral("홍길동"));
    EXPECT_FALSE(t.matchingParticipant(QStringLiteral("홍길동 ")).has_value());
    EXPECT_FALSE(t.matchingParticipant(QStringLiteral("alice")).has_value());
}
