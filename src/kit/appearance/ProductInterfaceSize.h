#pragma once

#include "platform/Binding.h"

#include <QString>

#include <array>
#include <optional>

class Preferences;

// The whole-interface zoom: 80 to 130 percent in steps of 10.
class ProductInterfaceSize {
public:
    enum Case { smallest = 80, small = 90, standard = 100, large = 110, larger = 120, largest = 130 };

    constexpr ProductInterfaceSize(Case value = standard) : value(value) {}
    constexpr operator Case() const { return value; }

    static constexpr std::array<Case, 6> allCases{smallest, small, standard, large, larger, largest};

    // Exactly the six percentages; anything else is none.
    static std::optional<ProductInterfaceSize> fromRawValue(int percent);
    constexpr int rawValue() const { return value; }
    constexpr double factor() const { return static_cast<int>(value) / 100.0; }

    static inline const QString preferenceKey = QStringLiteral("productInterfaceSizePercent");

    // The stored size; an absent key or any other number reads as `standard`.
    static ProductInterfaceSize current(const Preferences& preferences);
    // The stored preference as a binding, default `standard`.
    static Binding<ProductInterfaceSize> binding(Preferences& preferences);

private:
    Case value;
};
