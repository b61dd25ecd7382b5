/*
 * Checks the line matchers of ChatTranscriptPatterns against regular expressions for the same line
 * shapes. expectSame puts one line through both sides and demands the same verdict and the same
 * captured strings; it is fed from a fixed list and from LineMaker, which builds plausible lines
 * out of a seeded generator and then damages some of them. Further tests time the matchers on very
 * long lines, pin some answers by hand, and compare the room-event matcher with its own pattern on
 * generated sentences. The random tests also count matches, because two sides that reject
 * everything would agree as well.
 */
#include "core/ChatTranscriptPatterns.h"

#include "platform/Text.h"

#include "TranscriptLineExpressions.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace P = ChatTranscriptPatterns;

namespace {

using fixtures::bracketsRegex;
using fixtures::datedMessageRegex;
using fixtures::datedNoticeRegex;
using fixtures::dayDividerRegex;

// The seconds are optional, but month and day need two digits: "2024-01-05T15:04" gives
// "2024-01-05", "15:04" and an unset third group, while "2024-1-05 15:04" does not match.
const QRegularExpression& csvTimestampRegex() {
    static const QRegularExpression re =
        text::icuRegex(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{1,2}:\\d{2})(?::(\\d{2}))?$"));
    return re;
}

// Group 0, the whole match, is skipped, so index 0 of the result is the first capture. Looping up
// to captureCount() keeps one entry per group even if an optional group took no part; captured()
// then gives a null string, which compares equal to an empty one.
std::optional<QStringList> regexGroups(const QRegularExpression& re, const QString& s) {
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    QStringList groups;
    for (int i = 1; i <= re.captureCount(); ++i)
        groups << m.captured(i);
    return groups;
}

template <class... Views> QStringList strings(Views... views) {
    return QStringList{views.toString()...};
}

// Random lines shaped like the messenger's lines, with random pieces inserted or removed, so that matches and
// near-misses of every pattern get tried.
class LineMaker {
public:
    explicit LineMaker(quint32 seed) : rng(seed) {}

    QString line() {
        QString l;
        switch (rng.bounded(5)) {
        case 0:
            l = "[" + some(names) + "]" + some(blanks) + "[" + time() + "]" + some(blanks) + some(texts);
            break;
        case 1:
            l = date() + some(blanks) + time() + "," + some(blanks) + some(names) + some(blanks) +
                some(colons) + some(blanks) + some(texts);
            break;
        case 2:
            // No name or colon is added on purpose here, but the text drawn may be "a : b", so
            // this shape can also look like a dated message.
            l = date() + some(blanks) + time() + "," + some(blanks) + some(texts);
            break;
        case 3:
            l = some(dashes) + some(spaces) + date() + some(texts) + some(spaces) + some(dashes);
            break;
        default:
            l = digits(4) + "-" + digits(2) + "-" + digits(2) + (rng.bounded(2) ? " " : "T") +
                digits(1 + rng.bounded(2)) + ":" + digits(2) + (rng.bounded(2) ? ":" + digits(2) : QString());
            break;
        }
        if (rng.bounded(3) == 0)
            l += some(lineEnds);
        // Up to two edits are made. The empty check is needed because the first removal can take
        // the only character, and the clamp below would then produce index -1.
        for (int k = rng.bounded(3); k > 0 && !l.isEmpty(); --k) {
            // The position runs from 0 to the size inclusive, so an insertion can also append. A
            // removal needs an existing character: with five characters, position 5 appends on
            // insert but is clamped to index 4 on remove.
            const int at = rng.bounded(int(l.size()) + 1);
            if (rng.bounded(2))
                l.insert(at, some(noise));
            else
                l.remove(std::min<int>(at, int(l.size()) - 1), 1);
        }
        return l;
    }

private:
    QRandomGenerator rng;
    const QStringList names{"홍길동", "a", "a b", "x]", "[y", " ", "", "님", "a:b", "A M"};
    const QStringList texts{"안녕", "", " ", "a : b", ":", "---", " x ", "-- 중간 --", "\t"};
    const QStringList blanks{" ", "", "\t", "  ", " \t"};
    const QStringList spaces{" ", "", "\u3000", "\t", "\u2028", "\u000B", "\u0085"};
    const QStringList colons{":", "：", "", ";"};
    const QStringList dashes{"---", "--", "───", "===", "-=-", "----------"};
    const QStringList lineEnds{"\u2028", "\u2029", "\u000C", "\u0085"};
    // "𝟎" takes two UTF-16 units while the edits in line() work on single units, so a second edit
    // can split the pair. That is why the random test filters its lines with isValidUtf16().
    const QStringList noise{"[", "]", " ",      ":",  ",",  ".",  "-", "1",
                            "٣", "𝟎", "\u2028", "AM", "님", "\t", "a"};
    const QStringList zeroToNine{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

    QString some(const QStringList& list) { return list[rng.bounded(int(list.size()))]; }

    QString digits(int n) {
        QString d;
        // About one digit in twenty is a decimal digit outside ASCII, so both sides must also
        // agree on what counts as a digit.
        for (int i = 0; i < n; ++i)
            d += rng.bounded(20) == 0 ? QString::fromUtf16(u"٣") : some(zeroToNine);
        return d;
    }

    QString date() {
        // One year in eight gets three to five digits instead of a fixed four, which yields years
        // that are just too short or too long.
        const QString year = digits(rng.bounded(8) == 0 ? 3 + rng.bounded(3) : 4);
        if (rng.bounded(3) == 0)
            return year + "년" + some(blanks) + digits(1 + rng.bounded(3)) + "월" + some(blanks) +
                   digits(1 + rng.bounded(2)) + "일";
        // The two separators are drawn independently, so mixed dates such as "2024.1-5" occur, and
        // month and day can run to three digits.
        static const QStringList seps{".", "/", "-"};
        return year + some(blanks) + some(seps) + some(blanks) + digits(1 + rng.bounded(3)) + some(blanks) +
               some(seps) + some(blanks) + digits(1 + rng.bounded(3)) + (rng.bounded(2) ? "." : "");
    }

    QString time() {
        static const QStringList words{"오전", "오후", "AM", "PM"};
        QString t;
        // The marker before the clock and the one after it are separate draws, so a line can carry
        // both, as in "오전 3:04 PM", or neither.
        if (rng.bounded(2))
            t += some(words) + some(blanks);
        t += digits(1 + rng.bounded(3)) + ":" + digits(1 + rng.bounded(3));
        if (rng.bounded(3) == 0)
            t += ":" + digits(2);
        if (rng.bounded(3) == 0)
            t += some(blanks) + (rng.bounded(2) ? "AM" : "PM");
        return t;
    }
};

// How often each matcher matched, so the random corpus is known to reach the interesting cases.
struct Hits {
    int brackets = 0, datedMessage = 0, datedNotice = 0, dayDivider = 0, csvTimestamp = 0;
};

// Appends the UTF-16 units in hex, because many test characters are invisible in a failure
// message: "a" followed by a tab ends in "[61 9 ]".
std::string describe(const QString& line) {
    QString codes;
    for (QChar c : line)
        codes += QString::number(c.unicode(), 16) + QLatin1Char(' ');
    return (line + QStringLiteral(" [") + codes + QStringLiteral("]")).toStdString();
}

// Must return void, since a failing ASSERT leaves the function with a bare return. That ends the
// checks for this line only; the caller's loop goes on to the next one.
void expectSame(const QString& line, Hits* hits = nullptr) {
    SCOPED_TRACE(describe(line));
    // Stands in as the target when the caller passes no counters, so the counting below needs no
    // null checks.
    Hits ignored;
    Hits& h = hits ? *hits : ignored;
    h.brackets += P::brackets(line).has_value();
    h.datedMessage += P::datedMessage(line).has_value();
    h.datedNotice += P::datedNotice(line).has_value();
    h.dayDivider += P::dayDivider(line).has_value();
    h.csvTimestamp += P::csvTimestamp(line).has_value();
    // A reader that saw no line end in the text may say so; the matchers must then give the same results.
    const P::LineEnds ends = P::lineEndsIn(line);
    // Passing true promises that the text holds no line end, so the shortcut is compared only
    // where that holds. lineEndsIn's two flags do not stand for the line feed here, hence the
    // separate search for it.
    if (!ends.other && !ends.carriageReturn && !line.contains(QLatin1Char('\n'))) {
        const auto b = P::brackets(line, true);
        const auto bb = P::brackets(line);
        // ASSERT rather than EXPECT, because the comparison below dereferences both optionals
        // after testing only one of them.
        ASSERT_EQ(b.has_value(), bb.has_value());
        if (b)
            EXPECT_EQ(strings(b->name, b->time, b->text), strings(bb->name, bb->time, bb->text));
        const auto d = P::datedMessage(line, true);
        const auto dd = P::datedMessage(line);
        ASSERT_EQ(d.has_value(), dd.has_value());
        if (d)
            EXPECT_EQ(strings(d->date, d->time, d->name, d->text),
                      strings(dd->date, dd->time, dd->name, dd->text));
        const auto n = P::datedNotice(line, true);
        const auto nn = P::datedNotice(line);
        ASSERT_EQ(n.has_value(), nn.has_value());
        if (n)
            EXPECT_EQ(strings(n->date, n->time, n->text), strings(nn->date, nn->time, nn->text));
    }
    {
        const auto m = P::brackets(line);
        const auto r = regexGroups(bracketsRegex(), line);
        ASSERT_EQ(m.has_value(), r.has_value());
        if (m) {
            EXPECT_EQ(strings(m->name, m->time, m->text), *r);
        }
    }
    {
        const auto m = P::datedMessage(line);
        const auto r = regexGroups(datedMessageRegex(), line);
        ASSERT_EQ(m.has_value(), r.has_value());
        if (m) {
            EXPECT_EQ(strings(m->date, m->time, m->name, m->text), *r);
        }
    }
    {
        const auto m = P::datedNotice(line);
        const auto r = regexGroups(datedNoticeRegex(), line);
        ASSERT_EQ(m.has_value(), r.has_value());
        if (m) {
            EXPECT_EQ(strings(m->date, m->time, m->text), *r);
        }
    }
    {
        const auto m = P::dayDivider(line);
        const auto r = regexGroups(dayDividerRegex(), line);
        ASSERT_EQ(m.has_value(), r.has_value());
        if (m) {
            // dayDivider yields a single view, which corresponds to the expression's first
            // capture; regexGroups has already dropped the whole match.
            EXPECT_EQ(m->toString(), r->at(0));
        }
    }
    {
        const auto m = P::csvTimestamp(line);
        const auto r = regexGroups(csvTimestampRegex(), line);
        ASSERT_EQ(m.has_value(), r.has_value());
        if (m) {
            EXPECT_EQ(strings(m->date, m->hoursMinutes, m->seconds), *r);
        }
    }
}

} // namespace

TEST(ChatTranscriptPatternsTest, RegularExpressionsCompile) {
    // An invalid QRegularExpression never reports a match, so without this check a broken
    // expression would agree with any matcher that also finds nothing.
    for (const QRegularExpression* re : {&bracketsRegex(), &datedMessageRegex(), &datedNoticeRegex(),
                                         &dayDividerRegex(), &csvTimestampRegex()})
        EXPECT_TRUE(re->isValid()) << re->errorString().toStdString();
    EXPECT_TRUE(text::icuRegex(P::csvHeaderPattern()).isValid());
    EXPECT_TRUE(text::icuRegex(P::exportMetadataPattern()).isValid());
    EXPECT_TRUE(text::icuRegex(P::datePartsPattern()).isValid());
}

TEST(ChatTranscriptPatternsTest, MatchersAgreeWithTheExpressionsOnKnownLines) {
    // No expected results are listed: the expressions decide what each line should give. A new
    // line can therefore be added without stating its outcome, and near-misses such as a
    // three-digit hour or a missing colon are as useful as matches.
    const QStringList lines{
        "[홍길동] [오후 3:04] 안녕",
        "[홍길동] [PM 3:04] 안녕",
        "[홍길동] [3:04 PM] 안녕",
        "[홍길동] [15:04:09]안녕",
        "[홍길동]\t[오전\t3:04]\t\t두 탭",
        "[a] b] [3:04] text",
        "[[x]] [12:00] ",
        "[] [3:04] no name",
        "[홍길동] [오후 3:04] 끝에 줄바꿈\u2028",
        "[홍길동] [오후 3:04] 중간\u2028줄바꿈",
        "[홍길동] [오후 3:045] 초과",
        "[홍길동] [123:04] 초과",
        "2024. 1. 5. 오후 3:04, 홍길동 : 안녕",
        "2024. 1. 5. 오후 3:04, 홍길동：안녕",
        "2024년 1월 5일 오후 3:04, 홍길동 : 안녕 : 둘",
        "2024-01-05 15:04, 이름 있는 사람 : 본문",
        "2024. 1. 5. 3:04, 홍길동: 콜론 앞 공백 없음",
        "2024. 1. 5. 3:04,   : x",
        "2024. 1. 5. 3:04,  :",
        "2024. 1. 5. 3:04, :",
        "2024. 1. 5. 3:04,",
        "2024. 1. 5. 3:04, ",
        "2024. 1. 5. 3:04,  ",
        "2024. 1. 5. 오후 3:05, 홍길동님이 들어왔습니다.",
        "2024. 1. 567 3:04, x : y",
        "٢٠٢٤. ١. ٥. 3:04, 아랍 숫자 : 본문",
        "𝟐𝟎𝟐𝟒. 𝟏. 𝟓. 3:04, 수학 숫자 : 본문",
        "--------------- 2024년 1월 5일 금요일 ---------------",
        "=== 2024. 1. 5. ===",
        "───2024.1.5───",
        "--- 2024. 1. 5. -- 중간 -- ---",
        "--- 2024. 1. 5.567 ---",
        "--- 2024. 1. 5. ---\u2028",
        "--- 2024. 1. 5.\u2028 ---",
        "--- 2024. 1. 5. x\u2028 ---",
        "--- 2024. 1. 5. --",
        "-- 2024. 1. 5. ---",
        "2024-01-05 15:04:09",
        "2024-01-05T15:04",
        " 2024-01-05 15:04",
        "2024-01-05 15:04\n",
        "2024-01-05 15:04:9",
        "2024-1-05 15:04",
        // \s is ICU's White_Space: VT and U+0085 count too.
        "2024.\u000B 1. 5. 오후 3:04, 홍길동 : 안녕",
        "2024. \u00851. 5. 오후 3:04, 홍길동 : 안녕",
        "2024년\u0085 1월\u000B5일 오후 3:04, 홍길동",
        "--- 2024년 1월 5일 금요일 \u0085---",
        "---\u000B2024. 1. 5.\u000B\u0085---",
    };
    for (const QString& line : lines)
        expectSame(line);
}

TEST(ChatTranscriptPatternsTest, MatchersAgreeWithTheExpressionsOnRandomLines) {
    // The fixed seed repeats the same number stream on each run, so a failure can be reproduced.
    LineMaker maker(20240105);
    Hits hits;
    for (int i = 0; i < 30000; ++i) {
        // Decoded transcripts never hold a broken surrogate pair, which the expression engine refuses.
        const QString line = maker.line();
        if (QStringView(line).isValidUtf16())
            expectSame(line, &hits);
    }
    std::printf("matches: brackets %d, datedMessage %d, datedNotice %d, dayDivider %d, csvTimestamp %d\n",
                hits.brackets, hits.datedMessage, hits.datedNotice, hits.dayDivider, hits.csvTimestamp);
    // These floors keep the test meaningful. If a change to LineMaker made nearly all lines miss,
    // the comparison would still pass, but only on shared rejections.
    EXPECT_GT(hits.brackets, 100);
    EXPECT_GT(hits.datedMessage, 100);
    EXPECT_GT(hits.datedNotice, 100);
    EXPECT_GT(hits.dayDivider, 20);
    EXPECT_GT(hits.csvTimestamp, 20);
}

// Guards against matching time that grows with the square of the length. For two million blanks
// that would mean about 4,000,000,000,000 steps, far beyond the limit below, whereas a few passes
// over the line fit easily.
TEST(ChatTranscriptPatternsTest, HostileLinesFinishQuickly) {
    const QString blanks(2'000'000, QLatin1Char(' '));
    const QString dashes(2'000'000, QLatin1Char('-'));
    // The order matters, because the check after the timing refers to lines[3]. In the second
    // entry the first of a million blanks is replaced by a dash, leaving one dash, 999,999 blanks
    // and then the closing dashes.
    const QStringList lines{
        QStringLiteral("--- 2024. 1. 5. ") + dashes + QStringLiteral(" x"),
        QStringLiteral("--- 2024. 1. 5. ") + QString(1'000'000, QLatin1Char(' ')).replace(0, 1, "-") + "---",
        QStringLiteral("2024. 1. 5. 3:04, x") + blanks + QStringLiteral("y"),
        QStringLiteral("2024. 1. 5. 3:04, x") + blanks + QStringLiteral("y :z"),
        QStringLiteral("[") + QString(1'000'000, QLatin1Char(']')),
        QStringLiteral("[a]") + blanks,
        QStringLiteral("[") + QStringLiteral("] [").repeated(300'000),
    };
    QElapsedTimer timer;
    timer.start();
    for (const QString& line : lines) {
        (void)P::brackets(line);
        (void)P::datedMessage(line);
        (void)P::datedNotice(line);
        (void)P::dayDivider(line);
        (void)P::csvTimestamp(line);
    }
    // One limit in milliseconds for all lines and all five matchers together; building the strings
    // is not counted, as the timer starts afterwards.
    EXPECT_LT(timer.elapsed(), 5000);
    // The slow case that a backtracking engine would give up on still gives the right answer.
    const auto m = P::datedMessage(lines[3]);
    ASSERT_TRUE(m);
    // The name is "x", the 2,000,000 blanks and "y", so 2,000,002 characters: inner blanks belong
    // to it, while the blank before the colon does not.
    EXPECT_EQ(m->name.size(), 1 + blanks.size() + 1);
    EXPECT_EQ(m->text.toString(), QStringLiteral("z"));
}

TEST(ChatTranscriptPatternsTest, HeaderAndExportLines) {
    // Letter case, quotes around single cells and trailing blanks make no difference to the
    // header, but a leading blank, a fourth column or another separator does.
    for (const char* yes : {"Date,User,Message", "date,user,message", "\"Date\",\"User\",\"Message\"",
                            "DATE,\"user\",Message  "})
        EXPECT_TRUE(P::csvHeader(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"Date,User,Message,Extra", " Date,User,Message", "Date;User;Message"})
        EXPECT_FALSE(P::csvHeader(QString::fromUtf8(no))) << no;
    // The label alone is not enough: a colon, ASCII or full-width, has to follow, which is why the
    // sentence starting with the same words is refused below.
    for (const char* yes :
         {"저장한 날짜 : 2024-01-05 15:30:00", "date saved: 2024", "내보낸 날짜：x", "저장 일시:"})
        EXPECT_TRUE(P::exportMetadata(QString::fromUtf8(yes))) << yes;
    EXPECT_FALSE(P::exportMetadata(QStringLiteral("저장한 날짜는 없음")));
    const auto parts = P::dateParts(QStringLiteral("2024년 01월 05일 금요일"));
    ASSERT_TRUE(parts);
    // The parts come back as written, with leading zeros kept, and the weekday after the day is
    // ignored.
    EXPECT_EQ(strings((*parts)[0], (*parts)[1], (*parts)[2]), (QStringList{"2024", "01", "05"}));
}

TEST(ChatTranscriptPatternsTest, RoomEventMatcherAgreesWithItsExpression) {
    const QRegularExpression re = text::icuRegex(P::roomEventNoticePattern());
    ASSERT_TRUE(re.isValid());
    // Several pieces are particles or whole endings of the notices. Used inside a name, they make
    // it unclear where the name stops, which is where a matcher and an expression are most likely
    // to differ.
    const QStringList pieces{"김철수",
                             "님",
                             "님이 ",
                             "님에서 ",
                             "님으로 ",
                             "님을 ",
                             "님의 초대링크로 ",
                             "님은 ",
                             " ",
                             "\n",
                             "“",
                             "\"",
                             "'",
                             "방장이 ",
                             "방장님이 ",
                             "관리자가 ",
                             "12",
                             "개의 메시지를 가렸습니다.",
                             "부방장이 되었습니다.",
                             "부방장에서 해제되었습니다.",
                             "방장이 변경되었습니다.",
                             "내보냈습니다.",
                             "이영희",
                             "입장했습니다.",
                             "변경되었습니다.",
                             "이전 방장은 채팅방 참여자로 남게됩니다.",
                             "참여자 관리와 채팅방 관리에 신경써주세요!",
                             "기억할 친구로 전환되어 그룹채팅방에서 나가기 처리 되었습니다.",
                             "."};
    const QStringList shapes{
        "{n}님이 부방장이 되었습니다.",
        "{n}님으로 방장이 변경되었습니다.",
        "방장이 {n}님에서 {n}님으로 변경되었습니다.",
        "방장님이 {n}님에서 {n}님으로 변경되었습니다.\n이전 방장은 채팅방 참여자로 남게됩니다.",
        "방장이 {n}님에서 {n}님으로 변경되었습니다.\n{n}님은 참여자 관리와 채팅방 관리에 신경써주세요!",
        "{n}님의 초대링크로 {n}님이 입장했습니다.",
        "{n}님을 내보냈습니다.",
        "{n}님이 기억할 친구로 전환되어 그룹채팅방에서 나가기 처리 되었습니다.",
        "관리자가 {n}개의 메시지를 가렸습니다."};
    QRandomGenerator rng(7);
    int matches = 0;
    for (int i = 0; i < 20000; ++i) {
        QString t = shapes[rng.bounded(int(shapes.size()))];
        // Each pass fills the first remaining placeholder, so two names in one sentence differ.
        // The loop ends because no piece contains "{n}".
        while (t.contains("{n}")) {
            QString name;
            // Joins one to three parts; two out of three draws give the plain name and the rest
            // take any piece.
            for (int k = rng.bounded(3); k >= 0; --k)
                name += rng.bounded(3) ? "김철수" : pieces[rng.bounded(int(pieces.size()))];
            // One placeholder in eight becomes a number from 0 to 99, which the shape with a
            // message count needs; the other shapes then get a numeric name.
            t.replace(t.indexOf("{n}"), 3, rng.bounded(8) ? name : QString::number(rng.bounded(100)));
        }
        // A quarter of the sentences get a stray piece at any position, ends included, to turn
        // good notices into near-misses. The pieces hold no surrogate pairs, so no UTF-16 check is
        // needed here.
        if (rng.bounded(4) == 0)
            t.insert(rng.bounded(int(t.size()) + 1), pieces[rng.bounded(int(pieces.size()))]);
        const bool expected = re.match(t).hasMatch();
        matches += expected;
        EXPECT_EQ(P::roomEventNotice(t), expected) << describe(t);
    }
    // At least a tenth of the 20,000 sentences must match, or the agreement would say little about
    // accepted notices.
    EXPECT_GT(matches, 2000);
}
