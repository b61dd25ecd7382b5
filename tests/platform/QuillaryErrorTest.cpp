#include "platform/FileSystemError.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

// A person reads, in Korean, which of their files could not be read or saved, by its name and its
// folder's, and the system's own reason whatever the error code (Qt's summaries, "Unknown error" or
// "Failure to write block", said nothing). `what()` keeps the operation and the whole path.
TEST(QuillaryErrorTest, FileSystemErrorsNameTheFileAndGiveTheSystemsReason) {
    struct Case {
        const char* operation;
        const char* path;
        int code;
        const char* told;
        const char* account;
    };
    const Case cases[] = {
        {"write", "/r/mid.pdf", ENOSPC,
         "“r” 폴더의 “mid.pdf” 파일을 저장할 수 없어요. (No space left on device)",
         "No space left on device: /r/mid.pdf (write)"},
        {"copy", "/e/Quillary/가족/a.txt", EDQUOT,
         "“가족” 폴더의 “a.txt” 파일을 저장할 수 없어요. (Disk quota exceeded)",
         "Disk quota exceeded: /e/Quillary/가족/a.txt (copy)"},
        // No code at all is still a failure.
        {"write", "/r/mid.pdf", 0, "“r” 폴더의 “mid.pdf” 파일을 저장할 수 없어요. (Input/output error)",
         "Input/output error: /r/mid.pdf (write)"},
        {"read", "/home/u/대화.txt", EACCES,
         "“u” 폴더의 “대화.txt” 파일을 읽을 수 없어요. (Permission denied)",
         "Permission denied: /home/u/대화.txt (read)"},
        {"open folder", "/e/Quillary", EACCES,
         "“e” 폴더의 “Quillary” 폴더를 열 수 없어요. (Permission denied)",
         "Permission denied: /e/Quillary (open folder)"},
        {"create folder", "/e/Quillary/가족/", EROFS,
         "“Quillary” 폴더의 “가족” 폴더를 만들 수 없어요. (Read-only file system)",
         "Read-only file system: /e/Quillary/가족/ (create folder)"},
        {"move", "/d/b.jpg", EXDEV, "“d” 폴더의 “b.jpg” 항목을 옮길 수 없어요. (Invalid cross-device link)",
         "Invalid cross-device link: /d/b.jpg (move)"},
        {"remove", "/d/b.jpg", EBUSY, "“d” 폴더의 “b.jpg” 항목을 지울 수 없어요. (Device or resource busy)",
         "Device or resource busy: /d/b.jpg (remove)"},
        // At the top of the tree there is no folder to name.
        {"look up", "/a", ENAMETOOLONG, "“a”에 접근할 수 없어요. (File name too long)",
         "File name too long: /a (look up)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const FileSystemError error =
            FileSystemError::fromErrno(QString::fromLatin1(c.operation), QString::fromUtf8(c.path), c.code);
        EXPECT_EQ(error.localizedDescription().toStdString(), c.told);
        EXPECT_STREQ(error.what(), c.account);
        EXPECT_NE(error.errorCode(), 0);
    }
}

// Told about the file the person will look for, the error keeps what happened where, for whoever reads it.
TEST(QuillaryErrorTest, AnErrorToldAboutAnotherFileKeepsItsOperationPathAndCode) {
    const FileSystemError error =
        FileSystemError::fromErrno(QStringLiteral("write"), QStringLiteral("/proc/self/fd/21/chat.pdf"),
                                   EFBIG)
            .about(QStringLiteral("/e/Quillary/가족/가족.pdf"), FileSystemError::Attempt::save);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("“가족” 폴더의 “가족.pdf” 파일을 저장할 수 없어요. (File too large)"));
    EXPECT_EQ(error.operation(), QStringLiteral("write"));
    EXPECT_EQ(error.path(), QStringLiteral("/proc/self/fd/21/chat.pdf"));
    EXPECT_EQ(error.errorCode(), EFBIG);
    EXPECT_STREQ(error.what(), "File too large: /proc/self/fd/21/chat.pdf (write)");
}

TEST(QuillaryErrorTest, OneCatchShowsAnyOfThemAndTheyCrossAFutureIntact) {
    std::unique_ptr<QException> copy(
        FileSystemError::fromErrno(QStringLiteral("copy"), QStringLiteral("/a/b"), ENOSPC)
            .about(QStringLiteral("/c/d"), FileSystemError::Attempt::save)
            .clone());
    try {
        copy->raise();
        FAIL();
    } catch (const QuillaryError& error) {
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("“c” 폴더의 “d” 파일을 저장할 수 없어요. (No space left on device)"));
        EXPECT_EQ(dynamic_cast<const FileSystemError&>(error).errorCode(), ENOSPC);
        EXPECT_EQ(dynamic_cast<const FileSystemError&>(error).path(), QStringLiteral("/a/b"));
    }
}

// Under a Korean locale the reason is the C library's Korean text, where the system has it. The locale is
// built into a folder of the test's own (localedef), so the check needs no change to the system, only the
// locale's definition and the C library's Korean messages.
TEST(QuillaryErrorTest, TheReasonIsInTheUsersLanguageWhereTheSystemHasIt) {
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty() || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/ko_KR")) ||
        !QFile::exists(QStringLiteral("/usr/share/locale/ko/LC_MESSAGES/libc.mo")))
        GTEST_SKIP() << "the Korean locale's definition or the C library's Korean messages are not installed "
                        "here (packages locales and libc-l10n)";
    QTemporaryDir locales;
    QProcess build;
    build.start(localedef, {QStringLiteral("-i"), QStringLiteral("ko_KR"), QStringLiteral("-f"),
                            QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("ko_KR.UTF-8"))});
    ASSERT_TRUE(build.waitForFinished(120000));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();

    // In a child, which may change its locale as the application's start does with the user's.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const QByteArray where = QFile::encodeName(locales.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        ::setenv("LOCPATH", where.constData(), 1);
        ::setenv("LC_ALL", "ko_KR.UTF-8", 1);
        ::setenv("LANGUAGE", "", 1);
        if (!std::setlocale(LC_ALL, ""))
            ::_exit(2);
        const QByteArray told =
            FileSystemError::fromErrno(QStringLiteral("write"), QStringLiteral("/e/가족/가족.pdf"), EFBIG)
                .localizedDescription()
                .toUtf8();
        const bool written = ::write(out[1], told.constData(), std::size_t(told.size())) == told.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    QByteArray told;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        told.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    const QString text = QString::fromUtf8(told);
    EXPECT_TRUE(text.startsWith(QStringLiteral("“가족” 폴더의 “가족.pdf” 파일을 저장할 수 없어요. (")))
        << told.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("File too large"))) << told.toStdString();
    const QString reason = text.section(QLatin1Char('('), -1).chopped(1);
    EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](QChar c) {
        return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
    })) << told.toStdString();
}
