// Every place that shows, opens or uses the export folder takes the same folder from the same stored value:
// the main window (its archive and folder bar), the settings page and the first-run setup's name search.
#include "AppScene.h"
#include "TranscriptFiles.h"

#include "appmodel/Desktop.h"
#include "archive/ExportFolderBar.h"
#include "platform/ExportFolder.h"
#include "settings/QuillSettings.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

struct StoredCase {
    const char* label;
    QString stored; // "{dir}" stands for the scene's folder
    bool ownFolder; // false: the Downloads folder
};

const StoredCase storedCases[] = {
    {"empty", QString(), false},
    {"spaces", QStringLiteral("   "), false},
    {"relative", QStringLiteral("내보내기/카카오"), false},
    {"absolute", QStringLiteral("{dir}/내 보관함"), true},
    {"absolute with trailing spaces", QStringLiteral("{dir}/내 보관함  "), true},
};

TEST(ExportFolderPlacesTest, EveryPlaceTakesTheSameFolderFromTheStoredValue) {
    AppScene scene;
    scene.start(QStringLiteral("나"));
    RoomBoardModel& board = *scene.app->boardModel();
    auto* bar = scene.app->mainWindow()->findChild<ExportFolderBar*>();
    ASSERT_NE(bar, nullptr);
    QList<QUrl> opened;
    QuillExportSettings settings(scene.prefs, QuillaryApp::ownNameKey, exportFolder::key, scene.downloads(),
                                 [&](const QUrl& url) {
                                     opened.append(url);
                                     return true;
                                 });
    settings.resize(2000, 300);
    settings.show();
    OwnNameSetup setup([](const QString&) {}, scene.prefs, scene.downloads());

    for (const StoredCase& c : storedCases) {
        SCOPED_TRACE(c.label);
        QString stored = c.stored;
        stored.replace(QStringLiteral("{dir}"), scene.dir.path());
        const QString folder = c.ownFolder ? stored : scene.downloads();
        // The folder's transcript names someone the other folders' do not.
        const QString person = QStringLiteral("%1의 사람").arg(QString::fromUtf8(c.label));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        fixtures::writeTranscript(folder, fixtures::chatRoom(QStringLiteral("가족"), {person}),
                                  QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
        scene.prefs.setValue(exportFolder::key, stored);
        AppScene::settle();

        // The main window: its archive lists, saves into and reads from the folder; its bar names it.
        EXPECT_EQ(board.archive.exportFolder(), folder);
        EXPECT_EQ(board.archive.exportListRequest().folder, folder);
        EXPECT_EQ(bar->folderButton()->text(), QFileInfo(folder).fileName());
        EXPECT_TRUE(bar->folderButton()->toolTip().endsWith(QStringLiteral(" · ") + folder));

        // The settings page shows and opens the same folder, and offers Downloads only for a folder of its
        // own.
        EXPECT_EQ(settings.directory(), folder);
        EXPECT_EQ(settings.pathLabel()->toolTip(), folder);
        EXPECT_EQ(settings.pathLabel()->text(), folder);
        opened.clear();
        settings.revealButton()->click();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first().toLocalFile(), folder);
        EXPECT_EQ(settings.downloadsButton()->isEnabled(), c.ownFolder);

        // The setup looks for names in the same folder.
        QSignalSpy found(&setup, &OwnNameSetup::recentNamesFound);
        setup.findRecentNames();
        ASSERT_TRUE(found.wait(20000));
        EXPECT_EQ(setup.recent(), QStringList{person});
    }
}

// A long path is cut in the middle on at most two lines of the settings page; the tooltip keeps it whole.
TEST(ExportFolderPlacesTest, TheSettingsPageCutsALongPathInTheMiddle) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("defaults.ini")));
    const QString deep = QStringLiteral("/srv/") + QStringLiteral("아주긴폴더이름").repeated(30) +
                         QStringLiteral("/끝에있는 폴더");
    prefs.setValue(exportFolder::key, deep);
    QuillExportSettings settings(prefs, QuillaryApp::ownNameKey, exportFolder::key,
                                 dir.filePath(QStringLiteral("Downloads")), {});
    settings.resize(420, 300);
    settings.show();
    AppScene::settle();
    const QLabel* path = settings.pathLabel();
    const QStringList lines = path->text().split(QLatin1Char('\n'));
    EXPECT_LE(lines.size(), 2);
    EXPECT_TRUE(path->text().contains(QChar(0x2026)));
    EXPECT_TRUE(path->text().startsWith(QStringLiteral("/srv/아주긴")));
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("끝에있는 폴더")));
    for (const QString& line : lines)
        EXPECT_LE(path->fontMetrics().horizontalAdvance(line), path->contentsRect().width());
    EXPECT_EQ(path->toolTip(), deep);
}

} // namespace
