#pragma once

#include "kit/appearance/ColorScheme.h"
#include "platform/Binding.h"

#include <QString>

#include <array>
#include <optional>

class Preferences;

// The display mode: follow the desktop's light or dark mode, or force one.
class ProductAppearance {
public:
    enum Case { system, light, dark };

    constexpr ProductAppearance(Case value = system) : value(value) {}
    constexpr operator Case() const { return value; }

    static constexpr std::array<Case, 3> allCases{system, light, dark};

    // Exactly "system", "light" or "dark"; anything else is none.
    static std::optional<ProductAppearance> fromRawValue(const QString& raw);
    QString rawValue() const;

    // None follows the system, true is dark, false is light.
    static ProductAppearance fromDark(std::optional<bool> dark);

    // The scheme a window's content is drawn in; none follows the system.
    std::optional<ColorScheme> colorScheme() const;
    // The application-wide appearance, made afresh on every call; none follows the system.
    std::optional<ColorScheme> appKitAppearance() const;

    // The name the picker shows.
    QString displayName() const;

    // A stored preference of this type under `key`, default `system`.
    static Binding<ProductAppearance> stored(Preferences& preferences, const QString& key);
    // The optional-Bool form of a binding (none = system, true = dark, false = light).
    static Binding<ProductAppearance> binding(const Binding<std::optional<bool>>& dark);

private:
    Case value;
};
