#include "core/SavedTranscript.h"

#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

QString write(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

QStringList fileNames(const QList<SavedTranscript>& list) {
    QStringList names;
    for (const SavedTranscript& t : list)
        names << t.url.section(QLatin1Char('/'), -1);
    return names;
}

const QByteArray messageOnly = "[홍길동] [오후 3:04] 안녕\n";
const QByteArray titled = "가족 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n";

} // namespace

TEST(SavedTranscriptTest, ListsTranscriptsNewestFirstWithEveryField) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    write(dir, "가족_2024-01-05_153000.txt", messageOnly);
    write(dir, "가족_2024-01-05_153000_2.txt", messageOnly);
    write(dir, "가족_2024-01-06_090000.txt", titled);
    // A title line that differs from the file name's title wins.
    write(dir, "A B_2024-01-04_100000.txt", "A/B 카카오톡 대화\n[a] [1:00] x");
    write(dir, "메모.TXT", "메모 카카오톡 대화\n[a] [1:00] x");
    write(dir, "comma_2024-01-03_080000.txt", "Date,User,Message\n2024-01-03 08:00,a,x");
    // Left out: not ".txt", hidden, empty, notes only, not decodable, a link, a folder, a sub-folder's file.
    write(dir, "other.csv", messageOnly);
    write(dir, ".hidden.txt", messageOnly);
    write(dir, "empty.txt", "");
    write(dir, "notes.txt", QByteArray("그냥 메모\n").repeated(30) + messageOnly);
    write(dir, "utf16-odd.txt", QByteArray("\xFF\xFE", 2));
    ASSERT_TRUE(QFile::link(dir + "/가족_2024-01-06_090000.txt", dir + "/link_2024-01-07_000000.txt"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/dangling.txt"));
    QDir().mkpath(dir + "/folder.txt");
    QDir().mkpath(dir + "/Quillary/가족");
    write(dir + "/Quillary/가족", "가족_2024-02-01_000000.txt", messageOnly);

    const QList<SavedTranscript> list = SavedTranscript::list(dir);
    // "메모.TXT" has no name date: its creation time, which is now, puts it first.
    EXPECT_EQ(fileNames(list), (QStringList{"메모.TXT", "가족_2024-01-06_090000.txt",
                                            "가족_2024-01-05_153000_2.txt", "가족_2024-01-05_153000.txt",
                                            "A B_2024-01-04_100000.txt", "comma_2024-01-03_080000.txt"}));
    ASSERT_EQ(list.size(), 6);
    const SavedTranscript& memo = list[0];
    EXPECT_EQ(memo.url, dir + "/메모.TXT");
    EXPECT_EQ(memo.title, QStringLiteral("메모"));
    EXPECT_FALSE(memo.exportStem.has_value());
    EXPECT_EQ(memo.sequence, 1);
    ASSERT_TRUE(memo.savedAt.has_value());
    EXPECT_LT(std::abs(memo.savedAt->secsTo(QDateTime::currentDateTime())), 60);

    EXPECT_EQ(list[1].title, QStringLiteral("가족"));
    EXPECT_EQ(list[1].exportStem, QStringLiteral("가족"));
    EXPECT_EQ(list[1].savedAt, QDateTime(QDate(2024, 1, 6), QTime(9, 0)));
    EXPECT_EQ(list[2].sequence, 2);
    EXPECT_EQ(list[3].sequence, 1);
    EXPECT_EQ(list[4].title, QStringLiteral("A/B"));
    EXPECT_EQ(list[4].exportStem, QStringLiteral("A B"));
    EXPECT_EQ(list[5].title, QStringLiteral("comma"));
}

TEST(SavedTranscriptTest, TiesBreakByTitleSequenceAndName) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    write(dir, "나_2024-01-05_153000.txt", messageOnly);
    write(dir, "가_2024-01-05_153000_3.txt", messageOnly);
    write(dir, "가_2024-01-05_153000.txt", messageOnly);
    write(dir, "가_2024-01-05_153000_2.txt", messageOnly);
    // Same name title and sequence, different file names: a title line gives both the same title.
    write(dir, "x_2024-01-05_153000.txt", "가 카카오톡 대화\n[a] [1:00] x");
    EXPECT_EQ(
        fileNames(SavedTranscript::list(dir)),
        (QStringList{"가_2024-01-05_153000_3.txt", "가_2024-01-05_153000_2.txt", "x_2024-01-05_153000.txt",
                     "가_2024-01-05_153000.txt", "나_2024-01-05_153000.txt"}));
}

TEST(SavedTranscriptTest, PrefixesAndEncodings) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // The 8192nd byte falls inside a character: still listed.
    QByteArray cut = titled + QByteArray("가").repeated(4000);
    ASSERT_GT(cut.size(), SavedTranscript::prefixBytes);
    ASSERT_NE((SavedTranscript::prefixBytes - titled.size()) % 3, 0);
    write(dir, "cut_2024-01-01_000000.txt", cut);
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    write(dir, "wide_2024-01-02_000000.txt", utf16(QString::fromUtf8(titled) + QString(5000, QChar(u'가'))));
    // A title line beyond the first 8192 bytes is not seen.
    write(dir, "far_2024-01-03_000000.txt", QByteArray(9000, 'x') + "\n" + titled);
    const QList<SavedTranscript> list = SavedTranscript::list(dir);
    EXPECT_EQ(fileNames(list), (QStringList{"wide_2024-01-02_000000.txt", "cut_2024-01-01_000000.txt"}));
    for (const SavedTranscript& t : list)
        EXPECT_EQ(t.title, QStringLiteral("가족"));
}

TEST(SavedTranscriptTest, FailuresAndCancellation) {
    QTemporaryDir tmp;
    EXPECT_THROW(SavedTranscript::list(tmp.path() + "/missing"), FileSystemError);
    write(tmp.path(), "file", "x");
    EXPECT_THROW(SavedTranscript::list(tmp.path() + "/file"), FileSystemError);
    EXPECT_TRUE(SavedTranscript::list(tmp.path()).isEmpty());

    write(tmp.path(), "a_2024-01-05_153000.txt", messageOnly);
    CancelSource source;
    source.cancel();
    EXPECT_THROW(SavedTranscript::list(tmp.path(), source.token()), Cancelled);
    // Files that are no transcripts are not checked: nothing to cancel.
    QTemporaryDir other;
    write(other.path(), "a.csv", "x");
    EXPECT_NO_THROW(SavedTranscript::list(other.path(), source.token()));

    if (::geteuid() != 0) { // root reads whatever the permissions say
        const QString locked = write(tmp.path(), "locked_2024-01-05_153000.txt", messageOnly);
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        EXPECT_EQ(SavedTranscript::list(tmp.path()).size(), 1);
    }
}
