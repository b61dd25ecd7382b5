/*
 * Checks the bytes that a chat room is exported to, as a readable transcript and as comma
 * separated rows, in several encodings. The tests build the output from the same sample room with
 * a fixed save time and compare excerpts of it. The UTF-8 transcript then serves as the reference
 * for the variants with a BOM and in UTF-16, and the UTF-16 bytes are cut into pieces and joined
 * again.
 */
#include "platform/sim/TranscriptWriter.h"

#include "FamilyRoom.h"

#include <gtest/gtest.h>

using sim::TranscriptVariant;

TEST(TranscriptWriterTest, TitleLineAndSaveDate) {
    sim::Room two = fixtures::familyRoom();
    // With a single participant the title takes the form "님과 카카오톡 대화"; the unchanged room below
    // gets the shorter one.
    two.participants = {QStringLiteral("엄마")};
    const QDateTime savedAt(QDate(2024, 5, 1), QTime(12, 0));
    const QString one =
        QString::fromUtf8(sim::TranscriptWriter::bytes(two, "김민수", savedAt, TranscriptVariant::utf8));
    EXPECT_TRUE(one.startsWith(QStringLiteral("가족 님과 카카오톡 대화\n저장한 날짜 : 2024-05-01 12:00:00\n\n"
                                              "--------------- 2024년 5월 1일 수요일 ---------------\n")));
    const QString many = QString::fromUtf8(
        sim::TranscriptWriter::bytes(fixtures::familyRoom(), "김민수", savedAt, TranscriptVariant::utf8));
    EXPECT_TRUE(many.startsWith(QStringLiteral("가족 카카오톡 대화\n")));
    // Five past midnight is written as 12:05 in the morning, without seconds; the rows in the next
    // test show the same message as 00:05:59.
    EXPECT_TRUE(many.contains(QStringLiteral("--------------- 2024년 5월 2일 목요일 ---------------\n"
                                             "[아빠] [오전 12:05] 사진 3장\n")));
}

TEST(TranscriptWriterTest, CommaSeparatedRowsAndEncodings) {
    const QDateTime savedAt(QDate(2024, 5, 1), QTime(12, 0));
    const QString csv = QString::fromUtf8(
        sim::TranscriptWriter::bytes(fixtures::familyRoom(), "김민수", savedAt, TranscriptVariant::csv));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("Date,User,Message\n")));
    // Quotes inside a field are doubled, and the comma stays within the quoted field.
    EXPECT_TRUE(csv.contains(QStringLiteral("2024-05-01 15:04:09,\"엄마\",\"안녕, \"\"우리\"\" 가족\"\n")));
    EXPECT_TRUE(csv.contains(QStringLiteral("2024-05-02 00:05:59,\"아빠\",\"사진 3장\"\n")));
    // A line break in a message is kept inside the quotes, so one row can span several lines.
    EXPECT_TRUE(csv.contains(QStringLiteral("2024-05-01 12:30:00,\"김민수\",\"첫 줄\n둘째 줄\"\n")));

    const QByteArray plain =
        sim::TranscriptWriter::bytes(fixtures::familyRoom(), "김민수", savedAt, TranscriptVariant::utf8);
    const QByteArray bom =
        sim::TranscriptWriter::bytes(fixtures::familyRoom(), "김민수", savedAt, TranscriptVariant::utf8bom);
    const QByteArray wide =
        sim::TranscriptWriter::bytes(fixtures::familyRoom(), "김민수", savedAt, TranscriptVariant::utf16le);
    EXPECT_EQ(bom, QByteArray("\xEF\xBB\xBF") + plain);
    ASSERT_TRUE(wide.startsWith(QByteArray("\xFF\xFE", 2)));
    // Skips the 2 bytes of the BOM and halves the rest, since the length is counted in UTF-16
    // units.
    EXPECT_EQ(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(wide.constData() + 2), (wide.size() - 2) / 2),
        QString::fromUtf8(plain));

    // Pieces join back to the whole and never split a UTF-16 unit.
    const auto pieces = sim::TranscriptWriter::chunks(wide, 4, TranscriptVariant::utf16le);
    EXPECT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces.join(), wide);
    // The last piece is left out: when the whole is even and the others are too, it must be even
    // as well.
    for (int i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].size() % 2, 0);
}
