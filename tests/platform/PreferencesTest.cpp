#include "platform/Preferences.h"

#include "StoredShapes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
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
    EXPECT_EQ(prefs.settings().fileName(), Preferences::standardFile());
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
            EXPECT_TRUE(prefs.settings().allKeys().isEmpty());
            // Changes hold for the run, in step between the run's objects, and reach no file of the user's.
            // (Nothing is written at all beside a device: a write there would reach the device itself.)
            if (shape != Shape::zeroDevice) {
                prefs.setValue(QStringLiteral("chatExportFolder"), QStringLiteral("/x"));
                EXPECT_FALSE(prefs.sync());
                EXPECT_EQ(prefs.string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
                EXPECT_EQ(Preferences(file).string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
            }
        }
        EXPECT_TRUE(storedShapes::intact(shape, file, Preferences::maxFileBytes));
    }
}

TEST(PreferencesTest, AFileThatCannotBeOpenedIsNotReplaced) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens whatever the permissions say";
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
        if (held.isLocked())
            held.unlock();
    }
}

namespace {

// Every entry under `dir` as the file system has it, a line each: kind and inode, and for all but folders
// size, time, bytes (by their hash) or link target, so that a rewrite, a new file or one gone shows. (A
// folder's time moves with the lock a write takes and lets go.)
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

// A settings file whose writes fail: where it stands under the case's folder, whether an earlier run
// stored settings there, and what is done to its path (before the object reads it, or during the run),
// answering the entry that stands in the way.
struct Unwritable {
    const char* what;
    QString file;
    bool stored = false;
    std::function<QString(const QString& dir)> spoil;
    bool duringTheRun = false;
    // The change whose write fails first.
    QString firstChange = QStringLiteral("dark");
};

const QString ownName = QStringLiteral("chatPDFMyName");

// Every write that does not reach the file ends as a refused lock does: told once at the first, the run's
// values (the one that failed included) kept for the run and in step between the run's objects, and
// nothing under the folder touched.
void expectStopsStoring(const Unwritable& c, const QString& dir) {
    SCOPED_TRACE(c.what);
    const QString file = QDir(dir).filePath(c.file);
    if (c.stored) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        Preferences earlier(file);
        earlier.setValue(ownName, QStringLiteral("김민수"));
        earlier.setValue(QStringLiteral("productInterfaceSizePercent"), 110);
        ASSERT_TRUE(earlier.sync());
    }
    QString blocker;
    if (!c.duringTheRun)
        blocker = c.spoil(dir);
    Preferences prefs(file);
    ASSERT_EQ(prefs.stored(), Preferences::Stored::read);
    if (c.duringTheRun)
        blocker = c.spoil(dir);
    ASSERT_FALSE(blocker.isEmpty());
    const std::string before = entriesUnder(dir);

    int told = 0;
    std::optional<QString> keptWhenTold;
    QObject::connect(&prefs, &Preferences::storedChanged, [&] {
        ++told;
        EXPECT_EQ(prefs.stored(), Preferences::Stored::writeFailed);
        keptWhenTold = prefs.string(QStringLiteral("appearanceMode"));
    });
    prefs.setValue(QStringLiteral("appearanceMode"), c.firstChange);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(keptWhenTold, c.firstChange);
    EXPECT_EQ(prefs.stored(), Preferences::Stored::writeFailed);
    EXPECT_EQ(prefs.refusedPath(), blocker);
    EXPECT_EQ(prefs.fileName(), file);

    prefs.setValue(QStringLiteral("chatExportFolder"), QStringLiteral("/x"));
    prefs.remove(QStringLiteral("productInterfaceSizePercent"));
    EXPECT_FALSE(prefs.sync());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(prefs.string(QStringLiteral("appearanceMode")), c.firstChange);
    EXPECT_EQ(prefs.string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("productInterfaceSizePercent")));
    if (c.stored)
        EXPECT_EQ(prefs.string(ownName), QStringLiteral("김민수"));

    // Another object of the run on the same file stops at the latest at its own first write and goes on
    // from what the first one kept, its own change included; the first one sees that change too.
    Preferences other(file);
    other.setValue(QStringLiteral("chatPDFMyName"), c.firstChange);
    EXPECT_NE(other.stored(), Preferences::Stored::read);
    EXPECT_EQ(other.string(QStringLiteral("appearanceMode")), c.firstChange);
    EXPECT_EQ(other.string(QStringLiteral("chatPDFMyName")), c.firstChange);
    EXPECT_EQ(prefs.string(QStringLiteral("chatPDFMyName")), c.firstChange);

    EXPECT_EQ(entriesUnder(dir), before);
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

} // namespace

// QSettings says nothing when a write fails. It writes by a lock and a new file in the file's folder, made
// after the folders down to it: an entry up the path that is no folder fails every write, root's too.
TEST(PreferencesTest, AWriteThatDoesNotReachTheFileStopsStoringAndSaysSoOnce) {
    const QString file = QStringLiteral("Quillary/Quillary.conf");
    const Unwritable cases[] = {
        {"a regular file where the settings folder should be", file, false,
         [](const QString& dir) {
             const QString in = QDir(dir).filePath(QStringLiteral("Quillary"));
             return writeFile(in, "notes\n") ? in : QString();
         }},
        {"a regular file further up the path", QStringLiteral("config/Quillary/Quillary.conf"), false,
         [](const QString& dir) {
             const QString in = QDir(dir).filePath(QStringLiteral("config"));
             return writeFile(in, "notes\n") ? in : QString();
         }},
        {"a link to nowhere where the settings folder should be", file, false,
         [](const QString& dir) {
             const QString in = QDir(dir).filePath(QStringLiteral("Quillary"));
             return QFile::link(QDir(dir).filePath(QStringLiteral("gone")), in) ? in : QString();
         }},
        {"the folder of the settings read moved away and a file put in its place", file, true,
         [](const QString& dir) {
             const QString in = QDir(dir).filePath(QStringLiteral("Quillary"));
             return QDir(dir).rename(QStringLiteral("Quillary"), QStringLiteral("moved")) &&
                            writeFile(in, "notes\n")
                        ? in
                        : QString();
         },
         true},
    };
    for (const Unwritable& c : cases) {
        QTemporaryDir dir;
        expectStopsStoring(c, dir.path());
    }
}

// A full disk fails the write of the lock or of the new copy of the file. QSettings takes a copy it could
// not write whole for one written and puts it in the file's place: a write needs room for the whole copy
// first. Either way the file of the earlier run stays whole.
TEST(PreferencesTest, AFullDiskStopsStoringAndLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        int pagesLeft;
        QString change;
    };
    const Case cases[] = {
        {"no room at all", 0, QStringLiteral("dark")},
        {"room for the lock only", 1, QStringLiteral("dark")},
        {"room for a change, not for one this large", 24, QString(256 * 1024, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(disk));
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "no small file system can be mounted here";
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(disk)};
        Unwritable full{"a full disk",
                        QStringLiteral("Quillary/Quillary.conf"),
                        true,
                        [&](const QString& at) {
                            QFile filler(QDir(at).filePath(QStringLiteral("filler")));
                            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                                return QString();
                            const QByteArray page(4096, 'x');
                            while (filler.write(page) > 0) {
                            }
                            if (!filler.resize(filler.size() - c.pagesLeft * page.size()))
                                return QString();
                            return QDir(at).filePath(QStringLiteral("Quillary/Quillary.conf"));
                        },
                        true,
                        c.change};
        expectStopsStoring(full, disk);
    }
}

// Permissions refuse no write of root's: these cases run for an ordinary user only.
TEST(PreferencesTest, AFolderOrFileTheUserCannotWriteStopsStoringAndSaysSoOnce) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes whatever the permissions say";
    const auto readOnly = [](const QString& path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0 ? path : QString();
    };
    const Unwritable cases[] = {
        {"a settings folder the user cannot write", QStringLiteral("Quillary/Quillary.conf"), true,
         [&](const QString& dir) { return readOnly(QDir(dir).filePath(QStringLiteral("Quillary")), 0500); }},
        {"a settings file the user cannot write", QStringLiteral("Quillary/Quillary.conf"), true,
         [&](const QString& dir) {
             return readOnly(QDir(dir).filePath(QStringLiteral("Quillary/Quillary.conf")), 0400);
         }},
        {"a configuration folder the user cannot write, the settings folder not made yet",
         QStringLiteral("config/Quillary/Quillary.conf"), false,
         [&](const QString& dir) {
             const QString config = QDir(dir).filePath(QStringLiteral("config"));
             return QDir().mkpath(config) ? readOnly(config, 0500) : QString();
         }},
        {"a settings folder the user cannot enter", QStringLiteral("Quillary/Quillary.conf"), true,
         [&](const QString& dir) { return readOnly(QDir(dir).filePath(QStringLiteral("Quillary")), 0600); },
         true},
    };
    for (const Unwritable& c : cases) {
        QTemporaryDir dir;
        expectStopsStoring(c, dir.path());
        makeWritable(dir.path());
    }
}
