#include "platform/sim/DemoPermission.h"

#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sim::DemoPermission;

TEST(DemoPermissionTest, PromptAndSettingsWindowDriveTheStoredTrustFlag) {
    QTemporaryDir dir;
    sim::DemoAccount account(dir.path());
    sim::Scenario scenario = account.load();
    scenario.trusted = false;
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
    check->setChecked(true);
    EXPECT_TRUE(desk.isProcessTrusted());
    EXPECT_TRUE(sim::DemoAccount(dir.path()).load().trusted);

    // The permission page opens the same window.
    permission.settingsWindow()->hide();
    EXPECT_TRUE(desk.openUrl(QUrl(QString::fromLatin1(apps::permissionPageUrl))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(permission.settingsWindow()->isVisible());
    EXPECT_TRUE(check->isChecked());
}
