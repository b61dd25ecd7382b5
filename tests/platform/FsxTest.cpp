/*
 * Exercises the file helpers against real files in temporary folders: resolving links, finding
 * free names, moving without replacing, listing, and bounded reading. The naming tests build on
 * one another, since a free name is found by numbering a name and probing whether it is occupied,
 * and the probe works only while the numbered name fits the file system's limit. Failures are
 * expected as FileSystemError with a particular errno, except in the small-file reader, which
 * reports a state instead. The move across file systems needs root, because it mounts its own
 * tmpfs; the remaining tests run as an ordinary user.
 */
#include "platform/Fsx.h"
#include "platform/FileSystemError.h"

#include "PageCache.h"
#include "StoredShapes.h"
#include "Tmpfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// ASSERT_TRUE returns from this helper only, so after a failed open the calling test goes on,
// already marked as failed. An existing file is truncated, and the data is flushed when f is
// destroyed.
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
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its canonical form; comparing with tmp.path() would fail on such a machine.
    const QString base = QDir(tmp.path()).canonicalPath();
    // Only "via" exists, so it is resolved to "real" and the missing "not/yet" is appended
    // unchanged.
    EXPECT_EQ(fsx::resolveExisting(tmp.path() + "/via/not/yet"), base + "/real/not/yet");
    EXPECT_EQ(fsx::resolveExisting(tmp.path() + "/via"), base + "/real");
}

TEST(FsxTest, SymlinkBelowRootIncludingDanglingOnes) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + "/a/b");
    ASSERT_TRUE(QFile::link(root + "/a", root + "/link"));
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/dangling"));
    // The last component does not exist, and a missing name is no link, so the answer stays false.
    EXPECT_FALSE(fsx::hasSymlinkBelow(root, root + "/a/b/c"));
    EXPECT_FALSE(fsx::hasSymlinkBelow(root, root));
    EXPECT_TRUE(fsx::hasSymlinkBelow(root, root + "/link/b"));
    EXPECT_TRUE(fsx::hasSymlinkBelow(root, root + "/dangling/x"));
    // There is no link in this path, but it does not lie below the given root. Such a path counts
    // as true, so a caller that refuses on true also refuses paths outside its root.
    EXPECT_TRUE(fsx::hasSymlinkBelow(root + "/a", root + "/other"));
    // The root itself may be a link; only what lies below it counts.
    EXPECT_FALSE(fsx::hasSymlinkBelow(root + "/link", root + "/link/b"));
    // The root "/" already ends in a slash, unlike the others, so a prefix test that appends one
    // must treat it apart. The same path as above now has its link below the root and counts.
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
    // A dangling link still takes its name: the question is whether a directory entry exists, not
    // whether its target does.
    EXPECT_TRUE(fsx::isOccupied(tmp.path() + "/dangling.txt"));
    EXPECT_FALSE(fsx::isOccupied(tmp.path() + "/free.txt"));

    EXPECT_TRUE(fsx::isRegularFile(file));
    // The link names a regular file, yet the entry itself is a link, so the test must look at the
    // entry without following it.
    EXPECT_FALSE(fsx::isRegularFile(tmp.path() + "/link.txt"));
    EXPECT_FALSE(fsx::isRegularFile(tmp.path() + "/dir"));
    EXPECT_TRUE(fsx::isRealDirectory(tmp.path() + "/dir"));
}

TEST(FsxTest, FreeCopyNames) {
    // The number goes before the last dot, so only the final extension stays behind it:
    // "archive.tar.gz" splits into "archive.tar" and ".gz". The split does not ask whether the
    // rest looks like an extension, which is why "1.2 MB" becomes "1 2.2 MB".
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
    // "a.png" is taken by the file and "a 2.png" by a dangling link, so the search, whose copy
    // numbers start at 2, ends at 3.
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
    // A refused move must leave both sides as they were: the old content at the target and the
    // source still under its own name.
    EXPECT_TRUE(QFile::exists(from));

    fsx::moveNoReplace(from, tmp.path() + "/moved.txt");
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/moved.txt"));
    EXPECT_THROW(fsx::moveNoReplace(tmp.path() + "/absent", tmp.path() + "/x"), FileSystemError);
}

// A move to another file system copies the file, has the copy and its name on disk, and only then removes the
// original: after a power cut there is always one whole file. Whatever fails before the original goes keeps
// it and leaves no copy. The original lies on a small file system of the test's own (a tmpfs); the other file
// system is the disk's, where written data waits in memory until it is synced.
TEST(FsxTest, AMoveAcrossFileSystemsKeepsTheFileWhateverFails) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system takes root (CI runs as root)";
    enum class Target { sameFileSystem, disk, diskNameTaken, fullFileSystem };
    struct Case {
        const char* what;
        Target target;
        bool originReadOnly;
        int error; // 0: moved
    };
    // The rows differ in where the move stops. With the name taken or no room, no complete copy
    // comes into being under the target name; with the read-only original, the copy can be written
    // but the original cannot be unlinked, so the copy has to be taken away again to leave a
    // single file.
    const Case cases[] = {
        {"one file system: renamed", Target::sameFileSystem, false, 0},
        {"another file system: copied and synced, then the original removed", Target::disk, false, 0},
        {"another file system, the name taken", Target::diskNameTaken, false, EEXIST},
        {"another file system without room for the copy", Target::fullFileSystem, false, ENOSPC},
        {"an original that cannot be removed", Target::disk, true, EROFS},
    };
    // At 262144 bytes the content is four times the size of the 64k file system, so the copy is
    // bound to run out of room there. The byte pattern repeats every 251 bytes, which does not
    // divide a page, so blocks lost or put in the wrong place show up in the comparison.
    QByteArray content(256 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        // Locals are destroyed in reverse order, so this and the optional second tmpfs go before
        // the temporary folder that holds their mount points is deleted.
        const fixtures::Tmpfs origin(tmp.filePath("origin"));
        ASSERT_TRUE(origin.mounted()) << "a tmpfs cannot be mounted here";
        const QString from = origin.path() + "/photo.jpg";
        writeFile(from, content);
        // The inode number is taken before the move, as the original may be gone afterwards.
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &before), 0);

        std::optional<fixtures::Tmpfs> full;
        QString folder = tmp.filePath("disk");
        if (c.target == Target::sameFileSystem) {
            folder = origin.path() + "/moved";
        } else if (c.target == Target::fullFileSystem) {
            full.emplace(tmp.filePath("full"), "size=64k");
            ASSERT_TRUE(full->mounted());
            folder = full->path();
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString to = folder + "/photo.jpg";
        if (c.target == Target::diskNameTaken)
            writeFile(to, "the user's own");
        // This has to follow writeFile, since the original could not be created on a read-only
        // file system.
        if (c.originReadOnly) {
            ASSERT_TRUE(origin.makeReadOnly());
        }

        // Zero stands for no exception, so a single comparison with c.error covers both the moves
        // that succeed and those that must fail.
        int error = 0;
        try {
            fsx::moveNoReplace(from, to);
        } catch (const FileSystemError& e) {
            error = e.errorCode();
        }
        EXPECT_EQ(error, c.error);
        QFile moved(to);
        if (c.error == 0) {
            EXPECT_FALSE(QFile::exists(from));
            ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
            EXPECT_EQ(moved.readAll(), content);
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(to).constData(), &after), 0);
            // A rename keeps the inode and a copy gets a new one, so this tells whether the file
            // was really renamed within one file system rather than copied.
            EXPECT_EQ(after.st_ino == before.st_ino, c.target == Target::sameFileSystem);
            // Asked only for the disk: a renamed file on a tmpfs has no storage behind it to be
            // synced to.
            if (c.target == Target::disk) {
                EXPECT_EQ(fixtures::hasUnwrittenPages(to), false) << "the copy was not synced";
            }
            continue;
        }
        QFile kept(from);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        if (c.target == Target::diskNameTaken) {
            ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
            EXPECT_EQ(moved.readAll(), "the user's own");
        } else {
            // Hidden entries are listed too, so a partial copy left under a temporary dot name
            // would also be caught.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
        }
    }
}

TEST(FsxTest, VisibleNamesLeaveOutHiddenEntries) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/a.txt");
    writeFile(tmp.path() + "/.hidden.txt");
    QDir().mkpath(tmp.path() + "/sub");
    ASSERT_TRUE(QFile::link(tmp.path() + "/gone", tmp.path() + "/dangling"));

    QStringList names = fsx::visibleNames(tmp.path());
    // A directory is read in no particular order, so the names are sorted before they are
    // compared.
    names.sort();
    EXPECT_EQ(names, QStringList({"a.txt", "dangling", "sub"}));
    try {
        // A missing folder is an error and not an empty list; otherwise a caller could not tell it
        // from a folder with nothing visible in it.
        fsx::visibleNames(tmp.path() + "/absent");
        FAIL() << "listed a missing folder";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.errorCode(), ENOENT);
    }
}

TEST(FsxTest, PhotoFilesByExtension) {
    // The upper-case "a.JPG" shows that the extension is matched whatever its case.
    for (const char* name : {"a.JPG", "b.heic", "c.webp", "d.dng", "e.png", "f.gif"})
        EXPECT_TRUE(fsx::isPhotoFileName(name)) << name;
    // Vector images, documents and videos do not count as photos, and neither does a name without
    // an extension.
    for (const char* name : {"a.svg", "b.svgz", "c.ai", "d", "e.pdf", "f.mp4", "g.txt"})
        EXPECT_FALSE(fsx::isPhotoFileName(name)) << name;
}

namespace {
// The file system's limit counts encoded bytes, while QString counts UTF-16 units: one Hangul
// syllable is one unit but three bytes.
qsizetype utf8Bytes(const QString& s) {
    return QFile::encodeName(s).size();
}
} // namespace

// Copy numbers must never push a name past the file system's limit: the probe would fail for ever.
TEST(FsxTest, NumberedNamesAreShortenedOnACharacterBoundary) {
    const QString hangul = QString(84, QChar(u'가')); // 252 bytes
    struct Case {
        QString name;
        qint64 n;
        QString expected;
    };
    // Each expected name follows from a limit of 255 bytes. In the first row ".txt" and " 2" take
    // 6, leaving 249, which is exactly 83 syllables of 3 bytes. In the second, ".pdf" and " 12"
    // take 7, leaving 248. In the fourth, the extension alone is 254 bytes, so the whole name is
    // cut to 253 before " 2" is added.
    const Case cases[] = {
        {hangul + QStringLiteral(".txt"), 2, QString(83, QChar(u'가')) + QStringLiteral(" 2.txt")},
        {QString(251, QLatin1Char('a')) + QStringLiteral(".pdf"), 12,
         QString(248, QLatin1Char('a')) + QStringLiteral(" 12.pdf")},
        {QString(255, QLatin1Char('b')), 3, QString(253, QLatin1Char('b')) + QStringLiteral(" 3")},
        // An extension that leaves no room is cut like the rest of the name.
        {QStringLiteral("a.") + QString(253, QLatin1Char('x')), 2,
         QStringLiteral("a.") + QString(251, QLatin1Char('x')) + QStringLiteral(" 2")},
        // An emoji with a skin tone is one character: it goes whole or not at all.
        {QString(249, QLatin1Char('c')) + QStringLiteral("👍🏽.txt"), 2,
         QString(249, QLatin1Char('c')) + QStringLiteral(" 2.txt")},
        {QStringLiteral("short.txt"), qint64(1) << 40, QStringLiteral("short 1099511627776.txt")},
    };
    for (const Case& c : cases) {
        const QString made = fsx::numberedCopyName(c.name, c.n);
        EXPECT_EQ(made, c.expected) << made.toStdString();
        EXPECT_LE(utf8Bytes(made), fsx::defaultNameMax);
    }
    // Without a number only the extension is set aside: 255 - 4 leaves 251 of the 300 letters.
    EXPECT_EQ(fsx::fittedName(QString(300, QLatin1Char('d')) + QStringLiteral(".jpg")),
              QString(251, QLatin1Char('d')) + QStringLiteral(".jpg"));
}

TEST(FsxTest, OnlyAMissingEntryIsFreeAndFreeNameSearchesEnd) {
    QTemporaryDir tmp;
    // A component longer than the file system allows and a path longer than the system allows are errors,
    // not taken names.
    for (const QString& path :
         {tmp.path() + QLatin1Char('/') + QString(300, QLatin1Char('n')),
          tmp.path() + QString(4085, QLatin1Char('/')).replace(QStringLiteral("//"), QStringLiteral("/a"))}) {
        // The first path breaks the limit on one component. The second has one-letter components
        // and breaks the limit on the whole path instead: 4085 characters on top of the temporary
        // folder's own path.
        try {
            fsx::isOccupied(path);
            ADD_FAILURE() << "no error";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.errorCode(), ENAMETOOLONG);
            EXPECT_EQ(e.reason(), QStringLiteral("File name too long"));
        }
    }
    // A 255-byte name taken: the next free name is shortened, so the search ends.
    const QString name = QString(251, QLatin1Char('z')) + QStringLiteral(".txt");
    writeFile(tmp.path() + QLatin1Char('/') + name);
    const fsx::DirHandle dir = fsx::DirHandle::open(tmp.path());
    // Simply adding " 2" would give 257 bytes and a probe that fails. Cutting the stem to 255 - 4
    // - 2 = 249 gives a name that can be probed, and the search by handle and the one by path must
    // agree on it.
    EXPECT_EQ(fsx::freeCopyName(dir, name).name, QString(249, QLatin1Char('z')) + QStringLiteral(" 2.txt"));
    EXPECT_EQ(fsx::freeCopyPath(tmp.path(), name),
              tmp.path() + QLatin1Char('/') + QString(249, QLatin1Char('z')) + QStringLiteral(" 2.txt"));
}

TEST(FsxTest, OpenedFoldersKeepWorkingWhenTheirNameIsSwappedForALink) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/room");
    QDir().mkpath(tmp.path() + "/outside");
    const fsx::DirHandle room = fsx::DirHandle::open(tmp.path() + "/room");
    ASSERT_TRUE(QDir(tmp.path()).rename("room", "moved"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/outside", tmp.path() + "/room"));
    // The handle refers to the opened folder and not to its name, so these land in "moved".
    // Looking the path up again would follow the new link and write into "outside".
    room.writeNew("a.txt", "a");
    room.makeChild("sub");
    EXPECT_TRUE(QFile::exists(tmp.path() + "/moved/a.txt"));
    EXPECT_TRUE(QDir(tmp.path() + "/outside").isEmpty());
    // Children are never opened through a link.
    const fsx::DirHandle parent = fsx::DirHandle::open(tmp.path());
    try {
        parent.child("room");
        ADD_FAILURE() << "opened a link";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.errorCode(), ELOOP);
    }
    // The kind is that of the entry itself, so the link is reported as a link although it leads to
    // a folder.
    EXPECT_EQ(parent.kind("room"), fsx::DirHandle::Kind::link);
    EXPECT_EQ(parent.kind("none"), fsx::DirHandle::Kind::none);
}

TEST(FsxTest, SmallFilesAreReadOnlyFromRegularFilesWithinTheBound) {
    using State = fsx::SmallFile::State;
    using storedShapes::Shape;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    constexpr qint64 bound = 1000;
    writeFile(dir + "/small", "가족");
    // The bound is inclusive: a file of exactly 1000 bytes is still read whole, and only a longer
    // one is too large.
    writeFile(dir + "/exact", QByteArray(bound, 'x'));
    writeFile(dir + "/empty", "");
    ASSERT_TRUE(QFile::link(dir + "/small", dir + "/link"));
    ASSERT_TRUE(QFile::link(dir + "/missing", dir + "/dangling"));
    struct Case {
        QString path;
        State state;
        QByteArray bytes;
    } cases[] = {
        {dir + "/small", State::read, QByteArray("가족")},
        {dir + "/exact", State::read, QByteArray(bound, 'x')},
        {dir + "/empty", State::read, QByteArray()},
        {dir + "/link", State::read, QByteArray("가족")}, // a link counts as what it names
        {dir + "/missing", State::missing, {}},
        {dir + "/dangling", State::missing, {}},
        {dir + "/small/below", State::missing, {}}, // a file where a folder should be
    };
    // The bytes are compared as well as the state, since an empty file and a missing one both give
    // no bytes and differ only in their state.
    for (const Case& c : cases) {
        const fsx::SmallFile f = fsx::readSmallFile(c.path, bound);
        EXPECT_EQ(f.state, c.state) << c.path.toStdString();
        EXPECT_EQ(f.bytes, c.bytes) << c.path.toStdString();
    }
    // Nothing that can stall a read or fill memory is opened: each is refused at once.
    const std::pair<Shape, State> refused[] = {{Shape::pipe, State::notAFile},
                                               {Shape::zeroDevice, State::notAFile},
                                               {Shape::folder, State::notAFile},
                                               {Shape::oversized, State::tooLarge}};
    for (const auto& [shape, state] : refused) {
        const QString path = dir + "/" + storedShapes::nameOf(shape);
        // A shape that cannot be made on this machine is passed over, as a device node may need
        // rights the test does not have.
        if (!storedShapes::make(shape, path, bound))
            continue;
        // Opening a pipe without a writer would block, and the zero device never reaches an end,
        // so the type has to be known before any read is tried.
        const fsx::SmallFile f = fsx::readSmallFile(path, bound);
        EXPECT_EQ(f.state, state) << storedShapes::nameOf(shape);
        EXPECT_TRUE(f.bytes.isEmpty());
    }
    // This comes last because it takes away the read permission that the earlier rows rely on,
    // both for the file and for the link to it.
    QFile::setPermissions(dir + "/small", QFileDevice::WriteOwner);
    if (::geteuid() != 0) { // root reads whatever the permissions say
        // A file that is there but may not be read is kept apart from a missing one, so a caller
        // does not mistake it for a file never written.
        EXPECT_EQ(fsx::readSmallFile(dir + "/small", bound).state, State::unreadable);
    }
}
