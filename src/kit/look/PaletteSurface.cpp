/*
 * Colours widgets from the palette in two ways. Surfaces and rules keep no colour and look it up
 * at each paint, while text widgets get theirs written into their QPalette by a PaletteKeeper that
 * listens to their events. The label builders add a font that follows the interface scale, then
 * hand the colour to `paletteForeground`.
 */
#include "kit/look/PaletteSurface.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductFont.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <utility>

QColor paletteColor(const ArchivePalette& palette, PaletteRole role) {
    switch (role) {
    case PaletteRole::canvas:
        return palette.canvas;
    case PaletteRole::ink:
        return palette.ink;
    case PaletteRole::secondary:
        return palette.secondary;
    case PaletteRole::rule:
        return palette.rule;
    case PaletteRole::hover:
        return palette.hover;
    case PaletteRole::rail:
        return palette.rail;
    case PaletteRole::railSelection:
        return palette.railSelection;
    case PaletteRole::selectionIcon:
        return palette.selectionIcon;
    }
    // Reached only by a value outside the enumerators, such as a cast integer. With no `default`
    // in the switch, a compiler can warn when a new role has no case.
    return palette.ink;
}

PaletteSurface::PaletteSurface(PaletteRole fill, QWidget* parent) : QWidget(parent), role(fill) {}

void PaletteSurface::setCornerRadius(double px) {
    radius = px;
    update();
}

void PaletteSurface::setFill(PaletteRole fill) {
    role = fill;
    update();
}

void PaletteSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor color = paletteColor(ArchivePalette::of(this), role);
    if (radius <= 0) {
        p.fillRect(rect(), color);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The stored radius stays at its 100 % value and is scaled here, so a change of interface size
    // does not have to rewrite it.
    shape.addRoundedRect(QRectF(rect()), Sf(this, radius), Sf(this, radius));
    p.fillPath(shape, color);
}

PaletteRule::PaletteRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    // The line is fixed across its thickness and expands along its length. The 1 is not passed
    // through the interface scale, so the rule stays thin at larger sizes.
    if (orientation == Qt::Vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void PaletteRule::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).rule);
}

namespace {
// Applies a widget's colours when it is polished and after every palette change; an apply that finds the
// colours already set changes nothing, so no further change is sent and this never loops.
class PaletteKeeper : public QObject {
public:
    // The widget becomes the keeper's parent and deletes it, so callers create one with `new` and
    // keep no pointer.
    PaletteKeeper(QWidget* widget, std::function<void(QWidget*)> apply)
        : QObject(widget), apply(std::move(apply)) {
        widget->installEventFilter(this);
        // The parameter hides the member of the same name and has been moved from, so `this->` is
        // needed to reach the stored function. This first call sets the colours without waiting
        // for an event.
        this->apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish))
            apply(static_cast<QWidget*>(watched));
        // False passes the event on, so the widget still handles its own palette change and
        // polish.
        return false;
    }

private:
    std::function<void(QWidget*)> apply;
};

void applyForeground(QWidget* widget, PaletteRole role) {
    const QColor color = paletteColor(ArchivePalette::of(widget), role);
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color &&
        palette.color(QPalette::ButtonText) == color)
        return;
    // Without a colour group, setColor writes active, inactive and disabled alike, so the text
    // keeps this colour when the widget is disabled.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void applyTextField(QWidget* field) {
    // The scheme comes from the window colour the field inherits from what it is drawn on.
    const ArchivePalette colours = ArchivePalette::of(field);
    QPalette palette = field->palette();
    QPalette wanted = palette;
    // A transparent base lets the surface behind the field show through.
    wanted.setColor(QPalette::Base, Qt::transparent);
    wanted.setColor(QPalette::Text, colours.ink);
    // Must follow the ink line: that call writes all groups and would overwrite this disabled
    // colour if it came later.
    wanted.setColor(QPalette::Disabled, QPalette::Text, colours.secondary);
    wanted.setColor(QPalette::PlaceholderText, colours.secondary);
    if (wanted == palette)
        return;
    field->setPalette(wanted);
}
} // namespace

void paletteTextField(QLineEdit* field) {
    field->setFrame(false);
    // Turns off the native focus ring on macOS.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    new PaletteKeeper(field, applyTextField);
}

void paletteForeground(QWidget* widget, PaletteRole role) {
    new PaletteKeeper(widget, [role](QWidget* w) { applyForeground(w, role); });
}

namespace {
QLabel* paletteText(QLabel* label, const QString& text, double px, QFont::Weight weight, PaletteRole role) {
    // Set before the text so that a string such as "<b>" is shown literally and not detected as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    onInterfaceScale(label, [label, px, weight] {
        // Starting from the label's current font keeps its family and other attributes. The size
        // comes from `px` and not from the current size, so repeated scale changes do not
        // compound.
        QFont font = QFont(label->font());
        // Rounds to the nearest pixel, so 16.25 gives 16 and 16.5 gives 17, and never goes below
        // 1, the least Qt accepts.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(Sf(label, px)))));
        font.setWeight(weight);
        label->setFont(font);
    });
    paletteForeground(label, role);
    return label;
}
} // namespace

QLabel* paletteLabel(const QString& text, double px, QFont::Weight weight, PaletteRole role,
                     QWidget* parent) {
    return paletteText(new QLabel(parent), text, px, weight, role);
}

QLabel* paletteHeading(const QString& text, double px, QFont::Weight weight, PaletteRole role,
                       QWidget* parent) {
    return paletteText(new HeadingLabel(parent), text, px, weight, role);
}
