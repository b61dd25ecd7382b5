/*
 * Derives light or dark and the drawing colours from a palette at the moment of the call; nothing
 * is cached, so callers ask again when they paint.
 */
#include "kit/appearance/ColorScheme.h"

#include <QWidget>

ColorScheme colorSchemeOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme colorSchemeOf(const QWidget* widget) {
    return colorSchemeOf(widget->palette());
}

namespace productColor {

namespace {
QColor faded(QColor color, double opacity) {
    // Opacity multiplies the alpha already there: a half-transparent colour faded by 0.5 ends at
    // 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}
} // namespace

QColor primary(const QPalette& palette, double opacity) {
    return faded(palette.color(QPalette::WindowText), opacity);
}

QColor secondary(const QPalette& palette, double opacity) {
    return faded(palette.color(QPalette::PlaceholderText), opacity);
}

QColor tint(const QPalette& palette, double opacity) {
    return faded(palette.color(QPalette::Highlight), opacity);
}

QColor rgb(unsigned value) {
    // Bits above the low 24 are ignored and the result is opaque: 0x336699 gives 51, 102, 153.
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

} // namespace productColor
