#include "platform/Fsx.h"
#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(FsxTest, ResolveExistingFollowsLinksOfTheExistingPrefix) {
    QTemporaryDir tmp;
    const QString real = tmp.path() + "/real";
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, tmp.path() + "/via"));
    const QString base = QDir(tmp.path()).canonicalPath();
    EXPECT_EQ(fsx::resolveExisting(tmp.path() + "/via/not/yet"), base + "/real/not/yet");
    EXPECT_EQ(fsx::resolveExisting(tmp.path() + "/via"), base + "/real");
}

TEST(FsxTest, SymlinkBelowRootIncludingDanglingOnes) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + "/a/b");
    ASSERT_TRUE(QFile::link(root + "/a", root + "/link"));
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/dangling"));
    EXPECT_FALSE(fsx::hasSymlinkBelow(root, root + "/a/b/c"));
    EXPECT_FALSE(fsx::hasSymlinkBelow(root, root));
    EXPECT_TRUE(fsx::hasSymlinkBelow(root, root + "/link/b"));
    EXPECT_TRUE(fsx::hasSymlinkBelow(root, root + "/dangling/x"));
    EXPECT_TRUE(fsx::hasSymlinkBelow(root + "/a", root + "/other"));
    // The root itself may be a link; only what lies below it counts.
    EXPECT_FALSE(fsx::hasSymlinkBelow(root + "/link", root + "/link/b"));
    EXPECT_TRUE(fsx::hasSymlinkBelow("/", root + "/link/b"));
}

TEST(FsxTest, OccupiedRegularAndFolderTests) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/f.txt";
    writeFile(file);
    QDir().mkpath(tmp.path() + "/dir");
    ASSERT_TRUE(QFile::link(file, tmp.path() + "/link.txt"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/gone", tmp.path() + "/dangling.txt"));

    EXPECT_TRUE(fsx::isOccupied(file));
    EXPECT_TRUE(fsx::isOccupied(tmp.path() + "/dir"));
    EXPECT_TRUE(fsx::isOccupied(tmp.path() + "/dangling.txt"));
    EXPECT_FALSE(fsx::isOccupied(tmp.path() + "/free.txt"));

    EXPECT_TRUE(fsx::isRegularFile(file));
    EXPECT_FALSE(fsx::isRegularFile(tmp.path() + "/link.txt"));
    EXPECT_FALSE(fsx::isRegularFile(tmp.path() + "/dir"));
    EXPECT_TRUE(fsx::isRealDirectory(tmp.path() + "/dir"));
}

TEST(FsxTest, FreeCopyNames) {
    EXPECT_EQ(fsx::numberedCopyName("photo.jpg", 2), "photo 2.jpg");
    EXPECT_EQ(fsx::numberedCopyName("archive.tar.gz", 3), "archive.tar 3.gz");
    EXPECT_EQ(fsx::numberedCopyName("README", 2), "README 2");
    EXPECT_EQ(fsx::numberedCopyName("1.2 MB", 2), "1 2.2 MB");
    // No extension: nothing after the last dot, or the only dot leads the name.
    EXPECT_EQ(fsx::numberedCopyName("notes.", 2), "notes. 2");
    EXPECT_EQ(fsx::numberedCopyName(".profile", 2), ".profile 2");
    EXPECT_EQ(fsx::numberedCopyName(".config.json", 2), ".config 2.json");

    QTemporaryDir tmp;
    EXPECT_EQ(fsx::freeCopyPath(tmp.path(), "a.png"), tmp.path() + "/a.png");
    writeFile(tmp.path() + "/a.png");
    ASSERT_TRUE(QFile::link(tmp.path() + "/nowhere", tmp.path() + "/a 2.png"));
    EXPECT_EQ(fsx::freeCopyPath(tmp.path(), "a.png"), tmp.path() + "/a 3.png");
}

TEST(FsxTest, MoveNeverReplaces) {
    QTemporaryDir tmp;
    const QString from = tmp.path() + "/from.txt";
    const QString to = tmp.path() + "/to.txt";
    writeFile(from, "new");
    writeFile(to, "old");
    try {
        fsx::moveNoReplace(from, to);
        FAIL() << "replaced an existing file";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.errorCode(), EEXIST);
    }
    QFile kept(to);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    EXPECT_TRUE(QFile::exists(from));

    fsx::moveNoReplace(from, tmp.path() + "/moved.txt");
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/moved.txt"));
    EXPECT_THROW(fsx::moveNoReplace(tmp.path() + "/absent", tmp.path() + "/x"), FileSystemError);
}

TEST(FsxTest, VisibleNamesLeaveOutHiddenEntries) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/a.txt");
    writeFile(tmp.path() + "/.hidden.txt");
    QDir().mkpath(tmp.path() + "/sub");
    ASSERT_TRUE(QFile::link(tmp.path() + "/gone", tmp.path() + "/dangling"));

    QStringList names = fsx::visibleNames(tmp.path());
    names.sort();
    EXPECT_EQ(names, QStringList({"a.txt", "dangling", "sub"}));
    try {
        fsx::visibleNames(tmp.path() + "/absent");
        FAIL() << "listed a missing folder";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.errorCode(), ENOENT);
    }
}

TEST(FsxTest, PhotoFilesByExtension) {
    for (const char* name : {"a.JPG", "b.heic", "c.webp", "d.dng", "e.png", "f.gif"})
        EXPECT_TRUE(fsx::isPhotoFileName(name)) << name;
    for (const char* name : {"a.svg", "b.svgz", "c.ai", "d", "e.pdf", "f.mp4", "g.txt"})
        EXPECT_FALSE(fsx::isPhotoFileName(name)) << name;
}
