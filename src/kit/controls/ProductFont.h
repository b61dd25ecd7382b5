#pragma once

#include <QFont>

#include <optional>

class QWidget;

// The text styles of the views, in logical pixels at 100 %.
enum class TextStyle { title, title2, title3, headline, body, callout, subheadline, caption };

namespace productFont {
// The style's pixel size at 100 %.
int pixelSize(TextStyle style);
// The style's font at `factor`; `weight` replaces the style's own weight.
QFont font(TextStyle style, double factor = 1.0, std::optional<QFont::Weight> weight = std::nullopt);
// Gives `widget` the style's font, kept in step with its window's interface size.
void apply(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
} // namespace productFont
