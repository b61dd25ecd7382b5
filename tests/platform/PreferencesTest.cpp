#include "platform/Preferences.h"

#include "FileSizeLimit.h"
#include "OrdinaryUser.h"
#include "StoredShapes.h"
#include "platform/FileSystemError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(PreferencesTest, DataAndStringsKeepTheirKindAcrossReopen) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        QStringList keys;
        QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { keys << key; });
        prefs.setValue(QStringLiteral("savedRoomRecords"), QByteArray("[{\"a\":1}]"));
        prefs.setValue(QStringLiteral("savedChats"), QStringLiteral("가족\n친구"));
        prefs.remove(QStringLiteral("nothing"));
        EXPECT_EQ(keys, (QStringList{QStringLiteral("savedRoomRecords"), QStringLiteral("savedChats"),
                                     QStringLiteral("nothing")}));
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.data(QStringLiteral("savedRoomRecords")), QByteArray("[{\"a\":1}]"));
    EXPECT_FALSE(prefs.string(QStringLiteral("savedRoomRecords")));
    EXPECT_EQ(prefs.string(QStringLiteral("savedChats")), QStringLiteral("가족\n친구"));
    EXPECT_FALSE(prefs.data(QStringLiteral("savedChats")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("missing")));
}

TEST(PreferencesTest, TheStandardFileIsWhereQSettingsKeepsTheApplicationsOwnSettings) {
    EXPECT_EQ(Preferences::standardFile(),
              QSettings(QStringLiteral("Quillary"), QStringLiteral("Quillary")).fileName());
    Preferences prefs;
    EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    EXPECT_EQ(prefs.fileName(), Preferences::standardFile());
}

TEST(PreferencesTest, AStoredFileThatCannotBeReadStartsWithDefaultsAndIsNeverWritten) {
    using storedShapes::Shape;
    using Stored = Preferences::Stored;
    const std::pair<Shape, Stored> cases[] = {{Shape::pipe, Stored::notAFile},
                                              {Shape::zeroDevice, Stored::notAFile},
                                              {Shape::folder, Stored::notAFile},
                                              {Shape::oversized, Stored::tooLarge}};
    for (const auto& [shape, stored] : cases) {
        SCOPED_TRACE(storedShapes::nameOf(shape));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.ini"));
        if (!storedShapes::make(shape, file, Preferences::maxFileBytes))
            continue;
        {
            Preferences prefs(file);
            EXPECT_EQ(prefs.stored(), stored);
            EXPECT_EQ(prefs.fileName(), file);
            EXPECT_TRUE(prefs.keys().isEmpty());
            // Changes hold for the run, in step between the run's objects, and reach no file.
            prefs.setValue(QStringLiteral("chatExportFolder"), QStringLiteral("/x"));
            EXPECT_FALSE(prefs.sync());
            EXPECT_EQ(prefs.string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
            EXPECT_EQ(Preferences(file).string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
            EXPECT_EQ(prefs.stored(), stored);
        }
        EXPECT_TRUE(storedShapes::intact(shape, file, Preferences::maxFileBytes));
    }
}

TEST(PreferencesTest, AFileThatCannotBeOpenedIsNotReplaced) {
    // Root opens whatever the permissions say.
    RUN_AS_ORDINARY_USER();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        prefs.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
    }
    // Writable but not readable: QSettings alone would read nothing and write its few keys over it.
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    {
        Preferences prefs(file);
        EXPECT_EQ(prefs.stored(), Preferences::Stored::unreadable);
        prefs.setValue(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Preferences prefs(file);
    EXPECT_EQ(prefs.string(QStringLiteral("chatPDFMyName")), QStringLiteral("김민수"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("appearanceMode")));
}

namespace {

// Runs `work` on a thread of its own and waits at most `seconds` for it: false when it has not ended by
// then. A write that waits for ever then fails its test instead of hanging it; the thread is left behind.
bool endsWithin(int seconds, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

// A process id that no process holds any more: a child that has ended and been waited for.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QSettings takes "<file>.lock" with QLockFile before it writes; a lock file that is no lock file (a pipe, a
// folder, a device) or one held by a live process made that wait for ever.
TEST(PreferencesTest, ALockThatWouldMakeAWriteWaitStopsStoringAndSaysSoOnce) {
    enum class Lock { absent, pipe, folder, zeroDevice, linkToAFile, stale, heldByALiveRun, pipeBesideStale };
    struct Case {
        const char* what;
        Lock lock;
        bool stores;
    };
    const Case cases[] = {
        {"no lock", Lock::absent, true},
        {"a pipe", Lock::pipe, false},
        {"a folder", Lock::folder, false},
        {"a link to the zero device", Lock::zeroDevice, false},
        {"a link to a regular file", Lock::linkToAFile, false},
        {"a lock left by a run that ended", Lock::stale, true},
        {"a lock a live run holds", Lock::heldByALiveRun, false},
        {"a stale lock whose removal lock is a pipe", Lock::pipeBesideStale, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.ini"));
        const QString lock = file + QStringLiteral(".lock");
        {
            Preferences prefs(file);
            prefs.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
        }
        const QByteArray before = bytesOf(file);
        const auto leftByAnEndedRun = [&] {
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(endedProcess()) + "\nquillary\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
            f.flush();
            // An hour old too, so that it is stale whatever host name QLockFile compares.
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                      QFileDevice::FileModificationTime));
        };
        QLockFile held(lock);
        switch (c.lock) {
        case Lock::absent:
            break;
        case Lock::pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
            break;
        case Lock::folder:
            ASSERT_TRUE(QDir().mkpath(lock));
            break;
        case Lock::zeroDevice:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), lock));
            break;
        case Lock::linkToAFile: {
            QFile target(dir.filePath(QStringLiteral("elsewhere")));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.close();
            ASSERT_TRUE(QFile::link(target.fileName(), lock));
            break;
        }
        case Lock::stale:
            leftByAnEndedRun();
            break;
        case Lock::heldByALiveRun:
            ASSERT_TRUE(held.tryLock());
            break;
        case Lock::pipeBesideStale:
            leftByAnEndedRun();
            ASSERT_EQ(::mkfifo(QFile::encodeName(lock + QStringLiteral(".rmlock")).constData(), 0600), 0);
            break;
        }

        struct Seen {
            int told = 0;
            Preferences::Stored stored = Preferences::Stored::read;
            std::optional<QString> kept, otherKept;
            bool synced = false;
        };
        auto seen = std::make_shared<Seen>();
        QElapsedTimer clock;
        clock.start();
        const bool ended = endsWithin(10, [file, seen] {
            Preferences prefs(file);
            QObject::connect(&prefs, &Preferences::storedChanged, [seen] { ++seen->told; });
            prefs.setValue(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
            prefs.setValue(QStringLiteral("chatExportFolder"), QStringLiteral("/x"));
            seen->synced = prefs.sync();
            seen->stored = prefs.stored();
            seen->kept = prefs.string(QStringLiteral("appearanceMode"));
            // What the file held stays for the run.
            seen->otherKept = prefs.string(QStringLiteral("chatPDFMyName"));
        });
        if (!ended) {
            ADD_FAILURE() << "a write waited on the lock";
            continue;
        }
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(seen->kept, QStringLiteral("dark"));
        EXPECT_EQ(seen->otherKept, QStringLiteral("김민수"));
        EXPECT_EQ(seen->synced, c.stores);
        if (c.stores) {
            EXPECT_EQ(seen->stored, Preferences::Stored::read);
            EXPECT_EQ(seen->told, 0);
            EXPECT_EQ(Preferences(file).string(QStringLiteral("appearanceMode")), QStringLiteral("dark"));
        } else {
            EXPECT_EQ(seen->stored, Preferences::Stored::writeRefused);
            EXPECT_EQ(seen->told, 1);
            EXPECT_EQ(bytesOf(file), before);
        }
        // The new copy written before the lock was asked for goes when it cannot be put in place.
        const QStringList copies =
            QDir(dir.path()).entryList({QStringLiteral("prefs.ini.*")}, QDir::AllEntries | QDir::Hidden);
        for (const QString& name : copies)
            EXPECT_TRUE(name == QStringLiteral("prefs.ini.lock") ||
                        name == QStringLiteral("prefs.ini.lock.rmlock"))
                << name.toStdString();
        if (held.isLocked())
            held.unlock();
    }
}

namespace {

// Every entry under `dir` as the file system has it, a line each: kind and inode, and for all but folders
// size, time, bytes (by their hash) or link target, so that a rewrite, a new file or one gone shows. (A
// folder's time moves with a new file made and removed in it.)
std::string entriesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString line = QStringLiteral("%1 %2 %3").arg(path).arg(st.st_mode).arg(st.st_ino);
        if (!S_ISDIR(st.st_mode))
            line +=
                QStringLiteral(" %1 %2.%3").arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode))
            line += QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha1).toHex());
        if (S_ISLNK(st.st_mode))
            line += QLatin1Char(' ') + QFile::symLinkTarget(path);
        out << line;
    }
    out.sort();
    return out.join(QLatin1Char('\n')).toStdString();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QString ownNameKey = QStringLiteral("chatPDFMyName");
const QString roomsKey = QStringLiteral("savedRoomRecords");
const QString modeKey = QStringLiteral("appearanceMode");
const QString sizeKey = QStringLiteral("productInterfaceSizePercent");
const QString lastCheckKey = QStringLiteral("updater/lastCheckTime");

// The stored form of `count` registered rooms with Hangul names, as the application stores them.
QByteArray roomRecords(int count) {
    QJsonArray rooms;
    for (int i = 0; i < count; ++i)
        rooms.append(QJsonObject{
            {QStringLiteral("id"),
             QUuid(uint(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10).toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("name"), QStringLiteral("우리 가족 주말 모임 단톡방 %1").arg(i)},
            {QStringLiteral("lastExportedAt"), 736000000.0 + i}});
    return QJsonDocument(rooms).toJson(QJsonDocument::Compact);
}

// What QSettings reads from `path`, through a link of a fresh name: QSettings would hand back what this
// process last read there if the file's size and time (to the millisecond) look unchanged.
std::unique_ptr<QSettings> freshlyRead(const QString& path) {
    static QTemporaryDir links;
    static int count = 0;
    const QString link = links.filePath(QString::number(count++));
    EXPECT_TRUE(QFile::link(QFileInfo(path).absoluteFilePath(), link));
    return std::make_unique<QSettings>(link, QSettings::IniFormat);
}

// A settings file whose writes fail during a run, and then no longer do.
struct Obstacle {
    const char* what;
    // Puts the obstacle in place under the case's folder, answering the entry the user is shown.
    std::function<QString(const QString& dir)> put;
    // Takes it away again.
    std::function<bool(const QString& dir)> takeAway;
    // The system's error code the failed write gives.
    int errorCode = 0;
    // Where the settings file stands under the case's folder.
    QString file = QStringLiteral("Quillary/Quillary.conf");
    // Whether an earlier run stored settings there; with a line QSettings does not read among them.
    bool stored = true;
    bool malformedLine = false;
    // Put in place before the run reads the settings.
    bool beforeTheRead = false;
    // The value of the first change that fails (the mode).
    QString firstChange = QStringLiteral("dark");
};

// Through a failing spell and out of it. The application's and the updater's objects on the file change it
// in turns. While the obstacle stands, every change fails, leaving the file (and everything under the
// folder) as it was, told once, with the entry in the way and the system's reason, and nothing said to be
// stored. Once it goes, the next change stores everything of the run, and that is told too.
void expectFailsUntilTheObstacleGoes(const Obstacle& c, const QString& dir) {
    SCOPED_TRACE(c.what);
    const QString file = QDir(dir).filePath(c.file);
    const QByteArray earlierRooms = roomRecords(25);
    if (c.stored) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            Preferences earlier(file);
            earlier.setValue(ownNameKey, QStringLiteral("김민수"));
            earlier.setValue(sizeKey, 110);
            earlier.setValue(roomsKey, earlierRooms);
            ASSERT_TRUE(earlier.sync());
        }
        if (c.malformedLine) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("a line without an equals sign\n");
        }
        // As large as the issue's: 25 rooms.
        EXPECT_GT(QFileInfo(file).size(), 5 * 1024);
    }
    QString blocker;
    if (c.beforeTheRead)
        blocker = c.put(dir);
    Preferences prefs(file);
    Preferences updater(file);
    ASSERT_EQ(prefs.stored(), Preferences::Stored::read);
    if (c.stored)
        ASSERT_EQ(prefs.data(roomsKey), earlierRooms);
    if (!c.beforeTheRead)
        blocker = c.put(dir);
    ASSERT_FALSE(blocker.isEmpty());
    const std::string before = entriesUnder(dir);

    int told = 0, updaterTold = 0;
    std::optional<QString> keptWhenTold;
    QObject::connect(&prefs, &Preferences::storedChanged, [&] {
        ++told;
        keptWhenTold = prefs.string(modeKey);
    });
    QObject::connect(&updater, &Preferences::storedChanged, [&] { ++updaterTold; });
    prefs.setValue(modeKey, c.firstChange);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(updaterTold, 1);
    EXPECT_EQ(keptWhenTold, c.firstChange);
    EXPECT_EQ(prefs.stored(), Preferences::Stored::writeFailed);
    EXPECT_EQ(updater.stored(), Preferences::Stored::writeFailed);
    EXPECT_EQ(prefs.refusedPath(), blocker);
    EXPECT_EQ(prefs.refusedReason(), FileSystemError::systemReason(c.errorCode));
    EXPECT_EQ(prefs.fileName(), file);

    QByteArray rooms = roomRecords(26);
    prefs.setValue(roomsKey, rooms);
    updater.setValue(lastCheckKey, QStringLiteral("2025-01-02T03:04:05.000Z"));
    prefs.remove(sizeKey);
    EXPECT_FALSE(prefs.sync());
    EXPECT_FALSE(updater.sync());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(updaterTold, 1);
    EXPECT_EQ(prefs.stored(), Preferences::Stored::writeFailed);
    EXPECT_EQ(updater.string(modeKey), c.firstChange);
    EXPECT_EQ(prefs.string(lastCheckKey), QStringLiteral("2025-01-02T03:04:05.000Z"));
    EXPECT_FALSE(updater.contains(sizeKey));
    EXPECT_EQ(entriesUnder(dir), before);

    ASSERT_TRUE(c.takeAway(dir));
    rooms = roomRecords(27);
    prefs.setValue(roomsKey, rooms);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(updaterTold, 2);
    EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    EXPECT_TRUE(prefs.refusedPath().isEmpty());
    EXPECT_TRUE(prefs.refusedReason().isEmpty());
    EXPECT_TRUE(updater.sync());

    const auto onDisk = freshlyRead(file);
    EXPECT_EQ(onDisk->value(roomsKey).toByteArray(), rooms);
    EXPECT_EQ(onDisk->value(modeKey).toString(), c.firstChange);
    EXPECT_EQ(onDisk->value(lastCheckKey).toString(), QStringLiteral("2025-01-02T03:04:05.000Z"));
    EXPECT_FALSE(onDisk->contains(sizeKey));
    if (c.stored)
        EXPECT_EQ(onDisk->value(ownNameKey).toString(), QStringLiteral("김민수"));
    // The line QSettings did not read goes, as it would go with a write of QSettings.
    EXPECT_FALSE(bytesOf(file).contains("without an equals sign"));
}

// Gives the user back every entry under `dir`, so that the folder can go.
void makeWritable(const QString& dir) {
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0700 : 0600);
    }
}

bool removeEntry(const QString& path) {
    return QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? QDir(path).removeRecursively()
                                                                   : QFile::remove(path);
}

} // namespace

// The writes that fail on any machine: the settings file is left as it was, byte for byte, and the run
// goes on storing once the obstacle goes.
TEST(PreferencesTest, AWriteThatCannotReachTheFileLeavesItAsItWasUntilTheObstacleGoes) {
    fixtures::FileSizeLimit limit;
    const auto quota = [&limit](const QString& dir) {
        return limit.lowerTo(2048) ? QDir(dir).filePath(QStringLiteral("Quillary/Quillary.conf")) : QString();
    };
    const auto quotaRaised = [&limit](const QString&) { return limit.raise(); };
    const auto fileAt = [](const QString& name) {
        return [name](const QString& dir) {
            const QString in = QDir(dir).filePath(name);
            return writeFile(in, "notes\n") ? in : QString();
        };
    };
    const auto removed = [](const QString& name) {
        return [name](const QString& dir) { return removeEntry(QDir(dir).filePath(name)); };
    };
    const Obstacle cases[] = {
        {"a file-size limit standing in for a quota", quota, quotaRaised, EFBIG},
        {"the same, with a line QSettings does not read in the file", quota, quotaRaised, EFBIG,
         QStringLiteral("Quillary/Quillary.conf"), true, true},
        {"the folder of the settings read moved away and a file put in its place",
         [](const QString& dir) {
             const QString in = QDir(dir).filePath(QStringLiteral("Quillary"));
             return QDir(dir).rename(QStringLiteral("Quillary"), QStringLiteral("moved")) &&
                            writeFile(in, "notes\n")
                        ? in
                        : QString();
         },
         [](const QString& dir) {
             return QFile::remove(QDir(dir).filePath(QStringLiteral("Quillary"))) &&
                    QDir(dir).rename(QStringLiteral("moved"), QStringLiteral("Quillary"));
         },
         ENOTDIR},
        {"a regular file where the settings folder should be", fileAt(QStringLiteral("Quillary")),
         removed(QStringLiteral("Quillary")), ENOTDIR, QStringLiteral("Quillary/Quillary.conf"), false, false,
         true},
        {"a regular file further up the path", fileAt(QStringLiteral("config")),
         removed(QStringLiteral("config")), ENOTDIR, QStringLiteral("config/Quillary/Quillary.conf"), false,
         false, true},
        {"a link to nowhere where the settings folder should be",
         [](const QString& dir) {
             const QString in = QDir(dir).filePath(QStringLiteral("Quillary"));
             return QFile::link(QDir(dir).filePath(QStringLiteral("gone")), in) ? in : QString();
         },
         removed(QStringLiteral("Quillary")), EEXIST, QStringLiteral("Quillary/Quillary.conf"), false, false,
         true},
    };
    for (const Obstacle& c : cases) {
        QTemporaryDir dir;
        expectFailsUntilTheObstacleGoes(c, dir.path());
        limit.raise();
    }
}

namespace {

// A small file system of its own at `at`, unmounted when this goes.
struct Mount {
    QByteArray at;
    bool mounted = false;
    ~Mount() {
        if (mounted)
            ::umount2(at.constData(), MNT_DETACH);
    }
};

bool mountTmpfs(Mount& m, const QString& at, const char* options) {
    m.at = QFile::encodeName(at);
    m.mounted = QDir().mkpath(at) && ::mount("tmpfs", m.at.constData(), "tmpfs", 0, options) == 0;
    return m.mounted;
}

bool mountRamfs(Mount& m, const QString& at) {
    m.at = QFile::encodeName(at);
    m.mounted = QDir().mkpath(at) && ::mount("ramfs", m.at.constData(), "ramfs", 0, nullptr) == 0;
    return m.mounted;
}

// A 16 MB ext4 image, loop-mounted; an empty string when it is, else why not.
QString mountExt4(Mount& m, const QString& image, const QString& at) {
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(16 * 1024 * 1024))
        return QStringLiteral("no image could be made");
    f.close();
    QProcess mkfs;
    mkfs.start(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (!mkfs.waitForFinished(60000) || mkfs.exitStatus() != QProcess::NormalExit || mkfs.exitCode() != 0)
        return QStringLiteral("mkfs.ext4 did not make a file system: ") + mkfs.errorString() +
               QString::fromLocal8Bit(mkfs.readAllStandardError());
    if (!QDir().mkpath(at))
        return QStringLiteral("no mount point");
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, at});
    if (!mount.waitForFinished(60000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        return QStringLiteral("no loop device could be mounted: ") + mount.errorString() +
               QString::fromLocal8Bit(mount.readAllStandardError());
    m.at = QFile::encodeName(at);
    m.mounted = true;
    return {};
}

// Fills the file system of `dir` with one file until a write of even a block fails, then gives back
// `bytesLeft` of it.
bool fill(const QString& dir, qint64 bytesLeft) {
    QFile filler(QDir(dir).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Twice over, in shrinking blocks: a file system may find room again once what it reserved is written.
    for (int round = 0; round < 2; ++round) {
        for (const qint64 block : {qint64(64 * 1024), qint64(4096), qint64(1024)}) {
            const QByteArray bytes(block, 'x');
            while (filler.write(bytes) == block) {
            }
        }
        ::fsync(filler.handle());
    }
    return bytesLeft == 0 || filler.resize(filler.size() - bytesLeft);
}

// Removes the filler, and has the file system count its room free at once (ext4 frees it at a commit).
bool emptyFiller(const QString& dir) {
    if (!QFile::remove(QDir(dir).filePath(QStringLiteral("filler"))))
        return false;
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    return true;
}

// Takes every inode of the file system of `dir` with empty files, leaving its blocks free.
bool takeEveryInode(const QString& dir) {
    const QString folder = QDir(dir).filePath(QStringLiteral("inodes"));
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0;; ++i) {
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/%1").arg(i)).constData(),
                              O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
}

} // namespace

// A file system that runs out of room: the write of the new copy fails whatever a look at the free space
// said before it, and leaves the file whole. Mounting needs root, as CI runs.
TEST(PreferencesTest, AFullDiskLeavesTheFileAsItWasUntilThereIsRoomAgain) {
    QTemporaryDir probeDir;
    {
        Mount probe;
        if (!mountTmpfs(probe, probeDir.filePath(QStringLiteral("probe")), "size=1m"))
            GTEST_SKIP() << "no file system can be mounted here: it takes root, as CI runs";
    }
    const QString settings = QStringLiteral("Quillary/Quillary.conf");
    const auto fileIn = [settings](const QString& dir) { return QDir(dir).filePath(settings); };
    struct Case {
        Obstacle obstacle;
        // The file system: a tmpfs with these options, or an ext4 image.
        const char* tmpfs;
    };
    const Case cases[] = {
        {{"no room at all", [&](const QString& dir) { return fill(dir, 0) ? fileIn(dir) : QString(); },
          emptyFiller, ENOSPC},
         "size=1m"},
        {{"room for the lock only",
          [&](const QString& dir) { return fill(dir, 4096) ? fileIn(dir) : QString(); }, emptyFiller, ENOSPC},
         "size=1m"},
        {{"room for part of the file",
          [&](const QString& dir) { return fill(dir, 24 * 4096) ? fileIn(dir) : QString(); }, emptyFiller,
          ENOSPC, settings, true, false, false, QString(256 * 1024, QLatin1Char('x'))},
         "size=1m"},
        {{"free blocks but no inode left, as when the disk fills after any look at its room",
          [&](const QString& dir) { return takeEveryInode(dir) ? fileIn(dir) : QString(); },
          [](const QString& dir) {
              return QDir(QDir(dir).filePath(QStringLiteral("inodes"))).removeRecursively();
          },
          ENOSPC},
         "size=1m,nr_inodes=64"},
        {{"an ext4 image full for root",
          [&](const QString& dir) { return fill(dir, 0) ? fileIn(dir) : QString(); }, emptyFiller, ENOSPC},
         nullptr},
    };
    QStringList unmounted;
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        Mount mount;
        if (c.tmpfs) {
            ASSERT_TRUE(mountTmpfs(mount, disk, c.tmpfs)) << c.obstacle.what;
        } else if (const QString why = mountExt4(mount, dir.filePath(QStringLiteral("ext4.img")), disk);
                   !why.isEmpty()) {
            unmounted << QStringLiteral("%1 (%2)").arg(QLatin1String(c.obstacle.what), why);
            continue;
        }
        // Below the mount's own entries (ext4's lost+found).
        const QString home = QDir(disk).filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        expectFailsUntilTheObstacleGoes(c.obstacle, home);
    }
    if (!unmounted.isEmpty())
        GTEST_SKIP() << "not run: " << unmounted.join(QStringLiteral("; ")).toStdString();
}

// A file system that reports no free space at all (ramfs, as some FUSE file systems do) takes the write:
// nothing looks at the free space before writing.
TEST(PreferencesTest, AFileSystemThatReportsNoRoomButTakesTheWriteStoresIt) {
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    Mount mount;
    if (!mountRamfs(mount, disk))
        GTEST_SKIP() << "no file system can be mounted here: it takes root, as CI runs";
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(mount.at.constData(), &fs), 0);
    ASSERT_EQ(fs.f_bavail, 0u);
    ASSERT_EQ(fs.f_bfree, 0u);

    const QString file = QDir(disk).filePath(QStringLiteral("Quillary/Quillary.conf"));
    Preferences prefs(file);
    int told = 0;
    QObject::connect(&prefs, &Preferences::storedChanged, [&] { ++told; });
    prefs.setValue(roomsKey, roomRecords(25));
    prefs.setValue(modeKey, QStringLiteral("dark"));
    EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(prefs.sync());
    const auto onDisk = freshlyRead(file);
    EXPECT_EQ(onDisk->value(roomsKey).toByteArray(), roomRecords(25));
    EXPECT_EQ(onDisk->value(modeKey).toString(), QStringLiteral("dark"));
}

// Permissions refuse no write of root's: these cases run as an ordinary user.
TEST(PreferencesTest, AFolderOrFileTheUserCannotWriteFailsUntilItCanAndSaysSoOnce) {
    RUN_AS_ORDINARY_USER();
    const auto mode = [](const QString& relative, mode_t to) {
        return [relative, to](const QString& dir) {
            const QString path = QDir(dir).filePath(relative);
            return ::chmod(QFile::encodeName(path).constData(), to) == 0;
        };
    };
    const auto readOnly = [&](const QString& relative, mode_t to) {
        return [relative, to, set = mode(relative, to)](const QString& dir) {
            return set(dir) ? QDir(dir).filePath(relative) : QString();
        };
    };
    const Obstacle cases[] = {
        {"a settings folder the user cannot write", readOnly(QStringLiteral("Quillary"), 0500),
         mode(QStringLiteral("Quillary"), 0700), EACCES},
        {"a settings file the user cannot write", readOnly(QStringLiteral("Quillary/Quillary.conf"), 0400),
         mode(QStringLiteral("Quillary/Quillary.conf"), 0600), EACCES},
        {"a configuration folder the user cannot write, the settings folder not made yet",
         [&](const QString& dir) {
             return QDir().mkpath(QDir(dir).filePath(QStringLiteral("config")))
                        ? readOnly(QStringLiteral("config"), 0500)(dir)
                        : QString();
         },
         mode(QStringLiteral("config"), 0700), EACCES, QStringLiteral("config/Quillary/Quillary.conf"),
         false},
        {"a settings folder the user cannot enter", readOnly(QStringLiteral("Quillary"), 0600),
         mode(QStringLiteral("Quillary"), 0700), EACCES},
    };
    for (const Obstacle& c : cases) {
        QTemporaryDir dir;
        expectFailsUntilTheObstacleGoes(c, dir.path());
        makeWritable(dir.path());
    }
}

// The application's preferences and the updater's are two objects on one file: each change writes what both
// hold, so that neither drops or undoes the other's keys, a failed write in between included; and a later
// spell of failures is told again.
TEST(PreferencesTest, TwoObjectsOnOneFileKeepEachOthersKeysThroughAFailedWrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Quillary/Quillary.conf"));
    fixtures::FileSizeLimit limit;
    std::vector<Preferences::Stored> seen;
    {
        Preferences app(file);
        Preferences updater(file);
        QObject::connect(&app, &Preferences::storedChanged, [&] { seen.push_back(app.stored()); });
        app.setValue(ownNameKey, QStringLiteral("김민수"));
        updater.setValue(QStringLiteral("updater/automaticChecks"), true);
        app.setValue(roomsKey, roomRecords(25));
        ASSERT_TRUE(limit.lowerTo(2048));
        updater.setValue(lastCheckKey, QStringLiteral("2025-01-02T03:04:05.000Z"));
        app.setValue(modeKey, QStringLiteral("dark"));
        EXPECT_EQ(updater.value(modeKey), QStringLiteral("dark"));
        EXPECT_EQ(app.value(lastCheckKey), QStringLiteral("2025-01-02T03:04:05.000Z"));
        ASSERT_TRUE(limit.raise());
        updater.setValue(QStringLiteral("updater/automaticallyUpdate"), false);
        app.setValue(sizeKey, 110);
        // A second spell.
        ASSERT_TRUE(limit.lowerTo(2048));
        updater.remove(QStringLiteral("updater/automaticChecks"));
        ASSERT_TRUE(limit.raise());
        EXPECT_TRUE(app.sync());
    }
    using Stored = Preferences::Stored;
    EXPECT_EQ(seen, (std::vector{Stored::writeFailed, Stored::read, Stored::writeFailed, Stored::read}));
    const auto onDisk = freshlyRead(file);
    EXPECT_EQ(onDisk->allKeys(),
              (QStringList{QStringLiteral("appearanceMode"), QStringLiteral("chatPDFMyName"),
                           QStringLiteral("productInterfaceSizePercent"), QStringLiteral("savedRoomRecords"),
                           QStringLiteral("updater/automaticallyUpdate"),
                           QStringLiteral("updater/lastCheckTime")}));
    EXPECT_EQ(onDisk->value(roomsKey).toByteArray(), roomRecords(25));
    EXPECT_EQ(onDisk->value(lastCheckKey).toString(), QStringLiteral("2025-01-02T03:04:05.000Z"));

    // A new object reads what is on disk.
    Preferences next(file);
    EXPECT_EQ(next.keys(), onDisk->allKeys());
    EXPECT_EQ(next.string(modeKey), QStringLiteral("dark"));
}

// A settings file that is a link is written where the link leads, as QSaveFile writes it: the link stays,
// and the file it leads to keeps its permissions. A file written anew is the user's to read and write.
TEST(PreferencesTest, ALinkedSettingsFileIsWrittenWhereItLeadsWithItsPermissions) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("dotfiles/Quillary.conf"));
    const QString file = dir.filePath(QStringLiteral("config/Quillary/Quillary.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(writeFile(target, "[General]\nchatPDFMyName=\\xae40\\xbbfc\\xc218\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("../../dotfiles/Quillary.conf"), file));
    {
        Preferences prefs(file);
        EXPECT_EQ(prefs.string(ownNameKey), QStringLiteral("김민수"));
        prefs.setValue(modeKey, QStringLiteral("dark"));
        EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    }
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(
        bytesOf(target),
        QByteArray("[General]\nappearanceMode=dark\nchatPDFMyName=\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98\n"));
    // Nothing but the file and the link.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Quillary.conf")});

    const QString fresh = dir.filePath(QStringLiteral("fresh/Quillary.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fresh).absolutePath()));
    const mode_t old = ::umask(0277);
    Preferences(fresh).setValue(modeKey, QStringLiteral("light"));
    ::umask(old);
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
