#include "setup/OwnNameSetup.h"
#include "AppScene.h"
#include "TranscriptFiles.h"
#include "appmodel/window/RoomBoardModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "setup/SetupPagePreview.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class OwnNameSetupTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    QStringList confirmed;
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    OwnNameSetup setup{[this](const QString& name) { confirmed.append(name); }, prefs, downloads};

    void type(const QString& text) {
        setup.nameField()->setText(text);
        QCoreApplication::processEvents();
    }

    // Runs one recent-name search to its end.
    void search() {
        QSignalSpy done(&setup, &OwnNameSetup::recentNamesFound);
        setup.findRecentNames();
        EXPECT_TRUE(setup.findingRecentNames());
        EXPECT_FALSE(setup.findButton()->isEnabled());
        EXPECT_EQ(setup.findButton()->text(), OwnNameSetup::findingTitle);
        setup.findRecentNames(); // a second search does not start while one runs
        ASSERT_TRUE(done.wait(20000));
        EXPECT_EQ(done.count(), 1);
        EXPECT_FALSE(setup.findingRecentNames());
        EXPECT_TRUE(setup.searchedRecentNames());
    }
};

TEST_F(OwnNameSetupTest, ConfirmsOnlyATrimmedNonBlankName) {
    setup.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(setup.nameField()->hasFocus());
    EXPECT_EQ(setup.preview()->shownName(), SetupPagePreview::ownPlaceholder);
    EXPECT_FALSE(setup.startButton()->isEnabled());
    EXPECT_EQ(setup.nameField()->palette().color(QPalette::PlaceholderText),
              ArchivePalette::of(&setup).secondary);

    type(QStringLiteral(" \n\t "));
    EXPECT_FALSE(setup.startButton()->isEnabled());
    EXPECT_EQ(setup.preview()->shownName(), SetupPagePreview::ownPlaceholder);
    QTest::keyClick(setup.nameField(), Qt::Key_Return);
    EXPECT_TRUE(confirmed.isEmpty());

    type(QStringLiteral("  김민수 \n"));
    EXPECT_EQ(setup.preview()->shownName(), QStringLiteral("김민수"));
    EXPECT_TRUE(setup.startButton()->isEnabled());
    QTest::keyClick(setup.nameField(), Qt::Key_Return);
    setup.startButton()->click();
    EXPECT_EQ(confirmed, (QStringList{QStringLiteral("김민수"), QStringLiteral("김민수")}));
}

TEST_F(OwnNameSetupTest, OffersTheParticipantsOfTheNewestTranscriptOnly) {
    const QString folder = dir.filePath(QStringLiteral("exports"));
    prefs.setValue(ArchiveState::exportFolderKey, folder);
    fixtures::writeTranscript(folder, fixtures::chatRoom(QStringLiteral("옛방"), {QStringLiteral("옛친구")}),
                              QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
    fixtures::writeTranscript(
        folder,
        fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("엄마"), QStringLiteral("김민수")}),
        QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    search();
    EXPECT_EQ(setup.recent(), (QStringList{QStringLiteral("김민수"), QStringLiteral("엄마")}));
    EXPECT_FALSE(setup.findButton()->isVisibleTo(&setup));
    ASSERT_TRUE(setup.pickButton()->isVisibleTo(&setup));
    EXPECT_FALSE(setup.notFoundLine()->isVisibleTo(&setup));

    // Picking fills the field and the preview but does not leave the setup.
    const QList<QAction*> items = setup.pickButton()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    items[1]->trigger();
    EXPECT_EQ(setup.nameField()->text(), QStringLiteral("엄마"));
    EXPECT_EQ(setup.preview()->shownName(), QStringLiteral("엄마"));
    EXPECT_TRUE(confirmed.isEmpty());
}

// The pull-down is as wide as its title and its arrow side by side, at every interface size.
TEST_F(OwnNameSetupTest, TheRecentNamePullDownHoldsItsTitleAndItsArrow) {
    fixtures::writeTranscript(downloads, fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("엄마")}),
                              QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    setup.resize(900, 600);
    setup.show();
    QSignalSpy done(&setup, &OwnNameSetup::recentNamesFound);
    setup.findRecentNames();
    ASSERT_TRUE(done.wait(20000));
    for (const double scale : {1.0, 1.3}) {
        setInterfaceScale(&setup, scale);
        QCoreApplication::processEvents();
        QPushButton* pullDown = setup.pickButton();
        const QFontMetrics metrics(pullDown->font());
        EXPECT_GE(pullDown->width(), metrics.horizontalAdvance(OwnNameSetup::pickMenu) + metrics.height())
            << scale;
        EXPECT_GE(pullDown->height(), metrics.height()) << scale;
    }
}

struct NothingFound {
    const char* label;
    std::function<QString(const QString& root)> folder; // the stored export folder
};

TEST_F(OwnNameSetupTest, EveryFailureEndsInTheNotFoundLine) {
    const NothingFound cases[] = {
        {"missing folder", [](const QString& root) { return root + QStringLiteral("/gone"); }},
        {"no transcripts",
         [](const QString& root) {
             QDir().mkpath(root + QStringLiteral("/empty"));
             return root + QStringLiteral("/empty");
         }},
        {"newest names nobody",
         [](const QString& root) {
             const QString folder = root + QStringLiteral("/notices");
             fixtures::writeTranscript(folder,
                                       fixtures::chatRoom(QStringLiteral("옛방"), {QStringLiteral("옛친구")}),
                                       QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
             sim::Room notices = fixtures::chatRoom(QStringLiteral("알림"), {QStringLiteral("엄마")}, 1);
             notices.messages[0].text = QStringLiteral("엄마님이 들어왔습니다.");
             fixtures::writeTranscript(folder, notices, QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
             return folder;
         }},
    };
    for (const NothingFound& c : cases) {
        SCOPED_TRACE(c.label);
        prefs.setValue(ArchiveState::exportFolderKey, c.folder(dir.path()));
        search();
        EXPECT_TRUE(setup.recent().isEmpty());
        EXPECT_TRUE(setup.notFoundLine()->isVisibleTo(&setup));
        EXPECT_TRUE(setup.findButton()->isVisibleTo(&setup));
        EXPECT_TRUE(setup.findButton()->isEnabled());
        EXPECT_EQ(setup.findButton()->text(), OwnNameSetup::findTitle);
    }
}

TEST_F(OwnNameSetupTest, ABlankOrRelativeStoredFolderSearchesDownloads) {
    fixtures::writeTranscript(downloads, fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("아빠")}),
                              QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    for (const QString& stored : {QStringLiteral("   "), QStringLiteral("relative/folder")}) {
        prefs.setValue(ArchiveState::exportFolderKey, stored);
        EXPECT_EQ(OwnNameSetup::recentNames(exportFolder::resolve(stored, downloads)),
                  QStringList{QStringLiteral("아빠")});
    }
}

} // namespace
