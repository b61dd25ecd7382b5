/*
 * Tests both directions of transcript file naming: reading title, date and sequence out of a stem,
 * and making a free path from a title, a folder and a time. Between them stands the cleaning of
 * titles into something a file name can hold. The tests that look for free names work in temporary
 * folders with a fixed time, so the expected names are exact.
 */
#include "core/TranscriptFilename.h"

#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Creates an empty file to occupy a name. A failed ASSERT leaves only this helper, and the calling
// test carries on.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(TranscriptFilenameTest, ParsesStems) {
    const auto a = TranscriptFilename::fromStem(QStringLiteral("가족_2024-01-05_153000"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title, QStringLiteral("가족"));
    EXPECT_EQ(a->date, QDateTime(QDate(2024, 1, 5), QTime(15, 30, 0)));
    EXPECT_EQ(a->date.timeSpec(), Qt::LocalTime);
    // A stem without a suffix counts as sequence 1, which is why the second file of the same
    // second is named "_2".
    EXPECT_EQ(a->sequence, 1);

    // Leading zeros are accepted. The twenty-digit number exceeds qint64, and the stem still
    // parses but falls back to sequence 1.
    const std::pair<const char*, qint64> sequences[] = {
        {"가족_2024-01-05_153000_3", 3},
        {"가족_2024-01-05_153000_007", 7},
        {"가족_2024-01-05_153000_99999999999999999999", 1},
    };
    for (const auto& [stem, sequence] : sequences)
        EXPECT_EQ(TranscriptFilename::fromStem(QString::fromUtf8(stem))->sequence, sequence) << stem;

    // The last timestamp counts; the title keeps underscores and earlier timestamps.
    const auto nested =
        TranscriptFilename::fromStem(QStringLiteral("a_b_2024-01-04_010101_2024-01-05_153000_2"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->title, QStringLiteral("a_b_2024-01-04_010101"));
    EXPECT_EQ(nested->sequence, 2);

    // Each stem breaks one rule: missing seconds, a hyphen before the date, an empty title, an
    // impossible month and day, an empty or non-numeric suffix, hour 24, year 0, non-ASCII digits,
    // and no timestamp at all.
    for (const char* bad :
         {"가족_2024-01-05_1530", "가족-2024-01-05_153000", "_2024-01-05_153000", "가족_2024-13-45_153000",
          "가족_2024-01-05_153000_", "가족_2024-01-05_153000_x", "가족_2024-01-05_240000",
          "가족_0000-01-05_153000", "가족_٢٠٢٤-01-05_153000", "메모"})
        EXPECT_FALSE(TranscriptFilename::fromStem(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(TranscriptFilenameTest, SafeTitles) {
    // Each unusable character becomes one space, so ": " leaves two. The length rows fit a limit
    // of 150 UTF-8 bytes: 50 Hangul syllables of three bytes, or 150 ASCII letters. After 149
    // letters a plain "e" would fit, but its accent would not, so both go. The row with U+0000
    // passes its length because fromUtf16 would otherwise stop there.
    const std::pair<QString, QString> cases[] = {
        {"A/B: C", "A B  C"},
        {"  .가족.  ", "가족"},
        {"...", "KakaoTalk"},
        {"", "KakaoTalk"},
        {" \n\t ", "KakaoTalk"},
        {"a\nb", "a b"},
        {"a\\b", "a b"},
        {QString::fromUtf16(u"a\u200Bb\uFEFFc"), "a b c"},
        {QString::fromUtf16(u"👨\u200D👩"), QString::fromUtf16(u"👨 👩")},
        {QString::fromUtf16(u"a\u0000b", 3), "a b"},
        {QString(60, QChar(u'가')), QString(50, QChar(u'가'))},
        {QString(151, QChar(u'a')), QString(150, QChar(u'a'))},
        // The cut never splits a character and is not trimmed afterwards.
        {QString(149, QChar(u'a')) + QString::fromUtf16(u"e\u0301"), QString(149, QChar(u'a'))},
        {QString(149, QChar(u'a')) + " b", QString(149, QChar(u'a')) + " "},
    };
    for (const auto& [title, safe] : cases)
        EXPECT_EQ(TranscriptFilename::safeTitle(title), safe) << title.toStdString();
}

TEST(TranscriptFilenameTest, AvailableNamesNeverTakeAnExistingEntry) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QDateTime now(QDate(2024, 1, 5), QTime(15, 30, 0));
    EXPECT_EQ(TranscriptFilename::availableURL("가족", dir, now), dir + "/가족_2024-01-05_153000.txt");
    touch(dir + "/가족_2024-01-05_153000.txt");
    EXPECT_EQ(TranscriptFilename::availableURL("가족", dir, now), dir + "/가족_2024-01-05_153000_2.txt");
    // A folder and a dangling link both make a name taken.
    QDir().mkpath(dir + "/가족_2024-01-05_153000_2.txt");
    // QFile::exists follows links and reports false for this one, so a check by that alone would
    // hand out the name.
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/가족_2024-01-05_153000_3.txt"));
    EXPECT_EQ(TranscriptFilename::availableURL("가족", dir, now), dir + "/가족_2024-01-05_153000_4.txt");
    // The same instant given in UTC must still yield the local time 15:30:00 in the name.
    EXPECT_EQ(TranscriptFilename::availableURL("A/B", dir, now.toUTC()), dir + "/A B_2024-01-05_153000.txt");
    // The name reads back as what was asked for.
    const QString made = TranscriptFilename::availableURL("가족", dir, now);
    const auto parsed = TranscriptFilename::fromStem(QFileInfo(made).completeBaseName());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->title, QStringLiteral("가족"));
    EXPECT_EQ(parsed->date, now);
    // Asking for a name creates no file, so the second request gives "_4" again.
    EXPECT_EQ(parsed->sequence, 4);
}

// A path past the system's limit was taken for a taken name, and the search never ended.
TEST(TranscriptFilenameTest, AnUnusableFolderIsAnErrorNotAnEndlessSearch) {
    QTemporaryDir tmp;
    QString folder = tmp.path();
    // Each round adds 11 characters, so the folder ends between 4085 and 4095 long, just under
    // Linux's path limit of 4096; the file name then pushes the path over it. The folder is never
    // created.
    while (folder.size() < 4085)
        folder += QStringLiteral("/aaaaaaaaaa");
    try {
        TranscriptFilename::availableURL("가족", folder, QDateTime(QDate(2024, 1, 5), QTime(15, 30, 0)));
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.errorCode(), ENAMETOOLONG);
    }
}
