#include "core/ChatTranscript.h"
#include "ProcessStatus.h"
#include "TranscriptDescription.h"

#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <numeric>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = TranscriptError::Kind;
using T = ChatTranscript;

namespace {

using fixtures::describe;

Kind errorOf(const QString& text) {
    try {
        T::parse(text, QStringLiteral("fallback"));
    } catch (const TranscriptError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error for " << text.toStdString();
    return Kind::writeFailed;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray utf16(const QString& s, bool bigEndian) {
    QStringEncoder enc(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE,
                       QStringEncoder::Flag::WriteBom);
    return enc(s);
}

const QString sample = QStringLiteral("가족 카카오톡 대화\n"
                                      "저장한 날짜 : 2024-01-05 15:30:00\n"
                                      "\n"
                                      "--------------- 2024년 1월 5일 금요일 ---------------\n"
                                      "[홍길동] [오후 3:04] 안녕\n"
                                      "\n"
                                      "둘째 줄\n"
                                      "\n"
                                      "\n"
                                      "[김철수] [오후 3:05] 네\n"
                                      "=== 2024. 1. 5. ===\n"
                                      "2024. 1. 6. 오전 9:00, user10 : 다음 날\n"
                                      "2024. 1. 6. 오전 9:01, 홍길동님이 들어왔습니다.\n"
                                      "[user2] [9:02 AM] hi\n");

const QStringList sampleEntries{
    "day 2024년 1월 5일 금요일",
    "message 홍길동 | 오후 3:04 | 안녕\n\n둘째 줄 | 2024-1-5 오후 3:04",
    "message 김철수 | 오후 3:05 | 네 | 2024-1-5 오후 3:05",
    "day 2024. 1. 6.",
    "message user10 | 오전 9:00 | 다음 날 | 2024-1-6 오전 9:00",
    "notice 홍길동님이 들어왔습니다.",
    "message user2 | 9:02 AM | hi | 2024-1-6 9:02 AM",
};

} // namespace

TEST(TranscriptErrorTest, EachCaseHasItsFixedMessageAndCrossesAFuture) {
    const std::pair<Kind, const char*> cases[] = {
        {Kind::encoding, "TXT 파일의 문자 인코딩을 읽을 수 없어요."},
        {Kind::noMessages, "카카오톡에서 내보낸 대화 메시지를 찾을 수 없어요."},
        {Kind::malformedExport,
         "대화 기록의 일부를 읽을 수 없어요. 카카오톡에서 TXT 파일을 다시 내보내 주세요."},
        {Kind::writeFailed, "채팅 PDF를 만들 수 없어요."},
        {Kind::unsafeExportFolder, "채팅방 저장 폴더가 다른 위치를 가리켜 저장할 수 없어요."},
    };
    for (const auto& [kind, message] : cases) {
        const TranscriptError e(kind);
        EXPECT_EQ(e.localizedDescription(), QString::fromUtf8(message));
        EXPECT_STREQ(e.what(), message);
    }
    QFuture<int> f = QtConcurrent::run([]() -> int { throw TranscriptError(Kind::malformedExport); });
    try {
        f.waitForFinished();
        FAIL();
    } catch (const TranscriptError& e) {
        EXPECT_EQ(e.kind(), Kind::malformedExport);
    }
}

TEST(ChatTranscriptTest, PlainTextLayout) {
    const T t = T::parse(sample, QStringLiteral("fallback"));
    EXPECT_EQ(t.title, QStringLiteral("가족"));
    EXPECT_EQ(describe(t), sampleEntries);
    EXPECT_EQ(t.participants, (QStringList{"김철수", "홍길동", "user2", "user10"}));
    EXPECT_EQ(t.messageCount, 4);
}

TEST(ChatTranscriptTest, LineEndsAndByteOrderMarksDoNotMatter) {
    const QStringList sampleLines = describe(T::parse(sample, "f"));
    QString crlf = sample;
    crlf.replace("\n", "\r\n");
    QString cr = sample;
    cr.replace("\n", "\r");
    for (const QString& variant : {crlf, cr, QChar(0xFEFF) + sample + QChar(0xFEFF)}) {
        const T t = T::parse(variant, "f");
        EXPECT_EQ(t.title, QStringLiteral("가족"));
        EXPECT_EQ(describe(t), sampleLines);
    }
}

TEST(ChatTranscriptTest, TitleLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"홍길동님과 카카오톡 대화", "홍길동"},
        {"홍길동 님과 카카오톡 대화", "홍길동"},
        {"가족 카카오톡 대화", "가족"},
        {"Family KakaoTalk Chat", "Family"},
        {"  \t가족 카카오톡 대화\u3000", "가족"},
        {" 카카오톡 대화", "fallback"}, // no title: it becomes a notice
        {"가족카카오톡 대화", "fallback"},
    };
    for (const auto& [line, title] : cases) {
        const T t = T::parse(QString::fromUtf8(line) + "\n[a] [1:00] x", "fallback");
        EXPECT_EQ(t.title, QString::fromUtf8(title)) << line;
    }
    // A later title line in the header replaces the earlier one; notices do not end the header.
    const T t = T::parse("첫 카카오톡 대화\n메모\n둘째 카카오톡 대화\n[a] [1:00] x\n셋째 카카오톡 대화", "f");
    EXPECT_EQ(t.title, QStringLiteral("둘째"));
    EXPECT_EQ(describe(t), (QStringList{"notice 메모", "message a | 1:00 | x\n셋째 카카오톡 대화 | (none)"}));
    // A line that is both a title and a message line while the header lasts is a title.
    EXPECT_EQ(T::parse("[a] [1:00] x 카카오톡 대화\n[b] [1:01] y", "f").title,
              QStringLiteral("[a] [1:00] x"));
    // A canonically equal suffix counts; the title keeps the file's own characters.
    const QString decomposedHwa = QString::fromUtf16(u"\u1112\u116A");
    EXPECT_EQ(T::parse("가족 카카오톡 대" + decomposedHwa + "\n[a] [1:00] x", "f").title,
              QStringLiteral("가족"));
}

TEST(ChatTranscriptTest, ExportLinesOnlyInTheHeader) {
    const T t =
        T::parse("저장한 날짜 : 2024-01-05 15:30:00\n[a] [1:00] x\n저장한 날짜 : 2024-01-05 15:30:00", "f");
    EXPECT_EQ(describe(t), (QStringList{"message a | 1:00 | x\n저장한 날짜 : 2024-01-05 15:30:00 | (none)"}));
}

TEST(ChatTranscriptTest, DayDividersOfOneDayGiveOneEntry) {
    const T t = T::parse("--------------- 2024년 1월 5일 금요일 ---------------\n"
                         "=== 2024. 1. 5. ===\n"
                         "───2024-01-05───\n"
                         "[a] [1:00] x\n"
                         "--- 2024/1/6 ---\n"
                         "[a] [1:01] y",
                         "f");
    EXPECT_EQ(describe(t), (QStringList{"day 2024년 1월 5일 금요일", "message a | 1:00 | x | 2024-1-5 1:00",
                                        "day 2024/1/6", "message a | 1:01 | y | 2024-1-6 1:01"}));
}

TEST(ChatTranscriptTest, MessagesNoticesAndContinuations) {
    struct Case {
        const char* text;
        QStringList entries;
    };
    const Case cases[] = {
        {"[홍길동] [오후 3:04] 안녕", {"message 홍길동 | 오후 3:04 | 안녕 | (none)"}},
        {"[홍길동] [오후 3:04] ", {"message 홍길동 | 오후 3:04 |  | (none)"}},
        {"[홍길동] [15:04:09]\t안녕", {"message 홍길동 | 15:04:09 | 안녕 | (none)"}},
        {"[a] [1:00] 하나\n\n둘\n\n", {"message a | 1:00 | 하나\n\n둘 | (none)"}},
        {"[a] [1:00] \n\n", {"message a | 1:00 |  | (none)"}},
        {"[a] [1:00] x\n   \n", {"message a | 1:00 | x\n    | (none)"}},
        {"앞 메모\n[a] [1:00] x\n뒤 줄\n=== 2024. 1. 5. ===\n  다시 메모  \n\n[a] [1:01] y",
         {"notice 앞 메모", "message a | 1:00 | x\n뒤 줄 | (none)", "day 2024. 1. 5.", "notice 다시 메모",
          "message a | 1:01 | y | 2024-1-5 1:01"}},
        {"2024. 1. 5. 오후 3:04, 홍길동 : 안녕\n2024. 1. 5. 오후 3:05, 홍길동님이 들어왔습니다.",
         {"day 2024. 1. 5.", "message 홍길동 | 오후 3:04 | 안녕 | 2024-1-5 오후 3:04",
          "notice 홍길동님이 들어왔습니다."}},
        {"2024년 01월 05일 오전 9:00, 홍 길 동 ： 전각 콜론",
         {"day 2024년 01월 05일", "message 홍 길 동 | 오전 9:00 | 전각 콜론 | 2024-1-5 오전 9:00"}},
        // A day written in other digits has no numbers for its key: the key is empty.
        {"=== ٢٠٢٤. ١. ٥. ===\n[a] [1:00] x", {"day ٢٠٢٤. ١. ٥.", "message a | 1:00 | x |  1:00"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(T::parse(QString::fromUtf8(c.text), "f")), c.entries) << c.text;
}

TEST(ChatTranscriptTest, RoomEventsAreSystemNoticesAndCountNoMessage) {
    const T t =
        T::parse("[홍길동] [1:00] 홍길동님이 들어왔습니다.\n[김철수] [1:01] 홍길동님이 들어왔습니다.", "f");
    EXPECT_EQ(describe(t), (QStringList{"system 홍길동님이 들어왔습니다.",
                                        "message 김철수 | 1:01 | 홍길동님이 들어왔습니다. | (none)"}));
    const T onlyEvents = T::parse("[홍길동] [1:00] 홍길동님이 들어왔습니다.", "f");
    EXPECT_TRUE(onlyEvents.participants.isEmpty());
    EXPECT_EQ(onlyEvents.messageCount, 0);
}

TEST(ChatTranscriptTest, CommaSeparatedLayout) {
    const QString csv = QStringLiteral("Date,User,Message\n"
                                       "2024-01-05 15:04:09,홍길동,\"쉼표, \"\"따옴표\"\" 그리고\n줄바꿈\"\n"
                                       "2024-01-05T15:05,user10,둘째\n"
                                       "\n"
                                       ",,공지\n"
                                       "2024-01-06 09:00,,날짜만 있는 공지\n"
                                       "2024-01-06 09:01,user2,홍길동님이 나갔습니다.\n"
                                       "2024-01-06 09:02,user2,user2님이 나갔습니다.\n"
                                       "2024-01-06 09:03,user2,x\"y\n");
    const T t = T::parse(csv, "제목");
    EXPECT_EQ(t.title, QStringLiteral("제목"));
    EXPECT_EQ(
        describe(t),
        (QStringList{"day 2024년 1월 5일",
                     "message 홍길동 | 15:04 | 쉼표, \"따옴표\" 그리고\n줄바꿈 | 2024-01-05 15:04:09",
                     "message user10 | 15:05 | 둘째 | 2024-01-05 15:05", "notice 공지", "day 2024년 1월 6일",
                     "notice 날짜만 있는 공지",
                     "message user2 | 09:01 | 홍길동님이 나갔습니다. | 2024-01-06 09:01",
                     "system user2님이 나갔습니다.", "message user2 | 09:03 | x\"y | 2024-01-06 09:03"}));
    EXPECT_EQ(t.participants, (QStringList{"홍길동", "user2", "user10"}));
    // CR LF inside and between rows reads like LF; a title line is never looked for.
    QString crlf = csv;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(describe(T::parse(crlf, "제목")), describe(t));
    // Headers: any case, names bare or quoted; a fourth column makes it plain text.
    EXPECT_EQ(T::parse("date,user,message\n2024-01-05 1:00,a,x", "f").messageCount, 1);
    EXPECT_EQ(T::parse("\"Date\",\"User\",\"Message\"\n2024-01-05 1:00,a,x", "f").messageCount, 1);
    EXPECT_EQ(errorOf("Date,User,Message,Extra\n2024-01-05 1:00,a,x,y"), Kind::noMessages);
    // A quote carrying a combining mark is an ordinary character, not a delimiter.
    const T marked = T::parse(QString::fromUtf16(u"Date,User,Message\n2024-01-05 1:00,a,\"\u0301x"), "f");
    EXPECT_EQ(describe(marked).last(), QString::fromUtf16(u"message a | 1:00 | \"\u0301x | 2024-01-05 1:00"));
    const T inQuotes =
        T::parse(QString::fromUtf16(u"Date,User,Message\n2024-01-05 1:00,a,\"x\"\u0301\""), "f");
    EXPECT_EQ(describe(inQuotes).last(),
              QString::fromUtf16(u"message a | 1:00 | x\"\u0301 | 2024-01-05 1:00"));
}

TEST(ChatTranscriptTest, CommaSeparatedDelimitersAreWholeCharacters) {
    // A quote or comma is a delimiter only when it is a character of its own: a prefix before it (U+0600)
    // or a mark after it (U+0301, Thai SARA AM) makes it part of a larger one; a Myanmar vowel does not.
    struct Case {
        const char16_t* row;
        const char16_t* text; // nullptr: malformed
    };
    const Case cases[] = {
        {u"2024-01-05 1:00,a,x\u0600,y", u"x\u0600,y"},
        {u"2024-01-05 1:00,a,\"x\u0600\"", nullptr},
        {u"2024-01-05 1:00,a,\"x\u0600\",y\"", u"x\u0600\",y"},
        {u"2024-01-05 1:00,a,\"\u0301x", u"\"\u0301x"},
        {u"2024-01-05 1:00,a,\"\u0E33x", u"\"\u0E33x"},
        {u"2024-01-05 1:00,a,\"\u102Bx\"", u"\u102Bx"},
        {u"2024-01-05 1:00,a,x,\u0301y", u"x,\u0301y"},
    };
    for (const Case& c : cases) {
        const QString text = QStringLiteral("Date,User,Message\n") + QString::fromUtf16(c.row);
        SCOPED_TRACE(text.toStdString());
        if (!c.text) {
            EXPECT_EQ(errorOf(text), Kind::malformedExport);
            continue;
        }
        const T t = T::parse(text, "f");
        ASSERT_EQ(t.messageCount, 1);
        EXPECT_EQ(std::get<T::Message>(t.entries.back()).text, QString::fromUtf16(c.text));
    }
}

TEST(ChatTranscriptTest, MalformedCommaSeparatedExports) {
    const char* cases[] = {
        "Date,User,Message\n2024-01-05 1:00,a,x,y",            // four cells
        "Date,User,Message\n2024-01-05 1:00,a",                // two cells
        "Date,User,Message\n2024-01-05 1:00,a,\"x\"y",         // a quote then a letter
        "Date,User,Message\n2024-01-05 1:00,a,\"never closed", // unclosed
        "Date,User,Message\n2024-01-05 1:00,a,\"",             // a quote as the last character
        "Date,User,Message\n 2024-01-05 15:04,a,x",            // leading blank in the date
        "Date,User,Message\n,a,x",                             // a sender without a date
        "Date,User,Message\n2024-01-05 1:00,a,x\nnot a row",
    };
    for (const char* c : cases)
        EXPECT_EQ(errorOf(QString::fromUtf8(c)), Kind::malformedExport) << c;
}

TEST(ChatTranscriptTest, NoMessages) {
    for (const char* c : {"", "\n\n\n", "그냥 메모\n또 메모", "가족 카카오톡 대화\n=== 2024. 1. 5. ===",
                          "Date,User,Message", "Date,User,Message\n,,공지만"})
        EXPECT_EQ(errorOf(QString::fromUtf8(c)), Kind::noMessages) << c;
}

TEST(ChatTranscriptTest, ParticipantsInStandardOrderWithoutRepeats) {
    const T t = T::parse(
        "[user10] [1:00] a\n[user2] [1:00] b\n[User3] [1:00] c\n[user2] [1:01] d\n[가족] [1:02] e", "f");
    EXPECT_EQ(t.participants, (QStringList{"가족", "user2", "User3", "user10"}));
    EXPECT_EQ(t.messageCount, 5);
    EXPECT_EQ(t.matchingParticipant("user2"), QStringLiteral("user2"));
    EXPECT_FALSE(t.matchingParticipant("user2 ").has_value());
    EXPECT_FALSE(t.matchingParticipant("USER2").has_value());
    // One sender written composed and decomposed is one participant, in the form met first.
    const QString decomposed = QStringLiteral("홍길동").normalized(QString::NormalizationForm_D);
    const T mixed = T::parse("[홍길동] [1:00] a\n[" + decomposed + "] [1:01] b", "f");
    EXPECT_EQ(mixed.participants, QStringList{QStringLiteral("홍길동")});
    EXPECT_EQ(mixed.messageCount, 2);
    EXPECT_EQ(mixed.matchingParticipant(decomposed), QStringLiteral("홍길동"));
    // Canonically equal names are one participant, as first written.
    const T both = T::parse("[" + decomposed + "] [1:00] a\n[홍길동] [1:01] b", "f");
    EXPECT_EQ(both.participants, QStringList{decomposed});
    EXPECT_EQ(both.matchingParticipant("홍길동"), decomposed);
}

TEST(ChatTranscriptTest, DecodeWholeFilesAndPrefixes) {
    const QString s = QStringLiteral("가나다😀");
    EXPECT_EQ(T::decode(s.toUtf8(), false), s);
    EXPECT_EQ(T::decode("\xEF\xBB\xBF" + s.toUtf8(), false)->remove(QChar(0xFEFF)), s);
    EXPECT_FALSE(T::decode(QByteArray("ab\xFF"), false).has_value());
    for (bool be : {false, true}) {
        const QByteArray bytes = utf16(s, be);
        EXPECT_EQ(T::decode(bytes, false), s);
        EXPECT_FALSE(T::decode(bytes.left(bytes.size() - 1), false).has_value()); // odd length
        EXPECT_FALSE(T::decode(bytes.left(bytes.size() - 2), false).has_value()); // open surrogate
        // Prefixes: an odd last byte is dropped, then an open surrogate.
        EXPECT_EQ(T::decode(bytes.left(bytes.size() - 1), true), QStringLiteral("가나다"));
        EXPECT_EQ(T::decode(bytes.left(bytes.size() - 2), true), QStringLiteral("가나다"));
        EXPECT_EQ(T::decode(bytes.left(bytes.size() - 3), true), QStringLiteral("가나다"));
    }
    const QByteArray utf8 = s.toUtf8();
    EXPECT_EQ(T::decode(utf8.left(utf8.size() - 1), true), QStringLiteral("가나다\uFFFD"));
    // The archive's 8192-byte prefix of a Hangul file ends inside a character: one U+FFFD, not a failure.
    const QByteArray hangul = QStringLiteral("가").repeated(3000).toUtf8();
    EXPECT_EQ(T::decode(hangul.left(8192), true), QStringLiteral("가").repeated(2730) + QChar(0xFFFD));
}

TEST(ChatTranscriptTest, PreviewTitle) {
    EXPECT_EQ(T::previewTitle("\uFEFF가족 카카오톡 대화\n[a] [1:00] x", "fb"), QStringLiteral("가족"));
    EXPECT_EQ(T::previewTitle("메모\n[a] [1:00] x\n가족 카카오톡 대화", "fb"), QStringLiteral("fb"));
    EXPECT_EQ(T::previewTitle("  2024. 1. 5. 오후 3:04, 홍길동 : 안녕", "fb"), QStringLiteral("fb"));
    EXPECT_EQ(T::previewTitle("Date,User,Message\n2024-01-05 1:00,a,x", "fb"), QStringLiteral("fb"));
    EXPECT_FALSE(T::previewTitle("그냥\n메모\n=== 2024. 1. 5. ===", "fb").has_value());
    EXPECT_FALSE(T::previewTitle("", "fb").has_value());
    // Only the first 24 lines count, whatever their line ends.
    QString lines;
    for (int i = 0; i < 23; ++i)
        lines += QStringLiteral("메모\u2028");
    EXPECT_EQ(T::previewTitle(lines + "가족 카카오톡 대화", "fb"), QStringLiteral("가족"));
    EXPECT_FALSE(T::previewTitle(lines + "메모\r\n가족 카카오톡 대화", "fb").has_value());
}

TEST(ChatTranscriptTest, ReadFilesInEveryEncoding) {
    QTemporaryDir dir;
    const QStringList expected = describe(T::parse(sample, "f"));
    const QString utf8 = writeFile(dir, "a.txt", sample.toUtf8());
    const QString bom = writeFile(dir, "b.txt", "\xEF\xBB\xBF" + sample.toUtf8());
    const QString le = writeFile(dir, "c.txt", utf16(sample, false));
    const QString be = writeFile(dir, "d.txt", utf16(sample, true));
    for (const QString& path : {utf8, bom, le, be}) {
        const T t = T::read(path, std::nullopt);
        EXPECT_EQ(t.title, QStringLiteral("가족"));
        EXPECT_EQ(describe(t), expected) << path.toStdString();
    }
}

TEST(ChatTranscriptTest, ReadFallbackTitles) {
    QTemporaryDir dir;
    const QByteArray body = "[a] [1:00] x";
    EXPECT_EQ(T::read(writeFile(dir, "가족_2024-01-05_153000.txt", body), std::nullopt).title,
              QStringLiteral("가족"));
    EXPECT_EQ(T::read(writeFile(dir, "가족_2024-01-05_153000_2.txt", body), std::nullopt).title,
              QStringLiteral("가족"));
    EXPECT_EQ(T::read(writeFile(dir, "메모.txt", body), std::nullopt).title, QStringLiteral("메모"));
    EXPECT_EQ(T::read(writeFile(dir, "a.b.txt", body), std::nullopt).title, QStringLiteral("a.b"));
    EXPECT_EQ(T::read(writeFile(dir, "x.txt", body), QStringLiteral("주어진 제목")).title,
              QStringLiteral("주어진 제목"));
}

TEST(ChatTranscriptTest, ReadErrors) {
    QTemporaryDir dir;
    const auto kindOf = [](const QString& path) {
        try {
            T::read(path, std::nullopt);
        } catch (const TranscriptError& e) {
            return e.kind();
        }
        return Kind::writeFailed;
    };
    EXPECT_EQ(kindOf(writeFile(dir, "bad.txt", "[a] [1:00] \xC0\xAF")), Kind::encoding);
    EXPECT_EQ(kindOf(writeFile(dir, "odd.txt", utf16("[a] [1:00] x", false) + "x")), Kind::encoding);
    EXPECT_EQ(kindOf(writeFile(dir, "lone.txt", utf16("[a] [1:00] x", true) + QByteArray("\xD8\x3D", 2))),
              Kind::encoding);
    EXPECT_EQ(kindOf(writeFile(dir, "empty.txt", "")), Kind::noMessages);
    EXPECT_EQ(kindOf(writeFile(dir, "binary.bin", QByteArray("\x00\x01\x02\x7F", 4).repeated(1000))),
              Kind::noMessages);
    EXPECT_EQ(kindOf(writeFile(dir, "csv.txt", "Date,User,Message\n\"x")), Kind::malformedExport);
    EXPECT_THROW(T::read(dir.path() + "/missing.txt", std::nullopt), FileSystemError);
    // A pipe is no transcript file: refused at once rather than waited on.
    const QString fifo = dir.path() + "/pipe.txt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(T::read(fifo, std::nullopt), FileSystemError);
    EXPECT_THROW(T::read(dir.path(), std::nullopt), FileSystemError);
    QFile::setPermissions(writeFile(dir, "locked.txt", "[a] [1:00] x"), QFileDevice::WriteOwner);
    if (::geteuid() != 0) { // root reads whatever the permissions say
        EXPECT_THROW(T::read(dir.path() + "/locked.txt", std::nullopt), FileSystemError);
    }
}

TEST(ChatTranscriptTest, HostileInputsFinish) {
    QElapsedTimer timer;
    timer.start();
    // A 10 MB line without a line end, as a message and as a near-divider.
    const QString longLine = "[a] [1:00] " + QString(5'000'000, QLatin1Char('x'));
    EXPECT_EQ(T::parse(longLine, "f").messageCount, 1);
    const QString dividerLike =
        "--- 2024. 1. 5. " + QString(5'000'000, QLatin1Char('-')) + " x\n[a] [1:00] y";
    EXPECT_EQ(T::parse(dividerLike, "f").messageCount, 1);
    // A million empty lines, before and inside a message.
    const QString empties(1'000'000, QLatin1Char('\n'));
    EXPECT_EQ(errorOf(empties), Kind::noMessages);
    EXPECT_EQ(describe(T::parse("[a] [1:00] x" + empties, "f")).size(), 1);
    // A comma-separated file opening an unclosed quote at its start.
    const QString unclosed =
        "Date,User,Message\n2024-01-05 1:00,a,\"" + QString(10'000'000, QLatin1Char('y'));
    EXPECT_EQ(errorOf(unclosed), Kind::malformedExport);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(ChatTranscriptTest, HostileFilesFinish) {
    // The same hostile inputs as files, through the piecewise read.
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    const auto outcome = [](const QString& path) -> std::optional<Kind> {
        try {
            T::read(path, std::nullopt);
        } catch (const TranscriptError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    // A 10 MB line without a line end.
    const T line =
        T::read(writeFile(dir, "line.txt", "[a] [1:00] " + QByteArray(10 << 20, 'x')), std::nullopt);
    EXPECT_EQ(std::get<T::Message>(line.entries.front()).text.size(), 10 << 20);
    // A million empty lines.
    EXPECT_EQ(outcome(writeFile(dir, "empty-lines.txt", QByteArray("\r\n").repeated(1'000'000))),
              Kind::noMessages);
    // Binary data: random bytes, random bytes after a UTF-16 mark, and random 7-bit bytes (which decode).
    QRandomGenerator rng(11);
    QByteArray random(3 << 20, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    EXPECT_EQ(outcome(writeFile(dir, "random.bin", random)), Kind::encoding);
    EXPECT_EQ(outcome(writeFile(dir, "random16.bin", "\xFF\xFE" + random)), Kind::encoding);
    QByteArray ascii = random;
    for (char& c : ascii)
        c = char(c & 0x7F);
    EXPECT_NO_THROW(outcome(writeFile(dir, "ascii.bin", ascii)));
    // A comma-separated file opening an unclosed quote at its start, spanning several pieces of the read.
    const QByteArray unclosed =
        "Date,User,Message\n\"" + QByteArray("2024-01-05 1:00,a,x\n").repeated(700'000);
    ASSERT_GT(unclosed.size(), 12 << 20);
    EXPECT_EQ(outcome(writeFile(dir, "unclosed.csv", unclosed)), Kind::malformedExport);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(ChatTranscriptTest, LargeFilesReadLikeTheirText) {
    // Files are decoded and read a few megabytes at a time: messages and quoted cells that run across those
    // pieces must come out whole, in every encoding.
    QString plain = QStringLiteral("가족 카카오톡 대화\n=== 2024. 1. 5. ===\n[a] [1:00] 시작\n");
    const QString longLine = QStringLiteral("줄 ").repeated(40);
    plain += longLine.repeated(1).append('\n').repeated(60'000);
    plain += QStringLiteral("\n\n[b] [1:01] 끝\r\n끝 다음 줄\r\n");
    QString csv = QStringLiteral("Date,User,Message\r\n2024-01-05 1:00,a,\"시작");
    csv += (QStringLiteral("\n") + longLine + QStringLiteral("\"\",")).repeated(50'000);
    csv += QStringLiteral("\"\r\n2024-01-05 1:01,b,끝\n");
    QTemporaryDir dir;
    for (const QString& text : {plain, csv}) {
        const QStringList expected = describe(T::parse(text, "f"));
        ASSERT_EQ(expected.size(), 3);
        int n = 0;
        for (const QByteArray& bytes : {text.toUtf8(), utf16(text, false), utf16(text, true)}) {
            ASSERT_GT(bytes.size(), 5 << 20);
            const T t = T::read(writeFile(dir, QString("large%1.txt").arg(n++), bytes), QStringLiteral("f"));
            EXPECT_EQ(describe(t), expected);
        }
    }
}

TEST(ChatTranscriptTest, MessagesAcrossPiecesKeepTheirLines) {
    // Messages that run across the 4 MB pieces of a read, with empty lines where the pieces meet.
    const QString filler = QStringLiteral("줄 ").repeated(30) + QLatin1Char('\n'); // 121 bytes
    const QString texts[] = {
        "[a] [1:00] " + QString(4'400'000, QLatin1Char('\n')) + "[b] [1:01] y",
        "[a] [1:00] x\n" + filler.repeated(32'000) + QString(400'000, QLatin1Char('\n')) + "[b] [1:01] y",
        "[a] [1:00] x\n" + filler.repeated(32'000) + QString(400'000, QLatin1Char('\n')) + "끝\n\n",
    };
    QTemporaryDir dir;
    int n = 0;
    for (const QString& text : texts) {
        const QByteArray bytes = text.toUtf8();
        ASSERT_GT(bytes.size(), 4 << 20);
        const QStringList expected = describe(T::parse(text, "f"));
        EXPECT_EQ(
            describe(T::read(writeFile(dir, QString("pieces%1.txt").arg(n++), bytes), QStringLiteral("f"))),
            expected);
    }
    EXPECT_EQ(std::get<T::Message>(T::parse(texts[0], "f").entries.front()).text, QString());
    const QString last = std::get<T::Message>(T::parse(texts[2], "f").entries.front()).text;
    EXPECT_TRUE(last.endsWith(QStringLiteral("줄 \n") + QString(400'000, QLatin1Char('\n')) + "끝"));
}

TEST(ChatTranscriptTest, UndecodableTextIsTheFirstFailureOfALargeFile) {
    // A broken row near the start and a broken byte near the end: the file fails as undecodable.
    QByteArray bytes = "Date,User,Message\n2024-01-05 1:00,a,x,y\n";
    bytes += QByteArray("2024-01-05 1:00,a,filler\n").repeated(250'000);
    bytes += "2024-01-05 1:00,a,\xC0\xAF\n";
    ASSERT_GT(bytes.size(), 5 << 20);
    QTemporaryDir dir;
    try {
        T::read(writeFile(dir, "broken.txt", bytes), std::nullopt);
        FAIL();
    } catch (const TranscriptError& e) {
        EXPECT_EQ(e.kind(), Kind::encoding);
    }
}

TEST(ChatTranscriptTest, ReadersRunSideBySide) {
    // Background jobs read transcripts at once; the shared patterns and tables are read-only.
    QList<int> runs(8);
    std::iota(runs.begin(), runs.end(), 0);
    const QList<QStringList> results =
        QtConcurrent::blockingMapped(runs, [](int) { return describe(T::parse(sample, "f")); });
    for (const QStringList& r : results)
        EXPECT_EQ(r, sampleEntries);
}

TEST(ChatTranscriptTest, OnlyRegularFilesAreReadAndOnlyAsFarAsTheirSize) {
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    // A link counts as what it names: a transcript reads, an endless device does not.
    const QString transcript = writeFile(dir, "real.txt", sample.toUtf8());
    ASSERT_TRUE(QFile::link(transcript, dir.path() + "/link.txt"));
    EXPECT_EQ(describe(T::read(dir.path() + "/link.txt", std::nullopt)), sampleEntries);
    if (QFile::exists("/dev/zero")) {
        ASSERT_TRUE(QFile::link("/dev/zero", dir.path() + "/zero.txt"));
        EXPECT_THROW(T::read(dir.path() + "/zero.txt", std::nullopt), FileSystemError);
    }
    // A pipe whose writer is still there is not read in part and taken for a whole transcript.
    const QString fifo = dir.path() + "/pipe.txt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const QByteArray line = "[a] [1:00] x\n";
    ASSERT_EQ(::write(writer, line.constData(), size_t(line.size())), line.size());
    EXPECT_THROW(T::read(fifo, std::nullopt), FileSystemError);
    ::close(writer);
    // A file that claims no size when opened is read as empty, whatever it would still yield.
    if (QFile::exists("/proc/self/status")) {
        EXPECT_THROW(T::read("/proc/self/status", std::nullopt), TranscriptError);
    }
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(ChatTranscriptTest, LinesLongerThanAReadComeOutWhole) {
    // Lines longer than one read of the file are gathered as text: wherever they stand, whatever their line
    // ends and however a character or a CR LF falls across two reads, the file reads like its text.
    const QString longText = QStringLiteral("가나다 abc 😀 ").repeated(40'000); // about 450 KB in UTF-8
    const QString cuts[] = {QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("xyz")};
    QStringList texts;
    for (const QString& cut : cuts) {
        texts << "[a] [1:00] " + cut + longText + "\n[b] [1:01] y\n"
              << "[a] [1:00] " + cut + longText + "\r\n" + longText + "\r\n끝\r\n"
              << "[a] [1:00] x\r" + cut + longText + "\r" + longText + "\r[b] [1:01] y"
              << cut + longText + " 카카오톡 대화\n" + longText + "\n[a] [1:00] x\n"
              << longText + cut + "\n[a] [1:00] " + longText
              << "Date,User,Message\n2024-01-05 1:00,a,\"" + cut + longText + "\n" + longText + "\"\n"
              // Long notices before the first message, which the file keeps until a message needs them.
              << cut + longText + "\n[a] [1:00] y\n"
              << "  " + cut + longText + " \t\r\n--- 2024년 1월 5일 ---\r[a] [1:00] y"
              << "--- 2024년 1월 5일 ---\n" + cut + longText + "\r" + cut + longText + "\n[a] [1:00] y"
              << "a\n" + cut + longText + "\n[b] [1:00] " + cut + longText + "\n";
    }
    texts << QStringLiteral("[a] [1:00] ") + QString(600'000, QLatin1Char('\r')) + "x";
    QTemporaryDir dir;
    int n = 0;
    for (const QString& text : texts) {
        const QStringList expected = describe(T::parse(text, "f"));
        for (const QByteArray& bytes : {text.toUtf8(), utf16(text, false), utf16(text, true)}) {
            const QString path = writeFile(dir, QString("long%1.txt").arg(n++), bytes);
            EXPECT_EQ(describe(T::read(path, QStringLiteral("f"))), expected) << n;
        }
    }
    // A long line that does not decode fails as undecodable, wherever the bad byte is.
    for (const QByteArray& head : {QByteArray("[a] [1:00] "), QByteArray("x")}) {
        const QByteArray bad = head + longText.toUtf8() + "\xE0\x80" + longText.toUtf8() + "\n[a] [1:00] y";
        EXPECT_THROW(
            {
                try {
                    T::read(writeFile(dir, "bad.txt", bad), std::nullopt);
                } catch (const TranscriptError& e) {
                    EXPECT_EQ(e.kind(), Kind::encoding);
                    throw;
                }
            },
            TranscriptError)
            << head.constData();
    }
}

namespace {

using fixtures::statusKb;

long peakResidentKb() {
    return statusKb("VmHWM:");
}

// How far the peak resident memory grows, in bytes, over a read of `path` that must end in "no messages";
// nothing where the peak cannot be reset.
std::optional<qint64> peakGrowthOfANoMessagesRead(const QString& path) {
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return std::nullopt;
    clear.close();
    const long before = peakResidentKb();
    try {
        T::read(path, std::nullopt);
        ADD_FAILURE() << "read as a transcript: " << path.toStdString();
    } catch (const TranscriptError& e) {
        EXPECT_EQ(e.kind(), Kind::noMessages);
    }
    return qint64(peakResidentKb() - before) * 1024;
}

} // namespace

TEST(ChatTranscriptTest, NoticesAloneCostLittleMoreThanTheirText) {
    // Four million one-letter lines are four million notices and no message: the read must not pay for a
    // full entry each before it finds that out.
    QTemporaryDir dir;
    const QString path = writeFile(dir, "letters.txt", QByteArray("a\n").repeated(4'000'000));
    const auto grown = peakGrowthOfANoMessagesRead(path);
    if (!grown)
        GTEST_SKIP() << "the peak memory cannot be reset here";
    // Three times the file and a few megabytes (the allocator's and the sanitizer's own).
    EXPECT_LT(*grown, 3 * 8'000'000 + (24 << 20)) << *grown << " bytes";
}

TEST(ChatTranscriptTest, ManyEntriesComeBackInOrder) {
    // Enough messages to fill several of the list's chunks: each comes back where it was read, in the
    // transcript and in a copy of it.
    const int messages = 300'000;
    QString text;
    for (int i = 0; i < messages; ++i)
        text += QStringLiteral("[a] [1:00] %1\n").arg(i);
    const T t = T::parse(text, "f");
    const T copy = t;
    ASSERT_EQ(t.entries.size(), size_t(messages));
    ASSERT_EQ(copy.entries.size(), size_t(messages));
    int wrong = 0;
    for (int i = 0; i < messages; ++i) {
        const QString expected = QString::number(i);
        wrong += std::get<T::Message>(t.entries[size_t(i)]).text != expected;
        wrong += std::get<T::Message>(copy.entries[size_t(i)]).text != expected;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::distance(t.entries.begin(), t.entries.end()), messages);
}

TEST(ChatTranscriptTest, ASparseFileOfZerosIsNotHeld) {
    // One line of 64 MB of NUL characters is no message: the read checks that it decodes and says so without
    // holding its text (128 MB as UTF-16).
    QTemporaryDir dir;
    const QString path = writeFile(dir, "zeros.txt", {});
    ASSERT_TRUE(QFile::resize(path, 64 << 20));
    const auto grown = peakGrowthOfANoMessagesRead(path);
    if (!grown)
        GTEST_SKIP() << "the peak memory cannot be reset here";
    EXPECT_LT(*grown, 24 << 20) << *grown << " bytes";
}

TEST(ChatTranscriptTest, RoomForEntriesFollowsTheLinesThereAre) {
    // Short messages followed by a hole: the first pieces are dense with entries, the hole holds none (it is
    // one line of NUL characters that joins the last message). The room made for entries must follow the
    // lines the file has, not the density of its start.
    QTemporaryDir dir;
    const int messages = 400'000;
    const QString path = writeFile(dir, "hole.txt", QByteArray("[a] [1:00] x\n").repeated(messages));
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() + (16 << 20)));
    const T t = T::read(path, std::nullopt);
    EXPECT_EQ(t.messageCount, messages);
    EXPECT_EQ(std::get<T::Message>(t.entries.back()).text.size(), 1 + 1 + (16 << 20));
    EXPECT_LE(t.entries.capacity(), size_t(2 * messages + 64));
}

#if defined(__SANITIZE_ADDRESS__)
#define QUILLARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLARY_ASAN 1
#endif
#endif

TEST(ChatTranscriptTest, RunningOutOfMemoryIsAFileSystemError) {
#ifdef QUILLARY_ASAN
    GTEST_SKIP() << "the sanitizer's allocator cannot run under an address-space limit";
#else
    // Short messages followed by a hole of a gigabyte: the hole is one line of NUL characters that joins the
    // last message. Under a tight address-space limit the read runs out of memory, and says so as a
    // declared error rather than letting std::bad_alloc escape.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // other tests leave threads behind
    QTemporaryDir dir;
    const QString path = writeFile(dir, "hole.txt", QByteArray("[a] [1:00] x\n").repeated(300'000));
    ASSERT_TRUE(QFile::resize(path, (1LL << 30) + QFileInfo(path).size()));
    EXPECT_EXIT(
        {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(statusKb("VmSize:") + (512 << 10)) << 10;
            ::setrlimit(RLIMIT_AS, &limit);
            try {
                T::read(path, std::nullopt);
                std::_Exit(1);
            } catch (const FileSystemError& e) {
                std::_Exit(e.errorCode() == ENOMEM ? 0 : 2);
            } catch (...) {
                std::_Exit(3);
            }
        },
        testing::ExitedWithCode(0), "");
#endif
}

TEST(ChatTranscriptTest, TextsAreIndependentStrings) {
    // Texts of one transcript are stored side by side; each must still behave as a string of its own: end in
    // a null, outlive the transcript, and change without touching its neighbours.
    QString first, second, attachment;
    {
        T t = T::parse(sample, "f");
        T::Message m = std::get<T::Message>(t.entries[1]);
        first = m.text;
        attachment = *m.attachmentTime;
        second = std::get<T::Message>(t.entries[2]).text;
        m.text.append(QStringLiteral("!"));
        EXPECT_EQ(std::get<T::Message>(t.entries[2]).text, QStringLiteral("네"));
        EXPECT_EQ(m.text, QStringLiteral("안녕\n\n둘째 줄!"));
        EXPECT_EQ(std::get<T::Message>(t.entries[1]).text, QStringLiteral("안녕\n\n둘째 줄"));
    }
    EXPECT_EQ(first.utf16()[first.size()], 0);
    EXPECT_EQ(second.utf16()[second.size()], 0);
    first.append(QStringLiteral("?"));
    first.prepend(QStringLiteral("<"));
    EXPECT_EQ(first, QStringLiteral("<안녕\n\n둘째 줄?"));
    EXPECT_EQ(second, QStringLiteral("네"));
    EXPECT_EQ(attachment, QStringLiteral("2024-1-5 오후 3:04"));
    second.resize(100, QLatin1Char('x'));
    EXPECT_EQ(attachment, QStringLiteral("2024-1-5 오후 3:04"));
}

TEST(ChatTranscriptTest, EntriesAddedToACopyStayApart) {
    // A transcript's copy shares its texts; entries added afterwards to either must not write over the
    // other's, nor over texts handed out before.
    T t = T::parse(sample, "f");
    const T::Entries before = t.entries;
    T copy = t;
    const QString handedOut = std::get<T::Message>(t.entries[2]).text;
    t.entries.push_back(T::Notice{QStringLiteral("원본")});
    copy.entries.push_back(T::Message{"나", "1:00", QStringLiteral("사본"), std::nullopt});
    copy.entries.emplace_back(T::Day{QStringLiteral("2024년 1월 6일")});
    ASSERT_EQ(t.entries.size(), before.size() + 1);
    ASSERT_EQ(copy.entries.size(), before.size() + 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), t.entries.begin()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), copy.entries.begin()));
    EXPECT_EQ(t.entries.back(), T::Entry(T::Notice{QStringLiteral("원본")}));
    EXPECT_EQ(copy.entries[before.size()],
              T::Entry(T::Message{"나", "1:00", QStringLiteral("사본"), std::nullopt}));
    EXPECT_EQ(copy.entries.back(), T::Entry(T::Day{QStringLiteral("2024년 1월 6일")}));
    EXPECT_EQ(handedOut, QStringLiteral("네"));
    EXPECT_EQ(T::Entries(std::vector<T::Entry>(before.begin(), before.end())), before);
    EXPECT_NE(t.entries, copy.entries);
}
