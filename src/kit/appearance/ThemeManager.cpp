/*
 * Decides between a light and a dark palette and sets it for the whole application. apply() ranks
 * three inputs: the chosen appearance, then the desktop's preference from the settings portal on
 * D-Bus, then the scheme found at startup. The setters store their input and call apply(), which
 * changes the palette and emits schemeChanged only on the first run or when the result differs.
 */
#include "kit/appearance/ThemeManager.h"

#include "kit/appearance/ProductInterfaceScale.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStyle>
#include <QStyleFactory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

// 1 = prefer dark, 2 = prefer light, 0 = no preference; the reply nests the number in variants.
std::optional<ColorScheme> ThemeManager::schemeFromPortal(QVariant value) {
    // Unwraps as many layers as there are, so the reply to Read and the argument of SettingChanged
    // may nest the number differently.
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint code = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (code == 1)
        return ColorScheme::dark;
    if (code == 2)
        return ColorScheme::light;
    // No preference and unknown codes give none, which lets apply() fall back to the startup
    // scheme.
    return std::nullopt;
}

ThemeManager::ThemeManager(QObject* parent) : ThemeManager(QDBusConnection::sessionBus(), parent) {}

ThemeManager::ThemeManager(QDBusConnection bus, QObject* parent) : QObject(parent) {
    // Has to be read first: apply() replaces the application palette, after which the original
    // scheme can no longer be told from it.
    startup = colorSchemeOf(QApplication::palette());
    installStyle();
    // The signal is connected before the value is read, so a change between the two is not missed.
    // Without a session bus the desktop's preference is left unset here.
    if (bus.isConnected()) {
        // The slot takes the whole message: QtDBus refuses a slot typed (QString, QString, QDBusVariant)
        // here.
        bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QDBusMessage)));
        readPortal(bus);
    }
    // This first run emits schemeChanged before a caller can have connected to it.
    apply();
}

void ThemeManager::installStyle() {
    // A style of this class that is already installed is kept; a new one is owned by QApplication.
    if (!qobject_cast<InterfaceScaleStyle*>(QApplication::style()))
        QApplication::setStyle(new InterfaceScaleStyle);
}

void ThemeManager::setAppearance(ProductAppearance appearance) {
    mode = appearance;
    apply();
}

void ThemeManager::follow(const Binding<ProductAppearance>& preference) {
    setAppearance(preference());
    // The lambda holds its own copy of the binding, since the reference need not outlive this
    // call.
    preference.onChange(this, [this, preference] { setAppearance(preference()); });
}

void ThemeManager::setSystemScheme(std::optional<ColorScheme> scheme) {
    desktop = scheme;
    apply();
}

// Blocks for at most 1000 ms. An error, a timeout or an empty reply leaves the stored preference
// as it was. Sets the field directly, because the constructor calls apply() right after.
void ThemeManager::readPortal(QDBusConnection& bus) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        desktop = schemeFromPortal(reply.arguments().constFirst());
}

void ThemeManager::portalSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The portal sends this signal for other settings too, so group and key are compared. The size
    // is tested first to keep the indexes in range.
    if (args.size() == 3 && args[0].toString() == appearanceGroup && args[1].toString() == colorSchemeKey)
        setSystemScheme(schemeFromPortal(args[2]));
}

void ThemeManager::apply() {
    // A light mode wins over a dark desktop. A mode without a scheme of its own takes the
    // desktop's, and if that is none as well, the startup scheme.
    const ColorScheme scheme = mode.colorScheme().value_or(desktop.value_or(startup));
    if (applied && scheme == current)
        return;
    applied = true;
    // Stored before the palette and the signal go out, so a nested apply() with the same result
    // returns early.
    current = scheme;
    QApplication::setPalette(scheme == ColorScheme::dark ? darkPalette() : lightPalette());
    emit schemeChanged(scheme);
}

// Roles not set here, such as Button and Text, come from the installed style's palette, so
// installStyle() has to run before this.
QPalette ThemeManager::lightPalette() {
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEE));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF4, 0xF4, 0xF6));
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 0x80));
    palette.setColor(QPalette::Link, QColor(0x0A, 0x6C, 0xD6));
    return palette;
}

// Takes nothing from the style's standard palette, unlike lightPalette(), and therefore also sets
// the shading roles from Light to Shadow.
QPalette ThemeManager::darkPalette() {
    QPalette palette;
    const QColor window(0x2A, 0x2A, 0x2D);
    const QColor base(0x1E, 0x1E, 0x20);
    const QColor button(0x3A, 0x3A, 0x3E);
    const QColor text(0xEC, 0xEC, 0xEE);
    const QColor disabled(0x80, 0x80, 0x85);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    palette.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3E));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xFF, 0xFF, 0xFF, 0x8C));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xFF, 0x6B, 0x6B));
    palette.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4F));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1C));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4D, 0xA3, 0xFF));
    palette.setColor(QPalette::LinkVisited, QColor(0xA3, 0x8B, 0xFF));
    // setColor() without a group writes to all groups, so the disabled colours have to follow the
    // general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x55));
    return palette;
}
