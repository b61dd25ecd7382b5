#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Light or dark, as a window's content is drawn.
enum class ColorScheme { light, dark };

// The scheme a palette draws: a window colour darker than mid-grey means dark.
ColorScheme colorSchemeOf(const QPalette& palette);
ColorScheme colorSchemeOf(const QWidget* widget);

// The few styles the views draw with, always taken from the current palette so a switch of
// appearance re-colours everything.
namespace productColor {
// Text and symbols ("primary" style), optionally faded to `opacity`.
QColor primary(const QPalette& palette, double opacity = 1.0);
// The secondary style: dimmed text.
QColor secondary(const QPalette& palette, double opacity = 1.0);
// The tint: the accent of the selected state.
QColor tint(const QPalette& palette, double opacity = 1.0);
// An sRGB colour written as 0xRRGGBB.
QColor rgb(unsigned value);
} // namespace productColor
