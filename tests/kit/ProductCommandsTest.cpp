/*
 * Checks the menu items, support links and update controls by triggering them and counting what
 * comes back. Each test passes in lambdas that bump a counter or record a URL, so no browser, mail
 * program or update check is started. Commands are installed into a window's menu bar first, and
 * the returned items are then triggered directly or through the keyboard. The update controls are
 * driven through bindings, including one that ignores writes.
 */
#include "kit/controls/ProductCommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Flattens a menu into its texts, with "-" for a separator, so that one comparison covers wording,
// order and grouping.
QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

} // namespace

TEST(ProductCommandsTest, MenusHoldTheSharedItems) {
    int settings = 0;
    int checks = 0;
    QList<QUrl> opened;
    // The lambdas capture by reference, so the counters and the list are declared before commands
    // and outlive it.
    ProductCommands commands(
        QStringLiteral("quillary"), [&] { ++settings; }, [&] { ++checks; },
        [&](const QUrl& url) {
            opened << url;
            return true;
        });
    QMainWindow main;
    const auto items = commands.install(main.menuBar());
    EXPECT_EQ(texts(items.application), (QStringList{"업데이트 확인…", "-", "설정…"}));
    EXPECT_EQ(items.help->title(), QStringLiteral("도움말"));
    EXPECT_EQ(texts(items.help), (QStringList{"웹사이트 열기", "문제 제보…"}));
    EXPECT_EQ(items.settings->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_TRUE(items.check->shortcut().isEmpty());

    items.check->trigger();
    items.settings->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(settings, 1);

    items.website->trigger();
    items.contact->trigger();
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], ProductSupport::websiteUrl(QStringLiteral("quillary")));
    EXPECT_TRUE(opened[0].toString().endsWith(QStringLiteral("/app/quillary/")));
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[1], ProductSupport::contactUrl());
    EXPECT_TRUE(opened[1].path().contains(QLatin1Char(QChar(0x40).toLatin1())));
}

TEST(ProductCommandsTest, SettingsShortcutWorksFromAnyWindow) {
    int settings = 0;
    ProductCommands commands(
        QStringLiteral("quillary"), [&] { ++settings; }, [] {});
    QMainWindow main;
    commands.install(main.menuBar());
    main.show();
    QMainWindow other;
    other.show();
    // Shortcuts are matched against the active window, so each window is activated before its key
    // press. The menu bar belongs to main alone, which makes the press in other the real check.
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    QApplication::setActiveWindow(&main);
    QTest::keyClick(&main, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 2);
}

TEST(ProductCommandsTest, UnparsableAddressesAreDropped) {
    QList<QUrl> opened;
    const OpenLink record = [&](const QUrl& url) {
        opened << url;
        // Reports that the link could not be opened. The last check shows that this answer does
        // not lead to a second attempt.
        return false;
    };
    // The slug makes an address that does not parse, so the opener must not be called at all.
    ProductSupport::openWebsite(QStringLiteral("bad slug with spaces%zz"), record);
    EXPECT_TRUE(opened.isEmpty());
    ProductSupport::openWebsite(QStringLiteral("quillary"), record);
    EXPECT_EQ(opened.size(), 1);
}

// Availability governs only whether the controls can be used. When it is false the toggle still
// tracks the bound value, but a click on the disabled button does nothing, so checks stays 0.
TEST(UpdateSettingsControlsTest, DisabledUnlessAvailable) {
    for (const bool available : {true, false}) {
        State<bool> automatic(true);
        int checks = 0;
        UpdateSettingsControls controls(automatic.binding(), available, [&] { ++checks; });
        EXPECT_EQ(controls.toggle()->objectName(), QStringLiteral("automatic-update-checks"));
        EXPECT_EQ(controls.toggle()->text(), QStringLiteral("새 버전 자동 알림"));
        EXPECT_EQ(controls.checkButton()->text(), QStringLiteral("업데이트 확인…"));
        EXPECT_EQ(controls.toggle()->isEnabled(), available);
        EXPECT_EQ(controls.checkButton()->isEnabled(), available);
        // The toggle shows the bound value either way and follows it.
        EXPECT_TRUE(controls.toggle()->isChecked());
        automatic.setValue(false);
        EXPECT_FALSE(controls.toggle()->isChecked());
        controls.checkButton()->click();
        EXPECT_EQ(checks, available ? 1 : 0);
    }
}

TEST(ProductSettingsSwitchTest, ShowsWhatTheOwnerKept) {
    bool stored = true;
    // The setter drops the write, so stored stays true. The click first unchecks the box on its
    // own, and the control has to read the value again to show it checked.
    Binding<bool> refusing{[&] { return stored; }, [](const bool&) {}, {}};
    UpdateSettingsControls controls(refusing, true, [] {});
    controls.toggle()->click();
    EXPECT_TRUE(controls.toggle()->isChecked());
}
