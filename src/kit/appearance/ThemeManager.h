#pragma once

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QVariant>

#include <optional>

class QApplication;

// The application-wide appearance. Every window draws in Fusion with one of two palettes; "system"
// follows the desktop's colour-scheme preference from the desktop portal, or the palette the
// application started with where there is no portal.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    // Installs the application style (Fusion with interface-size scaling) and starts in `system`, reading the
    // desktop's preference from the portal on the session bus.
    explicit ThemeManager(QObject* parent = nullptr);
    // The same, with the portal on `bus`.
    explicit ThemeManager(QDBusConnection bus, QObject* parent = nullptr);

    ProductAppearance appearance() const { return mode; }
    void setAppearance(ProductAppearance appearance);
    // Applies the bound preference now and after every change of it.
    void follow(const Binding<ProductAppearance>& preference);

    // The scheme in force now.
    ColorScheme scheme() const { return current; }

    // The desktop's preference as last read; none when it states none.
    std::optional<ColorScheme> systemScheme() const { return desktop; }
    void setSystemScheme(std::optional<ColorScheme> scheme);

    static QPalette lightPalette();
    static QPalette darkPalette();

    // The desktop portal's "color-scheme" value, as read or as signalled.
    static std::optional<ColorScheme> schemeFromPortal(QVariant value);

    // The application style: Fusion whose metrics follow each window's interface size.
    static void installStyle();

signals:
    void schemeChanged(ColorScheme scheme);

private slots:
    void portalSettingChanged(const QDBusMessage& message);

private:
    void readPortal(QDBusConnection& bus);
    void apply();

    ProductAppearance mode = ProductAppearance::system;
    std::optional<ColorScheme> desktop;
    ColorScheme startup = ColorScheme::light;
    ColorScheme current = ColorScheme::light;
    bool applied = false;
};
