#include "TranscriptFiles.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "core/ChatExport.h"
#include "core/ChatTranscript.h"
#include "platform/DirHandle.h"
#include "platform/Preferences.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Set for the export the test below starts in a child process of this program: the transcript to export.
const char* runnerVariable = "QUILLARY_EXPORT_RUNNER";

QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    return out;
}

// The application quits at once even while a PDF export runs, abandoning it. The PDF is written in a
// temporary folder and renamed into place only when complete, so the cut leaves no PDF under its final
// name; the temporary folder it leaves goes when the window next appears, and so does the copy of the
// transcript it had placed.
TEST(ExportCutOffTest, AnExportCutOffByTheQuitLeavesNoPdfAndItsLeftoversGoOnTheNextStart) {
    // The child this test starts runs the same test: it only exports, into the transcript's folder.
    if (const QString running = qEnvironmentVariable(runnerVariable); !running.isEmpty()) {
        const ChatTranscript transcript = ChatTranscript::read(running, std::nullopt);
        ChatExport::save(transcript, QStringLiteral("김민수"), running, QFileInfo(running).absolutePath(),
                         {});
        return;
    }
    QTemporaryDir dir;
    const QString exports = dir.filePath(QStringLiteral("exports"));
    const QString source = fixtures::writeTranscript(
        exports,
        fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("엄마"), QStringLiteral("김민수")}, 5000),
        QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    const QString room = exports + QStringLiteral("/Quillary/가족");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(runnerVariable), source);
    child.setProcessEnvironment(env);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromUtf8(self->test_suite_name()) +
                 QLatin1Char('.') + QString::fromUtf8(self->name())});
    ASSERT_TRUE(child.waitForStarted(20000));
    // Cut it off while its temporary folder stands: the export has begun and not ended (the folder goes at
    // its end). The PDF stream itself goes to an unnamed file there, invisible until it is complete.
    const auto writing = [&] {
        return !QDir(room)
                    .entryList({ChatExport::temporaryFolderPrefix + QLatin1Char('*')},
                               QDir::Dirs | QDir::Hidden)
                    .isEmpty();
    };
    const QString copy = room + QLatin1Char('/') + QFileInfo(source).fileName();
    const auto copied = [&] { return writing() && QFile::exists(copy); };
    QDeadlineTimer deadline(120000);
    while (!copied() && !deadline.hasExpired() && child.state() == QProcess::Running)
        QThread::msleep(2);
    ASSERT_TRUE(copied()) << "the export ended before it could be cut off";
    child.kill();
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_TRUE(writing()) << "the cut-off export leaves its temporary folder";

    for (const QString& file : filesBelow(room))
        EXPECT_FALSE(file.endsWith(QStringLiteral(".pdf")) &&
                     !file.startsWith(ChatExport::temporaryFolderPrefix))
            << file.toStdString();

    // The next start: the board appears over the same export folder.
    Preferences prefs(dir.filePath(QStringLiteral("defaults.ini")));
    prefs.setValue(ArchiveState::exportFolderKey, exports);
    State<bool> showingAdd(false);
    QuillAccessibilityAccess access([] { return true; });
    RoomBoardModel board(
        showingAdd.binding(), QStringLiteral("김민수"), [] {}, [](bool) {}, prefs,
        dir.filePath(QStringLiteral("Downloads")), access);
    board.appear();
    // The tidying runs on a worker.
    workerPools::utility()->waitForDone();
    for (const QString& file : filesBelow(exports)) {
        EXPECT_FALSE(file.contains(ChatExport::temporaryFolderPrefix)) << file.toStdString();
        EXPECT_FALSE(file.endsWith(QStringLiteral(".pdf"))) << file.toStdString();
    }
    EXPECT_TRUE(filesBelow(room).isEmpty()) << filesBelow(room).join(u", ").toStdString();
    // What the user had stays.
    EXPECT_TRUE(QFile::exists(source));
}

TEST(ExportCutOffTest, OnlyRealTemporaryFoldersOfRealRoomFoldersGo) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("exports/Quillary"));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    for (const QString& folder :
         {QStringLiteral("가족/.quillary-") + uuid, QStringLiteral("가족/.quillary-notes"),
          QStringLiteral("가족/사진"), QStringLiteral("elsewhere/.quillary-") + uuid})
        QDir().mkpath(root + QLatin1Char('/') + folder);
    QFile(root + QStringLiteral("/가족/.quillary-") + uuid + QStringLiteral("/가족.pdf"))
        .open(QIODevice::WriteOnly);
    // A room folder reached through a link is left alone, and so is what it points to.
    QFile::link(dir.filePath(QStringLiteral("exports/Quillary/elsewhere")), root + QStringLiteral("/linked"));
    EXPECT_EQ(ChatExport::removeAbandonedTemporaries(dir.filePath(QStringLiteral("exports"))), 2);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/가족/.quillary-") + uuid));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/가족/.quillary-notes")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/가족/사진")));
    EXPECT_EQ(ChatExport::removeAbandonedTemporaries(dir.filePath(QStringLiteral("missing"))), 0);
}

TEST(ExportCutOffTest, AFolderARunningExportHoldsStays) {
    QTemporaryDir dir;
    const QString name =
        QStringLiteral(".quillary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString held = dir.filePath(QStringLiteral("exports/Quillary/가족/") + name);
    ASSERT_TRUE(QDir().mkpath(held));
    const fsx::DirHandle running = fsx::DirHandle::open(held);
    running.lock(true);
    EXPECT_EQ(ChatExport::removeAbandonedTemporaries(dir.filePath(QStringLiteral("exports"))), 0);
    EXPECT_TRUE(QFileInfo::exists(held));
    running.unlock();
    EXPECT_EQ(ChatExport::removeAbandonedTemporaries(dir.filePath(QStringLiteral("exports"))), 1);
    EXPECT_FALSE(QFileInfo::exists(held));
}

// A running export of another instance holds its room folder while it makes its temporary folder; the
// tidying waits for it, and the window must not.
TEST(ExportCutOffTest, TheStartUpTidyingWaitsForAHeldRoomFolderOnAWorker) {
    QTemporaryDir dir;
    const QString exports = dir.filePath(QStringLiteral("exports"));
    const QString room = exports + QStringLiteral("/Quillary/가족");
    const QString abandoned =
        room + QStringLiteral("/.quillary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(QDir().mkpath(abandoned));

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    QThread* holder = QThread::create([&] {
        const fsx::DirHandle folder = fsx::DirHandle::open(room);
        folder.lock(true);
        held = true;
        QDeadlineTimer deadline(10000);
        while (!release && !deadline.hasExpired())
            QThread::msleep(1);
        held = false;
        folder.unlock();
    });
    holder->start();
    while (!held)
        QThread::msleep(1);

    Preferences prefs(dir.filePath(QStringLiteral("defaults.ini")));
    prefs.setValue(ArchiveState::exportFolderKey, exports);
    State<bool> showingAdd(false);
    QuillAccessibilityAccess access([] { return true; });
    RoomBoardModel board(
        showingAdd.binding(), QStringLiteral("김민수"), [] {}, [](bool) {}, prefs,
        dir.filePath(QStringLiteral("Downloads")), access);
    board.appear();
    EXPECT_TRUE(held) << "the window waited for the room folder";
    EXPECT_TRUE(QFileInfo::exists(abandoned));

    release = true;
    holder->wait();
    delete holder;
    workerPools::utility()->waitForDone();
    EXPECT_FALSE(QFileInfo::exists(abandoned));
}

} // namespace
