/*
 * Checks that a simulated desktop, its stored account and the permission dialogs agree on one
 * trusted flag. The dialog tests build a DemoAccount on a temporary folder, hand its scenario to a
 * SimDesktop and attach a DemoPermission to both before the first request. A trust request or the
 * permission page's address goes in through the desktop, and the event loop then runs before the
 * dialogs are looked at. The placement test needs none of this and works on bare rectangles.
 */
#include "platform/sim/DemoPermission.h"

#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sim::DemoPermission;

TEST(DemoPermissionTest, PromptAndSettingsWindowDriveTheStoredTrustFlag) {
    QTemporaryDir dir;
    sim::DemoAccount account(dir.path());
    sim::Scenario scenario = account.load();
    scenario.trusted = false;
    // The scenario passed to the desktop and the value the account stores are separate, so both
    // start untrusted. If the stored flag were already true, reading it back after the tick would
    // prove nothing.
    account.setTrusted(false);
    VirtualClock clock;
    os::Services services;
    services.home = dir.path();
    sim::SimDesktop desk(clock, services, scenario);
    DemoPermission permission(desk, account);

    EXPECT_FALSE(desk.isProcessTrustedWithPrompt(true));
    QCoreApplication::processEvents();
    ASSERT_TRUE(permission.promptDialog());
    EXPECT_TRUE(permission.promptDialog()->isVisible());
    // "설정 열기" opens the demo's settings window.
    const auto buttons = permission.promptDialog()->findChild<QDialogButtonBox*>()->buttons();
    QPushButton* open = nullptr;
    // The button is found by its label; if none carries it, open stays null and the assertion ends
    // the test before the click.
    for (QAbstractButton* b : buttons)
        if (b->text() == DemoPermission::openSettingsLabel)
            open = qobject_cast<QPushButton*>(b);
    ASSERT_TRUE(open);
    open->click();
    ASSERT_TRUE(permission.settingsWindow());
    EXPECT_EQ(permission.settingsWindow()->windowTitle(), DemoPermission::windowTitle);
    auto* check = permission.settingsWindow()->findChild<QCheckBox*>();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(), QStringLiteral("Quillary"));
    EXPECT_FALSE(check->isChecked());
    // setChecked emits toggled but not clicked, so a handler connected to clicked alone would
    // leave the two checks below failing.
    check->setChecked(true);
    EXPECT_TRUE(desk.isProcessTrusted());
    // A second account object on the same folder reads the flag back from storage, so a change
    // held only in memory would not pass.
    EXPECT_TRUE(sim::DemoAccount(dir.path()).load().trusted);

    // The permission page opens the same window.
    permission.settingsWindow()->hide();
    EXPECT_TRUE(desk.openUrl(QUrl(QString::fromLatin1(apps::permissionPageUrl))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(permission.settingsWindow()->isVisible());
    EXPECT_TRUE(check->isChecked());
}

// Opened together, the settings window stands beside the prompt and leaves its buttons free.
TEST(DemoPermissionTest, TheSettingsWindowOpensBesideThePromptNotOverIt) {
    QTemporaryDir dir;
    sim::DemoAccount account(dir.path());
    sim::Scenario scenario = account.load();
    scenario.trusted = false;
    VirtualClock clock;
    os::Services services;
    services.home = dir.path();
    sim::SimDesktop desk(clock, services, scenario);
    DemoPermission permission(desk, account);

    // The application asks for the prompt and opens the permission page at once.
    EXPECT_FALSE(desk.isProcessTrustedWithPrompt(true));
    EXPECT_TRUE(desk.openUrl(QUrl(QString::fromLatin1(apps::permissionPageUrl))));
    QCoreApplication::processEvents();
    QDialog* prompt = permission.promptDialog();
    QDialog* settings = permission.settingsWindow();
    ASSERT_TRUE(prompt && settings);
    ASSERT_TRUE(prompt->isVisible() && settings->isVisible());
    EXPECT_FALSE(settings->frameGeometry().intersects(prompt->frameGeometry()));
    const QRect screen = prompt->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(prompt->frameGeometry()));
    EXPECT_TRUE(screen.contains(settings->frameGeometry()));
}

TEST(DemoPermissionTest, BesideThePromptIsWhereThereIsRoom) {
    const QRect screen(0, 0, 1000, 700);
    const QSize size(260, 80);
    const struct {
        const char* label;
        QRect prompt;
        QPoint expected;
    } cases[] = {
        {"room on the right", QRect(300, 300, 320, 140), QPoint(636, 300)},
        {"only the left has room", QRect(600, 300, 320, 140), QPoint(324, 300)},
        {"neither side: below", QRect(100, 200, 800, 140), QPoint(100, 356)},
        {"nor below: above", QRect(100, 560, 800, 140), QPoint(100, 464)},
        {"nowhere: kept on the screen", QRect(0, 0, 1000, 700), QPoint(740, 0)},
    };
    for (const auto& c : cases) {
        // With a gap of 16, the first prompt puts the window at x = 300 + 320 + 16 = 636, and 636
        // + 260 still fits in 1000. The second would need 936 + 260 = 1196, so the left is used:
        // 600 - 16 - 260 = 324.
        const QPoint at = DemoPermission::besidePrompt(c.prompt, size, screen, 16);
        EXPECT_EQ(at, c.expected) << c.label;
        EXPECT_TRUE(screen.contains(QRect(at, size))) << c.label;
    }
}
