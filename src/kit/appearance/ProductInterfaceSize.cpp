/*
 * Maps a stored percentage to one of the six interface sizes. Plain reads and the binding share
 * one conversion, so both fall back alike.
 */
#include "kit/appearance/ProductInterfaceSize.h"

#include "platform/Preferences.h"

std::optional<ProductInterfaceSize> ProductInterfaceSize::fromRawValue(int percent) {
    for (Case size : allCases)
        if (size == percent)
            return ProductInterfaceSize(size);
    return std::nullopt;
}

namespace {
// An invalid or non-numeric QVariant converts to 0, which is no case, so it reads as 100; so does
// 95.
ProductInterfaceSize readStored(const QVariant& stored) {
    return ProductInterfaceSize::fromRawValue(stored.toInt()).value_or(ProductInterfaceSize::standard);
}
} // namespace

ProductInterfaceSize ProductInterfaceSize::current(const Preferences& preferences) {
    return readStored(preferences.value(preferenceKey));
}

Binding<ProductInterfaceSize> ProductInterfaceSize::binding(Preferences& preferences) {
    return storedPreference<ProductInterfaceSize>(
        preferences, preferenceKey, readStored,
        [](const ProductInterfaceSize& size) { return size.rawValue(); });
}
