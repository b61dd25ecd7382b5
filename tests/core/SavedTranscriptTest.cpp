/*
 * Writes small files into temporary folders, lists them through SavedTranscript::list and checks
 * which come back, in what order and with what fields. The list is ordered by time, then title,
 * sequence and file name, so each test dates its files to make one of these keys decide. A title
 * comes from the opening text where a title line is found there, otherwise from the file name.
 * Errors of the folder itself and cancellation throw, while a single unreadable file is skipped.
 * Permission checks go through a forked child, whose exit code is all that returns to the test.
 */
#include "core/SavedTranscript.h"

#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The folder must already exist. A file of the same name is overwritten, and the bytes reach the
// disk when `f` closes on return, so callers can list the folder or change permissions straight
// after.
QString write(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// Keeps the order of the list, so one comparison checks both the selection and the sorting.
QStringList fileNames(const QList<SavedTranscript>& list) {
    QStringList names;
    for (const SavedTranscript& t : list)
        names << t.path.section(QLatin1Char('/'), -1);
    return names;
}

// Without a title line the title must come from the file name; `titled` carries its own, which
// shows where the two sources disagree.
const QByteArray messageOnly = "[홍길동] [오후 3:04] 안녕\n";
const QByteArray titled = "가족 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n";

// Runs `check` in a child process as an ordinary user when the tests run as root, since permissions bind no
// root. Gives the child's exit code (0 when `check` held), or -1 when it did not exit normally.
int runUnprivileged(const std::function<bool()>& check) {
    // The child has its own copy of the test's objects and leaves by _exit, so no destructor runs
    // there and the parent's temporary folder is not deleted early.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups go first and the user id last: after setuid the process no longer has the right
        // to change its groups. Exit code 2 tells a failed switch from a failed check.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        bool held = false;
        // An exception must not unwind into the copied test runner, which would then carry on with
        // the tests in the child.
        try {
            held = check();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(held ? 0 : 1);
    }
    // waitpid both collects the child and ensures it has finished before the caller changes
    // permissions back.
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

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
    // Dated later than the other dated files, so it would stand out near the top if the listing
    // went into sub-folders.
    write(dir + "/Quillary/가족", "가족_2024-02-01_000000.txt", messageOnly);

    const QList<SavedTranscript> list = SavedTranscript::list(dir);
    // "메모.TXT" has no name date: its creation time, which is now, puts it first.
    EXPECT_EQ(fileNames(list), (QStringList{"메모.TXT", "가족_2024-01-06_090000.txt",
                                            "가족_2024-01-05_153000_2.txt", "가족_2024-01-05_153000.txt",
                                            "A B_2024-01-04_100000.txt", "comma_2024-01-03_080000.txt"}));
    // Stops here on a wrong count, since the checks below index up to 5.
    ASSERT_EQ(list.size(), 6);
    const SavedTranscript& memo = list[0];
    EXPECT_EQ(memo.path, dir + "/메모.TXT");
    EXPECT_EQ(memo.title, QStringLiteral("메모"));
    EXPECT_FALSE(memo.exportStem.has_value());
    EXPECT_EQ(memo.sequence, 1);
    ASSERT_TRUE(memo.savedAt.has_value());
    EXPECT_LT(std::abs(memo.savedAt->secsTo(QDateTime::currentDateTime())), 60);

    EXPECT_EQ(list[1].title, QStringLiteral("가족"));
    EXPECT_EQ(list[1].exportStem, QStringLiteral("가족"));
    // The date and time in the name are taken as local time.
    EXPECT_EQ(list[1].savedAt, QDateTime(QDate(2024, 1, 6), QTime(9, 0)));
    EXPECT_EQ(list[2].sequence, 2);
    EXPECT_EQ(list[3].sequence, 1);
    // The two fields part here: the title line supplies "A/B", while the stem stays as in the file
    // name, which cannot hold a slash.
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
    // All five share one time, so title puts 가 before 나. Within 가 the higher sequence leads: 3, 2,
    // then two files of sequence 1, where "x_…" precedes "가_…" by file name.
    EXPECT_EQ(
        fileNames(SavedTranscript::list(dir)),
        (QStringList{"가_2024-01-05_153000_3.txt", "가_2024-01-05_153000_2.txt", "x_2024-01-05_153000.txt",
                     "가_2024-01-05_153000.txt", "나_2024-01-05_153000.txt"}));
}

TEST(SavedTranscriptTest, TitlesCompareByCodePoint) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // U+FF5E before U+1F600 by code point, although UTF-16 units order them the other way round.
    write(dir, "😀_2024-01-05_153000.txt", messageOnly);
    // U+FF5E is the single unit FF5E, but U+1F600 starts with the surrogate D83D, so a plain
    // QString comparison would put the emoji first.
    write(dir, "～_2024-01-05_153000.txt", messageOnly);
    EXPECT_EQ(fileNames(SavedTranscript::list(dir)),
              (QStringList{"～_2024-01-05_153000.txt", "😀_2024-01-05_153000.txt"}));
}

TEST(SavedTranscriptTest, FieldsOfEachKindOfName) {
    // One file and what the list should say of it. When `title` is none the file must be absent,
    // and the remaining fields are not looked at.
    struct Row {
        const char* name;
        QByteArray bytes;
        std::optional<QString> title; // none: left out
        std::optional<QString> stem;
        qint64 sequence;
        QDateTime nameDate; // invalid: the file's own date
    };
    const QDateTime at153000(QDate(2024, 1, 5), QTime(15, 30));
    // The twenty-digit suffix does not fit in qint64: the sequence falls back to 1, yet title,
    // stem and date are still taken from the name. Month 13 makes the whole name count as undated,
    // so nothing is cut from its title.
    const Row rows[] = {
        {"가족_2024-01-05_153000_3.txt", messageOnly, "가족", "가족", 3, at153000},
        {"a_b_2024-01-05_153000.txt", messageOnly, "a_b", "a_b", 1, at153000},
        {"big_2024-01-05_153000_99999999999999999999.txt", messageOnly, "big", "big", 1, at153000},
        {"친구_2024-01-05_153000.Txt", titled, "가족", "친구", 1, at153000},
        // Names that do not parse: the title from the first lines, else the whole stem; the file's date.
        {"대화 백업.txt", messageOnly, "대화 백업", std::nullopt, 1, {}},
        {"가족_2024-13-45_153000.txt", messageOnly, "가족_2024-13-45_153000", std::nullopt, 1, {}},
        {"x.tar.txt", messageOnly, "x.tar", std::nullopt, 1, {}},
        {"메모.txt", "메모 카카오톡 대화\n저장한 날짜 : 2024-01-05\n", "메모", std::nullopt, 1, {}},
        {"a.txt.bak", messageOnly, std::nullopt, std::nullopt, 1, {}},
        {"txt", messageOnly, std::nullopt, std::nullopt, 1, {}},
        {"notes_2024-01-05_153000.txt",
         QByteArray("메모\n").repeated(24) + titled,
         std::nullopt,
         std::nullopt,
         1,
         {}},
    };
    QTemporaryDir tmp;
    for (const Row& row : rows)
        write(tmp.path(), QString::fromUtf8(row.name), row.bytes);
    const QList<SavedTranscript> list = SavedTranscript::list(tmp.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Looked up by path, because the rows mix name dates with file dates and their position in
        // the list says nothing.
        const auto it = std::find_if(list.begin(), list.end(), [&](const SavedTranscript& t) {
            return t.path == tmp.path() + "/" + QString::fromUtf8(row.name);
        });
        // Fails both when an expected file is missing and when one that should be left out
        // appears.
        ASSERT_EQ(it != list.end(), row.title.has_value());
        if (it == list.end())
            continue;
        EXPECT_EQ(it->title, *row.title);
        EXPECT_EQ(it->exportStem, row.stem);
        EXPECT_EQ(it->sequence, row.sequence);
        ASSERT_TRUE(it->savedAt.has_value());
        if (row.nameDate.isValid())
            EXPECT_EQ(*it->savedAt, row.nameDate);
        else
            EXPECT_LT(std::abs(it->savedAt->secsTo(QDateTime::currentDateTime())), 60);
    }
}

TEST(SavedTranscriptTest, PrefixesAndEncodings) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // The 8192nd byte falls inside a character: still listed.
    QByteArray cut = titled + QByteArray("가").repeated(4000);
    ASSERT_GT(cut.size(), SavedTranscript::prefixBytes);
    // `titled` is 60 bytes and each 가 takes 3, so 8192 - 60 = 8132 leaves a remainder of 2: the
    // prefix ends one byte short of a whole character.
    ASSERT_NE((SavedTranscript::prefixBytes - titled.size()) % 3, 0);
    write(dir, "cut_2024-01-01_000000.txt", cut);
    // The byte order mark has to be asked for; the encoder writes none by default.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    write(dir, "wide_2024-01-02_000000.txt", utf16(QString::fromUtf8(titled) + QString(5000, QChar(u'가'))));
    // A title line beyond the first 8192 bytes is not seen.
    write(dir, "far_2024-01-03_000000.txt", QByteArray(9000, 'x') + "\n" + titled);
    const QList<SavedTranscript> list = SavedTranscript::list(dir);
    // "far" has the latest date and a well-formed name, yet is absent: a dated name alone does not
    // make a transcript.
    EXPECT_EQ(fileNames(list), (QStringList{"wide_2024-01-02_000000.txt", "cut_2024-01-01_000000.txt"}));
    for (const SavedTranscript& t : list)
        EXPECT_EQ(t.title, QStringLiteral("가족"));
}

TEST(SavedTranscriptTest, FailuresAndCancellation) {
    QTemporaryDir tmp;
    EXPECT_THROW(SavedTranscript::list(tmp.path() + "/missing"), FileSystemError);
    // Serves twice: as a path that is no folder, and as a file without ".txt" that leaves its
    // folder's list empty rather than failing.
    write(tmp.path(), "file", "x");
    EXPECT_THROW(SavedTranscript::list(tmp.path() + "/file"), FileSystemError);
    EXPECT_TRUE(SavedTranscript::list(tmp.path()).isEmpty());

    write(tmp.path(), "a_2024-01-05_153000.txt", messageOnly);
    CancelSource source;
    // Cancelled before the call, so the throw depends only on there being a ".txt" file to check.
    source.cancel();
    EXPECT_THROW(SavedTranscript::list(tmp.path(), source.token()), Cancelled);
    // Files that are no transcripts are not checked: nothing to cancel.
    QTemporaryDir other;
    write(other.path(), "a.csv", "x");
    EXPECT_NO_THROW(SavedTranscript::list(other.path(), source.token()));
}

TEST(SavedTranscriptTest, UnreadableFileIsSkippedAndUnreadableFolderThrows) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // The child runs as another user when the tests run as root: it must be able to enter the folder.
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));
    write(dir, "a_2024-01-05_153000.txt", messageOnly);
    const QString locked = write(dir, "locked_2024-01-06_153000.txt", messageOnly);
    // Write permission alone: even the owner cannot read the file.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    QDir().mkpath(dir + "/closed");
    // Written before the folder is closed, since without execute permission an ordinary user could
    // not create a file in it.
    write(dir + "/closed", "b_2024-01-05_153000.txt", messageOnly);
    ASSERT_TRUE(QFile::setPermissions(dir + "/closed", QFileDevice::WriteOwner));

    // The check returns a bool instead of using EXPECT, because a failure recorded in the child
    // would never reach the parent's results.
    EXPECT_EQ(runUnprivileged([&] {
                  const QList<SavedTranscript> list = SavedTranscript::list(dir);
                  return list.size() == 1 && list[0].path == dir + "/a_2024-01-05_153000.txt";
              }),
              0);
    EXPECT_EQ(runUnprivileged([&] {
                  try {
                      SavedTranscript::list(dir + "/closed");
                  } catch (const FileSystemError&) {
                      return true;
                  }
                  // Returning normally gives exit code 1, and an exception of another type gives
                  // 3, so only FileSystemError passes.
                  return false;
              }),
              0);
    // Opened again so that QTemporaryDir can empty and remove the folder at the end.
    QFile::setPermissions(dir + "/closed",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
