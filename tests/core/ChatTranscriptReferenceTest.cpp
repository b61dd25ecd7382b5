// The plain-text reader against a literal rendering of its rules (whole-text line-end replacement, the
// messenger's regular expressions, one pass over split lines) on generated transcripts.
#include "TranscriptDescription.h"
#include "TranscriptLineExpressions.h"
#include "core/ChatTranscript.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

using T = ChatTranscript;

namespace {

// Callers select by position: 0 bracketed message, 1 dated message, 2 dated notice, 3 day divider,
// 4 export metadata, 5 date parts. Reordering the array changes the meaning of those calls, and
// the validity loop in the test counts to six.
const QRegularExpression& re(int which) {
    static const QRegularExpression all[] = {
        fixtures::bracketsRegex(),
        fixtures::datedMessageRegex(),
        fixtures::datedNoticeRegex(),
        fixtures::dayDividerRegex(),
        text::icuRegex("^(?:저장한 날짜|저장 일시|내보낸 날짜|Date Saved)\\s*[:：]",
                       QRegularExpression::CaseInsensitiveOption),
        text::icuRegex("^(\\d{4})\\s*[년./-]\\s*(\\d{1,2})\\s*[월./-]\\s*(\\d{1,2})"),
    };
    return all[which];
}

std::optional<QString> roomTitle(const QString& line) {
    // Longer endings come first. With " 카카오톡 대화" in front, "홍길동님과 카카오톡 대화" would give the title
    // "홍길동님과" instead of "홍길동".
    for (const char* suffix :
         {" 님과 카카오톡 대화", "님과 카카오톡 대화", " 카카오톡 대화", " KakaoTalk Chat"}) {
        const QString s = QString::fromUtf8(suffix);
        if (line.endsWith(s)) {
            const QString rest = text::trimBlanks(line.left(line.size() - s.size()));
            // An empty remainder ends the search at once. For the bare line "님과 카카오톡 대화", trying
            // the next ending would wrongly give "님과" as a title.
            return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
        }
    }
    return std::nullopt;
}

// Brings different spellings of a day to one key: "2024년 01월 05일 금요일" and "2024. 1. 5." both
// become "2024-1-5". The expression has no end anchor, so text after the day is ignored.
std::optional<QString> dateKey(const QString& date) {
    const auto m = re(5).match(date);
    if (!m.hasMatch())
        return std::nullopt;
    QStringList parts;
    for (int i = 1; i <= 3; ++i)
        if (const auto n = text::parseInt(m.capturedView(i)))
            parts << QString::number(*n);
    return parts.join('-');
}

// Returns the title line and one line per entry, or "noMessages".
QStringList reference(QString text, const QString& fallback) {
    // Pairs must be replaced before single carriage returns; the other way round, "a\r\nb" would
    // become "a\n\nb" and gain an empty line.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    while (text.endsWith(QChar(0xFEFF)))
        text.chop(1);
    QString title = fallback;
    QStringList entries;
    std::optional<QString> dayKey;
    bool header = true;
    bool open = false;
    QString name, time;
    QStringList lines;
    int messages = 0, events = 0;
    // Turns the collected lines into one entry. It has to run before the day changes, as it reads
    // dayKey, and doing nothing when no message is open lets each branch call it freely.
    const auto finish = [&] {
        if (!open)
            return;
        // Only truly empty lines are dropped from the end; a line holding a blank stays. One line
        // is always kept, so a message without text still has a body.
        while (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        const QString body = lines.join('\n');
        if (T::isSystemNotice(body, name)) {
            entries << "system " + body;
            ++events;
        } else {
            entries << "message " + name + " | " + time + " | " + body + " | " +
                           (dayKey ? *dayKey + " " + time : QStringLiteral("(none)"));
            ++messages;
        }
        open = false;
    };
    // Compares keys but records the date as first written, so a divider followed by a dated
    // message of the same day gives one entry. Only the latest day is remembered: returning to an
    // earlier one adds it again.
    const auto day = [&](const QString& date) {
        const QString key = dateKey(date).value_or(date);
        if (!dayKey || key != *dayKey) {
            entries << "day " + date;
            dayKey = key;
        }
    };
    for (const QString& raw : text.split('\n')) {
        // Titles, metadata and dividers are tested on the trimmed line, messages and dated notices
        // on the raw one, where leading blanks still count.
        const QString trimmed = text::trimBlanks(raw);
        // The header lasts until the first divider, message or dated notice. Plain notes do not
        // end it, and a later title replaces an earlier one. Afterwards a line shaped like a title
        // is ordinary text.
        if (header) {
            if (const auto t = roomTitle(trimmed)) {
                title = *t;
                continue;
            }
            if (re(4).match(trimmed).hasMatch())
                continue;
        }
        // The order of the branches decides lines that fit several shapes; a dated message, for
        // instance, wins over a dated notice.
        if (const auto m = re(3).match(trimmed); m.hasMatch()) {
            finish();
            day(m.captured(1));
            header = false;
        } else if (const auto m = re(0).match(raw); m.hasMatch()) {
            finish();
            open = true, name = m.captured(1), time = m.captured(2), lines = {m.captured(3)};
            header = false;
        } else if (const auto m = re(1).match(raw); m.hasMatch()) {
            finish();
            // Comes after finish(): if a message from 5 January is open and this line is from 6
            // January, the reverse order would file the old message under the new day.
            day(m.captured(1));
            open = true, name = m.captured(3), time = m.captured(2), lines = {m.captured(4)};
            header = false;
        } else if (const auto m = re(2).match(raw); m.hasMatch()) {
            finish();
            day(m.captured(1));
            entries << "notice " + m.captured(3);
            header = false;
        } else if (open) {
            // Continuation lines are kept raw, so indentation and empty lines inside a message
            // survive.
            lines << raw;
        } else if (!trimmed.isEmpty()) {
            entries << "notice " + trimmed;
        }
    }
    finish();
    // Days and notices alone do not make a transcript; at least one message or system event is
    // needed.
    if (messages == 0 && events == 0)
        return {"noMessages"};
    return QStringList{"title " + title} + entries;
}

// Gives the parser's result the same textual form as the reference, failures included, so one list
// comparison covers both.
QStringList actual(const QString& text, const QString& fallback) {
    try {
        const T t = T::parse(text, fallback);
        return QStringList{"title " + t.title} + fixtures::describe(t);
    } catch (const TranscriptError& e) {
        return {e.kind() == TranscriptError::Kind::noMessages ? "noMessages" : "other error"};
    }
}

QString randomTranscript(QRandomGenerator& rng) {
    const QStringList lines{"가족 카카오톡 대화",
                            "홍길동님과 카카오톡 대화",
                            "Family KakaoTalk Chat",
                            " 카카오톡 대화",
                            "저장한 날짜 : 2024-01-05 15:30:00",
                            "Date Saved: 2024",
                            "--------------- 2024년 1월 5일 금요일 ---------------",
                            "=== 2024. 1. 5. ===",
                            "--- 2024/1/6 ---",
                            "───2024-01-07───",
                            "--- 2024. 1. 5. -- 중간 --",
                            "[홍길동] [오후 3:04] 안녕",
                            "[김철수] [3:05 PM] 네",
                            "[a] b] [15:04:09]x",
                            "[홍길동] [오후 3:04] ",
                            "2024. 1. 6. 오전 9:00, user10 : 다음 날",
                            "2024년 1월 6일 오전 9:01, 이 영희 ： 전각",
                            "2024. 1. 6. 오전 9:02, 홍길동님이 들어왔습니다.",
                            "2024. 1. 7. 9:03, 홍길동 : 홍길동님이 나갔습니다.",
                            "[홍길동] [1:00] 홍길동님이 김철수님을 초대했습니다.",
                            "그냥 메모",
                            "  들여쓴 줄  ",
                            "",
                            " ",
                            "\t",
                            "둘째 줄",
                            "[홍길동] [1:00] 김철수님을 내보냈습니다.",
                            "[a] [1:00] 메시지가 삭제되었습니다.",
                            "2024. 1. 8. 1:00,  : 이름 없음",
                            "\u2028",
                            "끝\u2028"};
    // The line feed is listed twice and so ends about half of the lines.
    const QStringList ends{"\n", "\n", "\r\n", "\r"};
    QString t = rng.bounded(5) == 0 ? QString(QChar(0xFEFF)) : QString();
    for (int i = rng.bounded(25); i >= 0; --i)
        t += lines[rng.bounded(int(lines.size()))] + ends[rng.bounded(int(ends.size()))];
    // Cuts a single unit, so a final "\r\n" leaves "\r", which still ends the line, while the
    // other endings disappear.
    if (rng.bounded(2))
        t.chop(1);
    return t;
}

} // namespace

TEST(ChatTranscriptReferenceTest, PlainTextReaderFollowsItsRules) {
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(re(i).isValid());
    QRandomGenerator rng(42);
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString t = randomTranscript(rng);
        const QStringList expected = reference(t, "fallback");
        read += expected.first() != "noMessages";
        ASSERT_EQ(actual(t, "fallback"), expected) << t.toStdString();
    }
    // Two thirds of the transcripts must contain messages, so that agreement on "noMessages"
    // cannot carry the test.
    EXPECT_GT(read, 2000);
}

namespace {

// The comma-separated rules walked literally, on user-perceived characters found by the boundary finder.
QStringList csvReference(QString text, const QString& title) {
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    const qsizetype headerEnd = text.indexOf('\n');
    // The body keeps the line feed that ends the header. It reaches finishRow with nothing
    // collected and is ignored there.
    const QString body = headerEnd < 0 ? QString() : text.mid(headerEnd);
    QStringList chars;
    // Delimiters are compared as whole characters: a quote followed by a combining accent forms
    // one character, differs from a plain quote and is therefore ordinary text.
    const QList<qsizetype> bounds = text::graphemeBoundaries(body);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        chars << body.mid(bounds[i], bounds[i + 1] - bounds[i]);
    static const QRegularExpression timestamp =
        text::icuRegex("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{1,2}:\\d{2})(?::(\\d{2}))?$");
    QStringList entries, row;
    QString cell, lastDay;
    bool quoted = false;
    int messages = 0, events = 0;
    struct Malformed {};
    const auto finishRow = [&] {
        // Skips blank lines, which also covers a line holding only an empty quoted cell.
        if (row.isEmpty() && cell.isEmpty())
            return;
        row << cell;
        cell.clear();
        if (row.size() != 3)
            throw Malformed();
        const QString date = row[0], user = row[1], message = row[2];
        row.clear();
        // A row with neither date nor user needs no valid timestamp; its message, if there is one,
        // becomes a notice.
        if (date.isEmpty() && user.isEmpty()) {
            if (!message.isEmpty())
                entries << "notice " + message;
            return;
        }
        const auto m = timestamp.match(date);
        if (!m.hasMatch())
            throw Malformed();
        const QString day = m.captured(1);
        if (day != lastDay) {
            lastDay = day;
            const auto n = [&](int from, int len) {
                return QString::number(text::parseInt(day.mid(from, len)).value_or(-1));
            };
            // Parsing the numbers drops leading zeros, so "2024-01-05" is shown as "2024년 1월 5일".
            // If a part cannot be parsed, the day stays as written.
            entries << "day " + (day.size() == 10 && text::parseInt(day.mid(0, 4)) &&
                                         text::parseInt(day.mid(5, 2)) && text::parseInt(day.mid(8, 2))
                                     ? n(0, 4) + "년 " + n(5, 2) + "월 " + n(8, 2) + "일"
                                     : day);
        }
        // The day has already been recorded, so a dated row with neither user nor message still
        // leaves its day entry.
        if (!user.isEmpty()) {
            if (T::isSystemNotice(message, user)) {
                entries << "system " + message;
                ++events;
            } else {
                const QString seconds = m.captured(3);
                entries << "message " + user + " | " + m.captured(2) + " | " + message + " | " + day + " " +
                               m.captured(2) + (seconds.isEmpty() ? QString() : ":" + seconds);
                ++messages;
            }
        } else if (!message.isEmpty()) {
            entries << "notice " + message;
        }
    };
    try {
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const QString& c = chars[i];
            const QString next = i + 1 < chars.size() ? chars[i + 1] : QString();
            if (!quoted) {
                // A quote opens a quoted cell only at the cell's start; in a"b it is plain text.
                if (c == "\"" && cell.isEmpty()) {
                    if (i + 1 == chars.size())
                        throw Malformed();
                    quoted = true;
                } else if (c == ",") {
                    row << cell;
                    cell.clear();
                } else if (c == "\n") {
                    finishRow();
                } else {
                    cell += c;
                }
            } else if (c == "\"") {
                // A doubled quote stands for one, and the second is skipped: "a""b" gives a"b.
                // Otherwise a closing quote must be followed by a comma, a line feed or the end,
                // so "a"b is malformed.
                if (next == "\"") {
                    cell += "\"";
                    ++i;
                } else if (next == "," || next == "\n") {
                    quoted = false;
                } else if (next.isEmpty()) {
                    quoted = false;
                    break;
                } else {
                    throw Malformed();
                }
            } else {
                cell += c;
            }
        }
        if (quoted)
            throw Malformed();
        // The last row may lack a line feed, so it is finished here; after a trailing line feed
        // this does nothing.
        finishRow();
    } catch (const Malformed&) {
        return {"other error"};
    }
    if (messages == 0 && events == 0)
        return {"noMessages"};
    return QStringList{"title " + title} + entries;
}

QString randomCsv(QRandomGenerator& rng) {
    // Positions 13 to 15 must stay the three timestamps, because the row builder below picks its
    // date from them by index.
    const QStringList pieces{"\"",
                             "\"",
                             ",",
                             ",",
                             "\n",
                             "\r\n",
                             "a",
                             "가",
                             "\u0301",
                             "\u200D",
                             "👍",
                             "\U0001F3FD",
                             "\"\"",
                             "2024-01-05 15:04",
                             "2024-01-05T15:04:09",
                             "2024-01-06 9:00",
                             "홍길동",
                             " ",
                             "홍길동님이 나갔습니다.",
                             "\u0600"};
    QString t = rng.bounded(2) ? "Date,User,Message\n" : "\"Date\",\"User\",\"Message\"\r\n";
    for (int r = rng.bounded(6); r >= 0; --r) {
        // Mostly well-formed rows, with random pieces mixed in.
        QString row = pieces[13 + rng.bounded(3)] + "," + (rng.bounded(4) ? "홍길동" : "") + ",";
        if (rng.bounded(2))
            row += "\"";
        for (int k = rng.bounded(5); k >= 0; --k)
            row += pieces[rng.bounded(int(pieces.size()))];
        // The closing quote is drawn independently of the opening one, so some rows end up
        // unbalanced and exercise the malformed paths.
        t += row + (rng.bounded(3) ? "\"\n" : "\n");
    }
    if (rng.bounded(2))
        t.chop(1);
    return t;
}

} // namespace

TEST(ChatTranscriptReferenceTest, CommaSeparatedReaderFollowsItsRules) {
    QRandomGenerator rng(7);
    int read = 0;
    for (int i = 0; i < 5000; ++i) {
        const QString t = randomCsv(rng);
        const QStringList expected = csvReference(t, "fallback");
        // Counts only texts that yield a title line; "noMessages" and "other error" both stay out.
        read += expected.first().startsWith("title");
        QString codes;
        for (QChar c : t)
            codes += QString::number(c.unicode(), 16) + ' ';
        ASSERT_EQ(actual(t, "fallback"), expected) << codes.toStdString();
    }
    EXPECT_GT(read, 500);
}
