#include "kit/look/PaletteSurface.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductFont.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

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
    shape.addRoundedRect(QRectF(rect()), Sf(this, radius), Sf(this, radius));
    p.fillPath(shape, color);
}

PaletteRule::PaletteRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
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
// Sets the text colour when the widget is polished and after every palette change; setting an equal colour
// again sends no further change, so this never loops.
class ForegroundKeeper : public QObject {
public:
    ForegroundKeeper(QWidget* widget, PaletteRole role) : QObject(widget), role(role) {
        widget->installEventFilter(this);
        apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish))
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* widget) {
        const QColor color = paletteColor(ArchivePalette::of(widget), role);
        QPalette palette = widget->palette();
        if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color &&
            palette.color(QPalette::ButtonText) == color)
            return;
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        widget->setPalette(palette);
    }

    PaletteRole role;
};

// The text field's colours, kept the same way.
class TextFieldKeeper : public QObject {
public:
    explicit TextFieldKeeper(QLineEdit* field) : QObject(field) {
        field->installEventFilter(this);
        apply(field);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish))
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void apply(QWidget* field) {
        // The scheme comes from the window colour the field inherits from what it is drawn on.
        const ArchivePalette colours = ArchivePalette::of(field);
        QPalette palette = field->palette();
        QPalette wanted = palette;
        wanted.setColor(QPalette::Base, Qt::transparent);
        wanted.setColor(QPalette::Text, colours.ink);
        wanted.setColor(QPalette::Disabled, QPalette::Text, colours.secondary);
        wanted.setColor(QPalette::PlaceholderText, colours.secondary);
        if (wanted == palette)
            return;
        field->setPalette(wanted);
    }
};
} // namespace

void paletteTextField(QLineEdit* field) {
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    new TextFieldKeeper(field);
}

void paletteForeground(QWidget* widget, PaletteRole role) {
    new ForegroundKeeper(widget, role);
}

namespace {
QLabel* paletteText(QLabel* label, const QString& text, double px, QFont::Weight weight, PaletteRole role) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    onInterfaceScale(label, [label, px, weight] {
        QFont font = QFont(label->font());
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
