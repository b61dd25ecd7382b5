#pragma once

#include "updates/ColorScheme.h"
#include "updates/ProductAppearance.h"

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
    // Installs the application style (Fusion with interface-size scaling) and starts in `system`.
    explicit ThemeManager(QObject* parent = nullptr);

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

    // The application style: Fusion whose metrics follow each window's interface size.
    static void installStyle();

signals:
    void schemeChanged(ColorScheme scheme);

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    void apply();

    ProductAppearance mode = ProductAppearance::system;
    std::optional<ColorScheme> desktop;
    ColorScheme startup = ColorScheme::light;
    ColorScheme current = ColorScheme::light;
    bool applied = false;
};
