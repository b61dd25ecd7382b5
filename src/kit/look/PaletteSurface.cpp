#include "kit/look/PaletteSurface.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductFont.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QColor archiveColor(const ArchivePalette& palette, ArchiveRole role) {
    switch (role) {
    case ArchiveRole::canvas:
        return palette.canvas;
    case ArchiveRole::ink:
        return palette.ink;
    case ArchiveRole::secondary:
        return palette.secondary;
    case ArchiveRole::rule:
        return palette.rule;
    case ArchiveRole::hover:
        return palette.hover;
    case ArchiveRole::rail:
        return palette.rail;
    case ArchiveRole::railSelection:
        return palette.railSelection;
    case ArchiveRole::selectionIcon:
        return palette.selectionIcon;
    }
    return palette.ink;
}

ArchiveSurface::ArchiveSurface(ArchiveRole fill, QWidget* parent) : QWidget(parent), role(fill) {}

void ArchiveSurface::setCornerRadius(double px) {
    radius = px;
    update();
}

void ArchiveSurface::setFill(ArchiveRole fill) {
    role = fill;
    update();
}

void ArchiveSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor color = archiveColor(ArchivePalette::of(this), role);
    if (radius <= 0) {
        p.fillRect(rect(), color);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Sf(this, radius), Sf(this, radius));
    p.fillPath(shape, color);
}

ArchiveRule::ArchiveRule(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void ArchiveRule::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).rule);
}

namespace {
// Sets the text colour when the widget is polished and after every palette change; setting an equal colour
// again sends no further change, so this never loops.
class ForegroundKeeper : public QObject {
public:
    ForegroundKeeper(QWidget* widget, ArchiveRole role) : QObject(widget), role(role) {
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
        const QColor color = archiveColor(ArchivePalette::of(widget), role);
        QPalette palette = widget->palette();
        if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color &&
            palette.color(QPalette::ButtonText) == color)
            return;
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        widget->setPalette(palette);
    }

    ArchiveRole role;
};
} // namespace

void archiveForeground(QWidget* widget, ArchiveRole role) {
    new ForegroundKeeper(widget, role);
}

QLabel* archiveLabel(const QString& text, double px, QFont::Weight weight, ArchiveRole role,
                     QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    onInterfaceScale(label, [label, px, weight] {
        QFont font = QFont(label->font());
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(Sf(label, px)))));
        font.setWeight(weight);
        label->setFont(font);
    });
    archiveForeground(label, role);
    return label;
}
