/*
 * Checks the settings pages at three levels: the export page over a preferences file in a
 * temporary directory, the permission page over a permission object fed by a local flag, and the
 * settings window of a started application. The export tests call show to build the page, act on
 * its widgets and read back both the preferences and the widgets. The window test looks up its
 * pages by id, opens them one by one and then runs searches against them.
 */
#include "AppScene.h"

#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "kit/controls/ProductSetupViews.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "platform/Preferences.h"
#include "settings/QuillSettings.h"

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
    // Declared first because the preferences file and the folder paths lie in it; it is removed
    // last, after the page and the preferences are gone.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    QList<QUrl> opened;
    std::unique_ptr<QuillExportSettings> pane;

    // Builds the page only when a test asks, so a value stored beforehand is what the page first
    // shows. The opener records each URL and reports success.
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

    // Trimmed, this equals the stored name, so there is nothing to save, and Return leaves even
    // the blanks in the field as typed.
    field->setText(QStringLiteral("  김민수 \n"));
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("  김민수 \n"));
    EXPECT_EQ(prefs.value(nameKey).toString(), QStringLiteral("김민수"));

    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    // The button is disabled, so save is called directly: a name of blanks alone is refused there
    // too and the stored one survives.
    pane->save();
    EXPECT_EQ(prefs.value(nameKey).toString(), QStringLiteral("김민수"));

    field->setText(QStringLiteral("  민수 "));
    ASSERT_TRUE(pane->saveButton()->isEnabled());
    // A real change stores the trimmed name and also puts it back in the field without its blanks.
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

    // A blank and Korean letters would be percent-encoded in a URL; the label and the preference
    // must keep them as written.
    const QString chosen = dir.filePath(QStringLiteral("내 폴더 2024"));
    QDir().mkpath(chosen);
    pane->chooseFolder(chosen);
    EXPECT_EQ(prefs.value(folderKey).toString(), chosen);
    EXPECT_EQ(pane->pathLabel()->text(), chosen);
    EXPECT_TRUE(pane->downloadsButton()->isEnabled());

    pane->revealButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), chosen);

    // Going back to Downloads clears the preference instead of storing the Downloads path, so an
    // empty value means the default.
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

    // The flag changes without a refresh from the test; showing the page is what renews the
    // status.
    trusted = true;
    pane.show();
    EXPECT_EQ(pane.status()->text(), QuillPermissionSettings::granted);
    EXPECT_EQ(pane.status()->state(), ProductSettingsStatus::State::ready);

    pane.openButton()->click();
    EXPECT_EQ(opened, QList<bool>({false}));
}

// The settings window of the application holds its three pages, and its search finds them by their words.
TEST(QuillSettingsWindowTest, ThePagesAreInTheWindowAndTheSearchFindsThem) {
    QuillaryApp::setUpApplication();
    AppScene scene;
    scene.start(QStringLiteral("김민수"));
    scene.app->showSettings();
    AppScene::settle();
    auto* view = scene.app->settingsWindow().window()->findChild<ProductSettingsView*>();
    ASSERT_TRUE(view);
    ProductSettings& settings = view->settings();
    std::optional<ProductSettingsPane> exports, permissions, general;
    // Panes are picked out by id, so neither their order nor their grouping matters here.
    for (const auto& group : settings.groups())
        for (const ProductSettingsPane& pane : group) {
            if (pane.id == QStringLiteral("exports"))
                exports = pane;
            if (pane.id == ProductSettings::permissionsId)
                permissions = pane;
            if (pane.id == ProductSettings::generalId)
                general = pane;
        }
    ASSERT_TRUE(exports && permissions && general);
    EXPECT_EQ(exports->title, QStringLiteral("채팅 PDF 및 저장"));

    const struct {
        QString id;
        const char* page;
    } pages[] = {{QStringLiteral("exports"), "QuillExportSettings"},
                 {ProductSettings::permissionsId, "QuillPermissionSettings"},
                 {ProductSettings::generalId, "QuillGeneralSettings"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        settings.open(p.id);
        AppScene::settle();
        bool found = false;
        // Compares class names as text among all descendants of the form, so the page may sit at
        // any depth.
        for (QWidget* w : view->form()->findChildren<QWidget*>())
            found = found || QByteArray(w->metaObject()->className()) == p.page;
        EXPECT_TRUE(found);
    }

    const struct {
        const char* query;
        bool exports, permissions, general;
    } searches[] = {{"기본 저장 폴더", true, false, false},
                    {"손쉬운 사용", false, true, false},
                    {"카카오톡", true, true, false},
                    {"다크", false, false, true}};
    for (const auto& q : searches) {
        SCOPED_TRACE(q.query);
        // All three panes are checked for each query, so a search that finds too much fails as
        // well; one of the queries belongs to two pages at once.
        settings.setQuery(QString::fromUtf8(q.query));
        EXPECT_EQ(settings.matches(*exports), q.exports);
        EXPECT_EQ(settings.matches(*permissions), q.permissions);
        EXPECT_EQ(settings.matches(*general), q.general);
    }
}

} // namespace
