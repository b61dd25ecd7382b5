/*
 * Builds the application and help menus and the row of update controls, and hands what the user
 * picks to callbacks supplied from outside. The connections hold their own copies of those
 * callbacks, so the menus do not depend on the ProductCommands object after install() returns. An
 * empty callback makes its item do nothing. Support addresses are looked up when an item is
 * chosen, not when the menu is built.
 */
#include "kit/controls/ProductCommands.h"

#include "kit/settings/ProductSettingsGroup.h"
#include "updater/ProductLinks.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace ProductSupport {

std::optional<QUrl> websiteUrl(const QString& slug) {
    return ProductLinks::appPage(slug);
}

std::optional<QUrl> contactUrl() {
    return ProductLinks::contact();
}

void openWebsite(const QString& slug, const OpenLink& open) {
    // Opens nothing when there is no address for the slug or no opener was given.
    if (const auto url = websiteUrl(slug); url && open)
        open(*url);
}

void openContact(const OpenLink& open) {
    if (const auto url = contactUrl(); url && open)
        open(*url);
}

} // namespace ProductSupport

// Parameters and members share names here: inside each initialiser's parentheses the name means
// the parameter, which is moved into the member.
ProductCommands::ProductCommands(QString slug, std::function<void()> settings, std::function<void()> check,
                                 OpenLink open)
    : appSlug(std::move(slug)), settings(std::move(settings)), check(std::move(check)),
      open(std::move(open)) {}

// The menus and actions belong to the bar, so the returned pointers are valid only while it lives.
ProductCommands::Items ProductCommands::install(QMenuBar* bar) const {
    Items items;
    // Qt falls back to the application's name when no display name is set.
    QString appName = QGuiApplication::applicationDisplayName();
    items.application = bar->addMenu(appName);
    items.check = items.application->addAction(AppMenuText::check);
    // The callback is copied into the lambda instead of capturing this, and the action as context
    // ends the connection when it is deleted.
    QObject::connect(items.check, &QAction::triggered, items.check, [check = check] {
        if (check)
            check();
    });
    items.application->addSeparator();
    items.settings = items.application->addAction(AppMenuText::settings);
    items.settings->setShortcut(settingsShortcut);
    // The shortcut works from every window of the application, not just the one that holds this
    // bar.
    items.settings->setShortcutContext(Qt::ApplicationShortcut);
    // Without this, Qt on macOS may judge the item by its text and move it into the system's
    // application menu.
    items.settings->setMenuRole(QAction::NoRole);
    QObject::connect(items.settings, &QAction::triggered, items.settings, [settings = settings] {
        if (settings)
            settings();
    });

    items.help = bar->addMenu(helpMenu);
    items.website = items.help->addAction(website);
    QObject::connect(items.website, &QAction::triggered, items.website,
                     [slug = appSlug, open = open] { ProductSupport::openWebsite(slug, open); });
    items.contact = items.help->addAction(contact);
    QObject::connect(items.contact, &QAction::triggered, items.contact,
                     [open = open] { ProductSupport::openContact(open); });
    return items;
}

UpdateSettingsControls::UpdateSettingsControls(Binding<bool> automatic, bool available,
                                               std::function<void()> check, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    automaticSwitch = new ProductSettingsSwitch(AppMenuText::automatic, std::move(automatic), this);
    automaticSwitch->setObjectName(automaticIdentifier);
    // Where updates are not available, the switch and the button stay visible but disabled.
    automaticSwitch->setEnabled(available);
    button = new QPushButton(AppMenuText::check, this);
    button->setEnabled(available);
    row->addWidget(automaticSwitch);
    // The stretch takes the spare width, keeping the switch and the button at opposite ends.
    row->addStretch(1);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [check = std::move(check)] {
        if (check)
            check();
    });
}
