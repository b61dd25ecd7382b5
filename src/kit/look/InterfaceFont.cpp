/*
 * Rebuilds the widget's font from the application font whenever the scale callback runs, which
 * discards changes made to the widget's own font in between.
 */
#include "kit/look/InterfaceFont.h"

#include "kit/appearance/ProductInterfaceScale.h"

#include <QApplication>
#include <QWidget>

void setInterfaceFont(QWidget* widget, double px, QFont::Weight weight, std::optional<double> letterSpacing) {
    onInterfaceScale(widget, [widget, px, weight, letterSpacing] {
        QFont font = QApplication::font();
        // Qt rejects pixel sizes below 1.
        font.setPixelSize(std::max(1, S(widget, px)));
        font.setWeight(weight);
        if (letterSpacing)
            font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
        widget->setFont(font);
    });
}
