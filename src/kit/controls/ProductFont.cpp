/*
 * Turns text styles into fonts by scaling one fixed pixel size per style on top of the application
 * font; apply() works the font out again from the widget's current scale whenever its callback
 * runs.
 */
#include "kit/controls/ProductFont.h"

#include "kit/appearance/ProductInterfaceScale.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

namespace productFont {

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::caption:
        return 10;
    }
    return 13;
}

QFont font(TextStyle style, double factor, std::optional<QFont::Weight> weight) {
    QFont f = QApplication::font();
    // Rounds to the nearest pixel: caption at 1.25 is 12.5 and becomes 13. The floor of 1 is there
    // because QFont refuses a pixel size of 0.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize(style) * factor))));
    f.setWeight(weight.value_or(style == TextStyle::headline ? QFont::DemiBold : QFont::Normal));
    return f;
}

void apply(QWidget* widget, TextStyle style, std::optional<QFont::Weight> weight) {
    onInterfaceScale(
        widget, [widget, style, weight] { widget->setFont(font(style, interfaceScaleOf(widget), weight)); });
}

} // namespace productFont
