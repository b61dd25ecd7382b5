/*
 * Drives the update pane with a fake updater and checks the rows it shows for each outcome. A test
 * lets status observe the updater, shows a pane, ends the check with finishFound, finishNone or
 * finishFailed, and then reads the pane. The outcome travels from the updater through status and
 * the settings to the pane; presses travel back as entries in updater.calls, as installs or as
 * opened URLs. After a change of state settle() has to run before rows are looked up by name,
 * since replaced rows live on until their deferred deletion.
 */
#include "kit/settings/ProductUpdatePane.h"

#include "FakeUpdater.h"
#include "ScriptedServer.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "kit/settings/ProductSettingsReleaseNotes.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One version string fills both the compared and the displayed version. Leaving out the
// description, the page or both selects which notes the pane can show.
upd::FeedItem item(const QString& version, std::optional<QString> description,
                   std::optional<QUrl> notesURL = {}) {
    upd::FeedItem out;
    out.versionString = version;
    out.displayVersionString = version;
    out.itemDescription = std::move(description);
    out.releaseNotesURL = std::move(notesURL);
    return out;
}

// A fresh fixture is built for each test. Order of the members matters: updater takes prefs and
// status takes the server's authority, so these come first and are destroyed last. Settings and
// panes are locals of the tests and are gone before the fixture they point into.
struct UpdatePaneTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    State<bool> automatic{true};
    FakeUpdater updater{prefs};
    testserver::ScriptedServer server;
    ProductUpdateStatus status{{{server.authority()}, testserver::ampleLimit}};
    int installs = 0;
    QList<QUrl> opened;

    // The application version is global to the process. 1.2.0 is what the pane reports as
    // installed; TearDown clears it so that no later test inherits it.
    void SetUp() override {
        updater.running = true;
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }

    // Settings made here share the fixture's preferences, automatic-check state and update status,
    // so two panes or a switch and its test see the same values. The callbacks capture this and
    // write to installs and opened, hence the result must not outlive the fixture.
    std::unique_ptr<ProductSettings> make(bool available = true) {
        return std::make_unique<ProductSettings>(
            prefs, QStringLiteral("Quillary"), QStringLiteral("quillary"), automatic.binding(), available,
            [this] { ++installs; }, std::nullopt, QString(), QString(), nullptr, QList<ProductSettingsPane>{},
            nullptr, nullptr,
            [this](const QUrl& url) {
                opened << url;
                return true;
            },
            &status);
    }

    static QString text(QWidget* root, const char* name) {
        auto* label = root->findChild<QLabel*>(QString::fromUtf8(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    static bool has(QWidget* root, const char* name) {
        auto* w = root->findChild<QWidget*>(QString::fromUtf8(name));
        // isHidden() asks whether the widget itself was hidden, not whether it is on screen, so
        // the answer does not depend on its parents. A missing widget counts as not there.
        return w && !w->isHidden();
    }
    // Lets the replaced rows go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(UpdatePaneTest, UnavailableBuild) {
    status.observe(updater);
    // The update is found before the settings exist, so there is a real release that the
    // unavailable build has to hold back: no notes, no badge and no check when shown.
    updater.finishFound(item(QStringLiteral("1.3"), QStringLiteral("notes")));
    auto settings = make(false);
    ProductUpdatePane pane(*settings);
    pane.show();
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("이 빌드에서 업데이트를 설치할 수 없어요"));
    auto* releases = pane.findChild<LinkLabel*>(QStringLiteral("update-releases"));
    ASSERT_TRUE(releases);
    EXPECT_EQ(releases->accessibleName(), QStringLiteral("릴리스 보기"));
    EXPECT_EQ(releases->url(), settings->releaseHistory());
    EXPECT_EQ(pane.notesSection(), nullptr);
    EXPECT_FALSE(pane.automaticSwitch()->isEnabled());
    // The line about daily checks would be untrue where the switch is disabled, so no label in the
    // pane may carry it.
    for (auto* label : pane.findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("하루에 한 번 새 버전을 확인합니다."));
    EXPECT_TRUE(pane.findChild<LinkLabel*>(QStringLiteral("all-releases")));
    EXPECT_FALSE(settings->hasUpdate());
    EXPECT_TRUE(updater.calls.isEmpty());
}

TEST_F(UpdatePaneTest, NeverCheckedWithAutomaticChecksOff) {
    // This has to be off before the pane is first shown, as showing it with automatic checks on
    // starts a check.
    automatic.setValue(false);
    status.observe(updater);
    auto settings = make();
    ProductUpdatePane pane(*settings);
    pane.show();
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("새 버전 확인"));
    EXPECT_EQ(pane.statusDetail()->text(), QStringLiteral("자동 확인이 꺼져 있습니다."));
    EXPECT_FALSE(pane.findChild<SymbolView*>(QStringLiteral("update-status-symbol")));
    EXPECT_EQ(pane.statusButton()->text(), QStringLiteral("지금 확인"));
    EXPECT_TRUE(updater.calls.isEmpty());
    // Turning them on shows no detail until something was checked.
    pane.automaticSwitch()->click();
    // The click went through the binding, so the fixture's own state must have changed as well.
    // The \"checks are off\" detail no longer applies, and with no finished check there is no time
    // to put in its place.
    settle();
    EXPECT_TRUE(automatic.value());
    EXPECT_TRUE(pane.statusDetail()->isHidden());
}

TEST_F(UpdatePaneTest, FirstShowMakesOneQuietCheck) {
    status.observe(updater);
    auto settings = make();
    ProductUpdatePane pane(*settings);
    EXPECT_TRUE(updater.calls.isEmpty()); // not before it is shown
    pane.show();
    // Showing the pane is what asks for the check, and it asks for information alone; nothing is
    // offered or installed by it.
    EXPECT_EQ(updater.calls, QStringList{"checkInformation"});
    settle();
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("업데이트 확인 중…"));
    EXPECT_TRUE(has(&pane, "update-progress"));

    // Ends the running check with no release. The progress row has to give way to the checkmark
    // and the time of this check.
    updater.finishNone();
    settle();
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("설치 가능한 새 버전이 없어요"));
    auto* symbol = pane.findChild<SymbolView*>(QStringLiteral("update-status-symbol"));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(pane.statusDetail()->text().startsWith(QStringLiteral("마지막 확인 ")));
    EXPECT_FALSE(has(&pane, "update-progress"));

    // Neither showing the pane again nor opening a second one repeats the check: the call list
    // still has its single entry. What remembers it therefore has to be shared by the panes, not
    // kept in one of them.
    pane.hide();
    pane.show();
    ProductUpdatePane again(*settings);
    again.show();
    EXPECT_EQ(updater.calls, QStringList{"checkInformation"});
}

TEST_F(UpdatePaneTest, FailedCheckOffersARetry) {
    status.observe(updater);
    auto settings = make();
    ProductUpdatePane pane(*settings);
    pane.show();
    updater.finishFailed();
    settle();
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("업데이트를 확인하지 못했어요"));
    EXPECT_EQ(pane.findChild<SymbolView*>(QStringLiteral("update-status-symbol"))->symbol(),
              QStringLiteral("exclamationmark.triangle.fill"));
    ASSERT_EQ(pane.statusButton()->text(), QStringLiteral("다시 확인"));
    // The retry repeats the quiet check through the updater, giving a second entry in the call
    // list. It must not go to the install callback, which is why installs stays 0.
    pane.statusButton()->click();
    EXPECT_EQ(updater.calls, (QStringList{"checkInformation", "checkInformation"}));
    EXPECT_EQ(installs, 0);
}

TEST_F(UpdatePaneTest, WithoutAnUpdaterTheButtonRunsTheUsersCheck) {
    // status observes no updater here. Showing the pane can start nothing, so the title stays at
    // its initial text and the button falls back to the callback given to the settings.
    auto settings = make();
    ProductUpdatePane pane(*settings);
    pane.show();
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("새 버전 확인"));
    pane.statusButton()->click();
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdatePaneTest, ReleaseRowAndNotes) {
    status.observe(updater);
    auto settings = make();
    // The spy has to exist before the release is found, or it would miss the signal that tells the
    // sidebar to update.
    QSignalSpy sidebar(settings.get(), &ProductSettings::updatesChanged);
    ProductUpdatePane pane(*settings);
    pane.show();
    updater.finishFound(item(QStringLiteral("1.3"),
                             QStringLiteral("## Fixes\n- one [link](https://a.example/)"),
                             QUrl(QStringLiteral("https://example.com/updates/1.3.html"))));
    settle();
    EXPECT_TRUE(settings->hasUpdate());
    EXPECT_GT(sidebar.count(), 0);
    EXPECT_TRUE(has(&pane, "update-release-icon"));
    EXPECT_EQ(pane.statusTitle()->text(), QStringLiteral("Quillary 1.3"));
    EXPECT_EQ(pane.statusDetail()->text(), QStringLiteral("새 버전이 있습니다. 현재 버전은 1.2.0입니다."));
    ASSERT_EQ(pane.statusButton()->text(), QStringLiteral("지금 업데이트"));
    // With a release at hand the same button runs the install callback instead of another check.
    pane.statusButton()->click();
    EXPECT_EQ(installs, 1);

    auto* section = qobject_cast<ProductSettingsGroup*>(pane.notesSection());
    ASSERT_TRUE(section);
    EXPECT_EQ(section->header()->text(), QStringLiteral("1.3의 변경 사항"));
    auto* notes = section->findChild<ProductSettingsReleaseNotes*>();
    ASSERT_TRUE(notes);
    // The heading and the bullet each become one label, so this description gives two; the link
    // inside the bullet does not add a third.
    EXPECT_EQ(notes->lineLabels().size(), 2);
    auto* link = section->findChild<LinkLabel*>(QStringLiteral("update-notes-link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->accessibleName(), QStringLiteral("CodeHost에서 보기"));
    // Activation goes to the opener passed in make(), and the address must be the item's page
    // rather than the link inside the notes.
    link->activate();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/updates/1.3.html"))});
}

// The feed's version is outside text: a right-to-left override in it turns only itself around, not the
// application's name before it.
TEST_F(UpdatePaneTest, AVersionThatTurnsDirectionIsIsolated) {
    status.observe(updater);
    const QString version = QStringLiteral("\u202E1.3 exe");
    updater.finishFound(item(version, std::nullopt));
    auto settings = make();
    ProductUpdatePane pane(*settings);
    pane.show();
    settle();
    // The version is enclosed in a first strong isolate (U+2068) and its closing mark (U+2069),
    // which end the override's reach. The plain \"1.3\" of the release test gets no such marks.
    EXPECT_EQ(pane.statusTitle()->text(),
              QStringLiteral("Quillary ") + QChar(0x2068) + version + QChar(0x2069));
}

TEST_F(UpdatePaneTest, DevelopmentBuildAndBareRelease) {
    // Undoes what SetUp set. An empty version counts as a development build, and the detail then
    // drops its sentence about the current version because there is none to name.
    QCoreApplication::setApplicationVersion(QString());
    status.observe(updater);
    updater.finishFound(item(QStringLiteral("1.3"), std::nullopt));
    auto settings = make();
    ProductUpdatePane pane(*settings);
    pane.show();
    EXPECT_EQ(pane.installedVersion()->text(), QStringLiteral("개발 빌드"));
    EXPECT_EQ(pane.statusDetail()->text(), QStringLiteral("새 버전이 있습니다."));
    // Neither notes nor a page: no notes section.
    EXPECT_EQ(pane.notesSection(), nullptr);
}

TEST_F(UpdatePaneTest, HostedNotesFillTheSectionWhenTheyArrive) {
    server.on("/updates/1.3.html", {200, "<p>From the page</p>", {}, 200});
    status.observe(updater);
    auto settings = make();
    ProductUpdatePane pane(*settings);
    pane.show();
    updater.finishFound(
        item(QStringLiteral("1.3"), std::nullopt, server.url(QStringLiteral("/updates/1.3.html"))));
    settle();
    // The item has a page but no description. The section therefore appears at once with the link
    // alone, and the notes widget is missing until the page has been read.
    ASSERT_TRUE(pane.notesSection());
    EXPECT_FALSE(pane.notesSection()->findChild<ProductSettingsReleaseNotes*>());
    EXPECT_TRUE(pane.notesSection()->findChild<LinkLabel*>(QStringLiteral("update-notes-link")));
    // Runs the event loop so that the request can finish, and gives up with a failure after the
    // ample wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status.loadingNotes(); }, testserver::ampleWaitMs));
    // Asked for again instead of kept from above, since arriving notes may replace the section and
    // leave an old pointer dangling.
    ASSERT_TRUE(pane.notesSection());
    auto* notes = pane.notesSection()->findChild<ProductSettingsReleaseNotes*>();
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->lineLabels().size(), 1);
    EXPECT_EQ(notes->lineLabels()[0]->accessibleName(), QStringLiteral("From the page"));
}

TEST_F(UpdatePaneTest, LastCheckedIsKoreanWhateverTheLocale) {
    // A default-constructed QLocale is a copy of the current default. It is kept because
    // setDefault affects the whole process and has to be undone at the end.
    const QLocale before;
    for (const char* name : {"en_US", "de_DE", "C", "ko_KR"}) {
        QLocale::setDefault(QLocale(QString::fromUtf8(name)));
        // 15:07 on a Tuesday becomes \"(화) 오후 3:07\": the day and the half of the day stay Korean,
        // the hour has no leading zero and the minute keeps two digits.
        EXPECT_EQ(ProductUpdatePane::lastCheckedText(QDateTime(QDate(2026, 12, 15), QTime(15, 7), Qt::UTC)),
                  QStringLiteral("마지막 확인 (화) 오후 3:07"))
            << name;
        EXPECT_EQ(ProductUpdatePane::lastCheckedText(QDateTime(QDate(2026, 12, 13), QTime(9, 30), Qt::UTC)),
                  QStringLiteral("마지막 확인 (일) 오전 9:30"))
            << name;
    }
    QLocale::setDefault(before);
}

TEST(UpdatePaneLinks, FollowThePaletteWhenItChanges) {
    // Rich text fixes a link's colour when it is set; the links of the pane and of the notes are set again
    // when the appearance changes while they are shown.
    const QPalette before = QApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Link, QColor(0, 0, 255));
    QApplication::setPalette(light);
    LinkLabel link(QStringLiteral("█████"), QUrl(QStringLiteral("https://a.example/")), nullptr);
    ProductSettingsReleaseNotes notes(QStringLiteral("[█████](https://a.example/)"), nullptr);
    // Laid out, and so parsed, in the light appearance.
    for (QWidget* widget : {static_cast<QWidget*>(&link), static_cast<QWidget*>(&notes)})
        widget->resize(widget->sizeHint());
    QPalette dark = light;
    // The link colour is the sole difference between the two palettes, so red pixels later can
    // come from nothing else. The block characters give large solid areas to count.
    dark.setColor(QPalette::Link, QColor(255, 0, 0));
    QApplication::setPalette(dark);
    // Lets pending palette and layout events reach the widgets before they are drawn.
    QCoreApplication::processEvents();
    for (QWidget* widget : {static_cast<QWidget*>(&link), static_cast<QWidget*>(&notes)}) {
        const QImage image = widget->grab().toImage();
        int red = 0;
        int blue = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 0 or 1. The limits count nearly pure colours: a smoothed
                // edge pixel such as (255, 128, 128) is neither red nor blue.
                red += c.red() > 200 && c.blue() < 60 && c.green() < 60;
                blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
            }
        }
        EXPECT_GT(red, 50) << widget->metaObject()->className();
        // A single blue pixel would mean that some text kept the link colour it was parsed with.
        EXPECT_EQ(blue, 0) << widget->metaObject()->className();
    }
    QApplication::setPalette(before);
}
