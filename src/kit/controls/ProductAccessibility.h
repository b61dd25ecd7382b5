#pragma once

#include <QLabel>
#include <QPushButton>

class QWidget;

// A text label that assistive technology reads as a heading.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit HeadingLabel(QWidget* parent = nullptr);
};

// A push button that assistive technology reads with a value beside its name (the folder a button opens, the
// setting it shows), and presses like any button.
class ValueButton : public QPushButton {
    Q_OBJECT
public:
    explicit ValueButton(QWidget* parent = nullptr);

    QString accessibleValue() const { return value; }
    void setAccessibleValue(const QString& value);

private:
    QString value;
};

namespace productAccessibility {
// Keeps a decorative widget of the module's own (a symbol, an icon tile, a preview; not a standard Qt
// widget, whose built-in interface wins) away from assistive technology. Call it in the widget's
// constructor, before anything asks for its accessible interface.
void hide(QWidget* widget);
} // namespace productAccessibility
