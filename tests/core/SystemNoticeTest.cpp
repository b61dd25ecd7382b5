/*
 * Checks how ChatTranscript::isSystemNotice tells a messenger notice from an ordinary message,
 * given the text and the sender's name. A table pairs texts and senders with the expected verdict,
 * many rows being near misses of a row that matches. The other tests cover Hangul stored in
 * decomposed form and the running time on very long texts. Every call stands alone, so the tests
 * share no state and need no order.
 */
#include "core/ChatTranscript.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {
struct Case {
    const char16_t* text;
    const char16_t* sender;
    bool notice;
};
} // namespace

TEST(SystemNoticeTest, RuleTable) {
    // Whether the sender counts depends on the group: "홍길동님이 나갔습니다." is a notice from 홍길동 but not
    // from 김철수, while the room events match with the unrelated sender "x".
    const Case cases[] = {
        // Fixed notices, from anyone, and only exactly.
        {u"메시지가 삭제되었습니다.", u"아무개", true},
        {u"미디어 백업이 재개됩니다.", u"", true},
        {u"메시지가 삭제되었습니다", u"아무개", false},
        {u"메시지가 삭제되었습니다. ", u"아무개", false},
        {u"메시지가 삭제되었습니다.!", u"아무개", false},
        // The sender's own events.
        {u"홍길동님이 나갔습니다.", u"홍길동", true},
        {u"홍길동님이 들어왔습니다.", u"홍길동", true},
        {u"홍길동님이 방장이 되어 팀채팅을 시작했어요!", u"홍길동", true},
        {u"홍길동님이 나갔습니다.", u"김철수", false},
        {u"홍길동님이 들어왔습니다.", u"홍길동 ", false},
        {u"홍길동님이 김철수님을 초대했습니다.", u"홍길동", true},
        {u"홍길동님이 김철수님, 이영희님을 초대했습니다.", u"홍길동", true},
        {u"홍길동님이 님을 초대했습니다.", u"홍길동", false},
        {u"홍길동님이  \t님을 초대했습니다.", u"홍길동", false},
        {u"홍길동님이 김철수님,\n이영희님을 초대했습니다.", u"홍길동", false},
        {u"홍길동님이 김철수님,\u2028이영희님을 초대했습니다.", u"홍길동", false},
        {u"홍길동님이 김철수님을 초대했습니다.", u"김철수", false},
        // Room events from anyone.
        {u"김철수님이 부방장이 되었습니다.", u"x", true},
        {u"김철수님이 부방장에서 해제되었습니다.", u"x", true},
        {u"김철수님으로 방장이 변경되었습니다.", u"x", true},
        {u"김철수님을 내보냈습니다.", u"x", true},
        {u"김철수님의 초대링크로 이영희님이 입장했습니다.", u"x", true},
        {u"김철수님이 기억할 친구로 전환되어 그룹채팅방에서 나가기 처리 되었습니다.", u"x", true},
        {u"관리자가 12개의 메시지를 가렸습니다.", u"x", true},
        {u"관리자가 개의 메시지를 가렸습니다.", u"x", false},
        {u"방장이 김철수님에서 이영희님으로 변경되었습니다.", u"x", true},
        {u"방장님이 김철수님에서 이영희님으로 변경되었습니다.", u"x", true},
        {u"방장이 김철수님에서 이영희님으로 변경되었습니다.\n이전 방장은 채팅방 참여자로 남게됩니다.", u"x",
         true},
        {u"방장이 김철수님에서 이영희님으로 변경되었습니다.\n이영희님은 참여자 관리와 채팅방 관리에 "
         u"신경써주세요!",
         u"x", true},
        {u"방장이 김철수님에서 이영희님으로 변경되었습니다.\n다른 줄.", u"x", false},
        {u"“김철수”님이 부방장이 되었습니다.", u"x", false},
        {u"\"김철수\"님이 부방장이 되었습니다.", u"x", false},
        {u"안녕 김철수님을 내보냈습니다.", u"x", true},
        {u"ㅋㅋ\n김철수님을 내보냈습니다.", u"x", false},
        {u"님을 내보냈습니다.", u"x", false},
        {u"", u"x", false},
        {u"그냥 인사합니다.", u"x", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString sender = QString::fromUtf16(c.sender);
        // The rows carry no label, so the text and sender are printed to identify a failing one;
        // EXPECT lets the remaining rows run.
        EXPECT_EQ(ChatTranscript::isSystemNotice(text, sender), c.notice)
            << text.toStdString() << " / " << sender.toStdString();
    }
}

TEST(SystemNoticeTest, CanonicallyEqualTextsAndNames) {
    // "홍" decomposed into jamo equals the composed syllable.
    const QString decomposedHong = QString::fromUtf16(u"\u1112\u1169\u11BC");
    // Only the text is decomposed: its first syllable is three code units against one in the
    // sender's name, so comparing code units would miss the match.
    EXPECT_TRUE(ChatTranscript::isSystemNotice(decomposedHong + QStringLiteral("길동님이 나갔습니다."),
                                               QStringLiteral("홍길동")));
    // The fixed notices must match by canonical equivalence too, not just the sender's name.
    const QString decomposedNotice =
        QStringLiteral("메시지가 삭제되었습니다.").normalized(QString::NormalizationForm_D);
    EXPECT_TRUE(ChatTranscript::isSystemNotice(decomposedNotice, QStringLiteral("x")));
}

TEST(SystemNoticeTest, LongTextsStayFast) {
    // Many "님" and no event: the room-event pattern must not backtrack for long.
    const QString text = QStringLiteral("님이 ").repeated(100'000) + QStringLiteral("내보냈습니다.");
    // Each of the 100,000 "님" is a possible end of a name, but none is followed by the "을" that
    // this event needs, so the verdict is false.
    EXPECT_FALSE(ChatTranscript::isSystemNotice(text, QStringLiteral("x")));
    // The reverse case: a real event behind a name of 200,000 characters must still match, so
    // giving up on long input would fail here.
    const QString name = QStringLiteral("가").repeated(200'000);
    EXPECT_TRUE(
        ChatTranscript::isSystemNotice(name + QStringLiteral("님을 내보냈습니다."), QStringLiteral("x")));
}

TEST(SystemNoticeTest, ManyLongMessagesEndingInAFullStopStayFast) {
    // Ordinary messages often end with "."; the sender test must not cost a pass over each whole text.
    const QString body =
        QStringLiteral("오늘 회의는 세 시에 시작합니다 ").repeated(2000) + QStringLiteral(".");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 500; ++i)
        EXPECT_FALSE(ChatTranscript::isSystemNotice(body, QStringLiteral("홍길동")));
    // The limit is in milliseconds and covers all 500 calls, about 6 ms for each text of 36,001
    // characters.
    EXPECT_LT(timer.elapsed(), 3000);
}
