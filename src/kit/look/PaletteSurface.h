#pragma once

#include "kit/look/ArchivePalette.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <optional>

// Which palette colour a surface or a text takes.
enum class PaletteRole { canvas, ink, secondary, rule, hover, rail, railSelection, selectionIcon };

QColor paletteColor(const ArchivePalette& palette, PaletteRole role);

// A widget filled with one palette colour, optionally in a rounded rectangle; it follows the scheme.
class PaletteSurface : public QWidget {
    Q_OBJECT
public:
    explicit PaletteSurface(PaletteRole fill, QWidget* parent = nullptr);

    // Corner radius at 100 %; 0 fills the whole rectangle.
    void setCornerRadius(double px);
    void setFill(PaletteRole fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteRole role;
    double radius = 0;
};

// A 1-point line in the palette's rule colour.
class PaletteRule : public QWidget {
    Q_OBJECT
public:
    PaletteRule(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps `widget`'s text in a palette colour, applied again whenever the scheme changes.
void paletteForeground(QWidget* widget, PaletteRole role);

// Makes `field` a plain text field drawn on a palette fill: no frame or background of its own, typed text
// in ink and the placeholder in the secondary colour, given again whenever the scheme changes.
void paletteTextField(QLineEdit* field);

// A plain-text label in a palette colour at `px` logical pixels (scaled with the window).
QLabel* paletteLabel(const QString& text, double px, QFont::Weight weight, PaletteRole role,
                     QWidget* parent = nullptr);
// The same, read as a heading by assistive technology.
QLabel* paletteHeading(const QString& text, double px, QFont::Weight weight, PaletteRole role,
                       QWidget* parent = nullptr);
