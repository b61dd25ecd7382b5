#pragma once

#include <QLabel>

class QWidget;

// A text label that assistive technology reads as a heading.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit HeadingLabel(QWidget* parent = nullptr);
};

namespace productAccessibility {
// Keeps a decorative widget of the module's own (a symbol, an icon tile, a preview; not a standard Qt
// widget, whose built-in interface wins) away from assistive technology. Call it in the widget's
// constructor, before anything asks for its accessible interface.
void hide(QWidget* widget);
} // namespace productAccessibility
