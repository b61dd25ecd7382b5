/*
 * Converts the display mode between its forms: stored text, optional dark flag, colour scheme and
 * Korean display name. In the optional forms, an empty value stands for following the system. The
 * two binding functions wrap these conversions, so that a control can edit a ProductAppearance
 * while the underlying value stays a string or an optional flag.
 */
#include "kit/appearance/ProductAppearance.h"

#include "platform/Preferences.h"

namespace {
// These three texts are what gets stored; changing one makes choices saved earlier read as
// `system`.
const QString systemRaw = QStringLiteral("system");
const QString lightRaw = QStringLiteral("light");
const QString darkRaw = QStringLiteral("dark");
const QString systemName = QStringLiteral("시스템 설정 따르기");
const QString lightName = QStringLiteral("라이트 모드");
const QString darkName = QStringLiteral("다크 모드");
} // namespace

std::optional<ProductAppearance> ProductAppearance::fromRawValue(const QString& raw) {
    // The comparison is exact, so "Dark" or a text with a space around it gives none.
    if (raw == systemRaw)
        return ProductAppearance(system);
    if (raw == lightRaw)
        return ProductAppearance(light);
    if (raw == darkRaw)
        return ProductAppearance(dark);
    return std::nullopt;
}

QString ProductAppearance::rawValue() const {
    switch (value) {
    case light:
        return lightRaw;
    case dark:
        return darkRaw;
    // `system` leaves the switch and shares the final return, which also gives a value outside the
    // enum a defined result. The other switches here do the same.
    case system:
        break;
    }
    return systemRaw;
}

ProductAppearance ProductAppearance::fromDark(std::optional<bool> isDark) {
    // Having no value is tested first, because an empty optional must not be dereferenced; `false`
    // is a real choice, light.
    if (!isDark)
        return system;
    return *isDark ? dark : light;
}

std::optional<ColorScheme> ProductAppearance::colorScheme() const {
    switch (value) {
    case light:
        return ColorScheme::light;
    case dark:
        return ColorScheme::dark;
    case system:
        break;
    }
    return std::nullopt;
}

// The same answer as colorScheme, so a change to that mapping reaches both the windows and the
// application.
std::optional<ColorScheme> ProductAppearance::appKitAppearance() const {
    return colorScheme();
}

QString ProductAppearance::displayName() const {
    switch (value) {
    case light:
        return lightName;
    case dark:
        return darkName;
    case system:
        break;
    }
    return systemName;
}

Binding<ProductAppearance> ProductAppearance::stored(Preferences& preferences, const QString& key) {
    return storedPreference<ProductAppearance>(
        preferences, key,
        [](const QVariant& raw) {
            // The type is checked before the text, since QVariant would also turn numbers and
            // flags into strings. A value of another type, or an unknown text, reads as `system`.
            return raw.typeId() == QMetaType::QString ? fromRawValue(raw.toString()).value_or(system)
                                                      : ProductAppearance(system);
        },
        [](const ProductAppearance& appearance) { return appearance.rawValue(); });
}

Binding<ProductAppearance> ProductAppearance::binding(const Binding<std::optional<bool>>& isDark) {
    // Reading goes through fromDark and writing through its inverse below, so the three modes
    // survive a round trip; keep the two in step.
    return isDark.map<ProductAppearance>([](const std::optional<bool>& v) { return fromDark(v); },
                                         [](const ProductAppearance& appearance) -> std::optional<bool> {
                                             switch (appearance) {
                                             case light:
                                                 return false;
                                             case dark:
                                                 return true;
                                             case system:
                                                 break;
                                             }
                                             // Choosing `system` writes an empty optional, not
                                             // false, which would force light.
                                             return std::nullopt;
                                         });
}
