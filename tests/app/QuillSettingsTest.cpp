#include "settings/QuillSettings.h"
#include "permission/QuillAccessibilityAccess.h"
#include "platform/Preferences.h"
#include "style/ArchiveButtonStyle.h"
#include "updates/ProductSetupViews.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString nameKey = QStringLiteral("chatPDFMyName");
const QString folderKey = QStringLiteral("chatExportFolder");

class ExportSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    QList<QUrl> opened;
    std::unique_ptr<QuillExportSettings> pane;

    void show() {
        pane = std::make_unique<QuillExportSettings>(prefs, nameKey, folderKey, downloads,
                                                     [this](const QUrl& u) {
                                                         opened.append(u);
                                                         return true;
                                                     });
    }
};

TEST_F(ExportSettingsTest, TheOwnNameIsStoredTrimmedAndOnlyWhenItChanges) {
    prefs.setValue(nameKey, QStringLiteral("김민수"));
    show();
    QLineEdit* field = pane->draftField();
    EXPECT_EQ(field->text(), QStringLiteral("김민수"));
    EXPECT_FALSE(pane->saveButton()->isEnabled());

    field->setText(QStringLiteral("  김민수 \n"));
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("  김민수 \n"));
    EXPECT_EQ(prefs.value(nameKey).toString(), QStringLiteral("김민수"));

    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    pane->save();
    EXPECT_EQ(prefs.value(nameKey).toString(), QStringLiteral("김민수"));

    field->setText(QStringLiteral("  민수 "));
    ASSERT_TRUE(pane->saveButton()->isEnabled());
    pane->saveButton()->click();
    EXPECT_EQ(prefs.value(nameKey).toString(), QStringLiteral("민수"));
    EXPECT_EQ(field->text(), QStringLiteral("민수"));

    // A name stored elsewhere replaces the field's text.
    prefs.setValue(nameKey, QStringLiteral("Minsu"));
    EXPECT_EQ(field->text(), QStringLiteral("Minsu"));
}

TEST_F(ExportSettingsTest, TheFolderRowShowsThePlainPathAndFallsBackToDownloads) {
    show();
    EXPECT_EQ(pane->pathLabel()->text(), downloads);
    EXPECT_FALSE(pane->downloadsButton()->isEnabled());

    const QString chosen = dir.filePath(QStringLiteral("내 폴더 2024"));
    QDir().mkpath(chosen);
    pane->chooseFolder(chosen);
    EXPECT_EQ(prefs.value(folderKey).toString(), chosen);
    EXPECT_EQ(pane->pathLabel()->text(), chosen);
    EXPECT_TRUE(pane->downloadsButton()->isEnabled());

    pane->revealButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), chosen);

    pane->downloadsButton()->click();
    EXPECT_EQ(prefs.value(folderKey).toString(), QString());
    EXPECT_EQ(pane->pathLabel()->text(), downloads);
    EXPECT_FALSE(pane->downloadsButton()->isEnabled());
}

TEST(PermissionSettingsTest, TheStatusFollowsThePermissionAndTheButtonOpensThePage) {
    bool trusted = false;
    QList<bool> opened;
    QuillAccessibilityAccess access([&] { return trusted; }, [&](bool request) { opened.append(request); });
    QuillPermissionSettings pane(access);
    EXPECT_EQ(pane.status()->text(), QuillPermissionSettings::missing);
    EXPECT_EQ(pane.status()->state(), ProductSettingsStatus::State::needsAttention);

    trusted = true;
    pane.show();
    EXPECT_EQ(pane.status()->text(), QuillPermissionSettings::granted);
    EXPECT_EQ(pane.status()->state(), ProductSettingsStatus::State::ready);

    pane.openButton()->click();
    EXPECT_EQ(opened, QList<bool>({false}));
}

} // namespace
