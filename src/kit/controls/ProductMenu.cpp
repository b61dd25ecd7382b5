/*
 * Marks actions as destructive with a dynamic property and colours them while the menu fills in
 * their style options. The mark stays with the QAction, but the red comes from initStyleOption(),
 * so a plain QMenu showing the same action leaves it uncoloured.
 */
#include "kit/controls/ProductMenu.h"

#include "kit/appearance/ColorScheme.h"

#include <QAction>
#include <QStyleOptionMenuItem>
#include <QVariant>

namespace {
constexpr const char* destructiveProperty = "productDestructive";
} // namespace

ProductMenu::ProductMenu(QWidget* parent) : QMenu(parent) {}

QAction* ProductMenu::addDestructiveAction(const QString& text, const QObject* context,
                                           std::function<void()> action) {
    QAction* item = addAction(text, context, std::move(action));
    markDestructive(item);
    return item;
}

void ProductMenu::markDestructive(QAction* action) {
    action->setProperty(destructiveProperty, true);
}

bool ProductMenu::isDestructive(const QAction* action) {
    return action && action->property(destructiveProperty).toBool();
}

QColor ProductMenu::destructiveColor(const QPalette& palette) {
    // The system red of each scheme.
    return colorSchemeOf(palette) == ColorScheme::dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x00, 0x15);
}

void ProductMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // The order matters: isDestructive() is false for a null action, so isEnabled() is not called
    // on one. Disabled items keep their usual colour.
    if (!isDestructive(action) || !action->isEnabled())
        return;
    // Only the text at rest turns red; the highlighted item keeps the highlight's text colour.
    const QColor red = destructiveColor(palette());
    // Styles differ in which of these roles they use for menu text.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, red);
}
