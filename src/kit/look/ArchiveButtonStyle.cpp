/*
 * Turns a button's kind and state into colours, and paints a push button from them without the
 * platform style. `look` decides ink, fill, border and opacity without touching a widget;
 * `paintEvent` asks for them afresh on each repaint, then draws the box, leading symbol, title and
 * trailing symbol. `sizeHint` and `paintEvent` add up the same content width separately, so a
 * change to the symbol size or gap must be made in both.
 */
#include "kit/look/ArchiveButtonStyle.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ArchiveButtonStyle::Look ArchiveButtonStyle::look(const ArchivePalette& palette, bool pressed,
                                                  bool enabled) const {
    // A disabled button ignores the press and differs from an idle one by its opacity alone.
    const bool down = pressed && enabled;
    Look out;
    out.opacity = enabled ? 1.0 : disabledOpacity;
    switch (kind) {
    case Kind::primary: {
        out.ink = ArchivePalette::buttonInk();
        QColor fill = ArchivePalette::gold();
        if (down)
            fill.setAlphaF(pressedPrimaryOpacity);
        out.fill = fill;
        break;
    }
    case Kind::outline:
        out.ink = palette.ink;
        if (down)
            out.fill = palette.hover;
        out.border = palette.rule;
        break;
    // Fill and border stay unset at rest, and `paintEvent` skips what is unset, so only the ink is
    // drawn.
    case Kind::quiet:
        out.ink = palette.ink;
        if (down)
            out.fill = palette.hover;
        break;
    }
    return out;
}

namespace {
constexpr double symbolGap = 5;
} // namespace

ArchiveButton::ArchiveButton(ArchiveButtonStyle::Kind kind, const QString& title, QWidget* parent)
    : QPushButton(title, parent), style{kind} {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    // The fixed policy makes `sizeHint` the size that layouts use, which is why the setters below
    // call `updateGeometry`.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    productFont::apply(this, TextStyle::callout, QFont::DemiBold);
    onInterfaceScale(this, [this] { updateGeometry(); });
}

// An empty name removes the symbol and its gap. The explicit `update` is needed because swapping
// one symbol for another leaves the size as it was, and no resize would then repaint the button.
void ArchiveButton::setLeadingSymbol(const QString& symbol) {
    leading = symbol;
    updateGeometry();
    update();
}

void ArchiveButton::setTrailingSymbol(const QString& symbol) {
    trailing = symbol;
    updateGeometry();
    update();
}

// Painting does not read the inset, it only changes the height asked for, so no repaint is
// requested here.
void ArchiveButton::setVerticalInset(double px) {
    verticalInset = px;
    updateGeometry();
}

// At a scale of 1, a title 60 wide in a font 20 high with one symbol needs 60 + 18 + 5 = 83, plus
// the padding on both sides. Rounding up keeps a fraction from being cut off.
QSize ArchiveButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double symbol = metrics.height() * 0.9;
    double width = metrics.horizontalAdvance(text());
    if (!leading.isEmpty())
        width += symbol + Sf(this, symbolGap);
    if (!trailing.isEmpty())
        width += symbol + Sf(this, symbolGap);
    width += 2 * Sf(this, ArchiveButtonStyle::horizontalPadding);
    const double height =
        std::max(Sf(this, ArchiveButtonStyle::minimumHeight), metrics.height() + 2 * Sf(this, verticalInset));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize ArchiveButton::minimumSizeHint() const {
    return sizeHint();
}

void ArchiveButton::paintEvent(QPaintEvent*) {
    const ArchiveButtonStyle::Look look = style.look(ArchivePalette::of(this), isDown(), isEnabled());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF box = QRectF(rect());
    const double radius = Sf(this, ArchiveButtonStyle::cornerRadius);
    if (look.fill) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        p.fillPath(shape, *look.fill);
    }
    if (look.border) {
        // A stroke is centred on its path, so the path is drawn in by half the width to keep the
        // whole border inside the widget. The radius shrinks by the same half, so the border's
        // outer edge follows the corners of the fill.
        const double half = ArchiveButtonStyle::borderWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
        p.setPen(QPen(*look.border, ArchiveButtonStyle::borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(edge);
    }

    const QFontMetricsF metrics(font());
    const double symbol = metrics.height() * 0.9;
    const double gap = Sf(this, symbolGap);
    double content = metrics.horizontalAdvance(text());
    if (!leading.isEmpty())
        content += symbol + gap;
    if (!trailing.isEmpty())
        content += symbol + gap;
    // Symbols and title are centred as one group: content 83 wide in a box 107 wide starts at 53.5
    // - 41.5 = 12.
    double x = box.center().x() - content / 2;
    const double mid = box.center().y();
    if (!leading.isEmpty()) {
        productSymbol::paint(p, QRectF(x, mid - symbol / 2, symbol, symbol), leading, look.ink);
        x += symbol + gap;
    }
    p.setPen(look.ink);
    p.setFont(font());
    const double textWidth = metrics.horizontalAdvance(text());
    // The extra unit of width keeps rounding from clipping the last glyph; `x` below advances by
    // the measured width without it.
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth + gap;
    if (!trailing.isEmpty())
        productSymbol::paint(p, QRectF(x, mid - symbol / 2, symbol, symbol), trailing, look.ink);
}
