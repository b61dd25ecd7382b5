#include "platform/Preferences.h"

#include "StoredShapes.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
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
