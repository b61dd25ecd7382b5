/*
 * Picks a pane's gradient colours from its identifier and paints its icon in layers from back to
 * front: shadow, tile, border, symbol. `paint` takes the colours as an argument and does not call
 * `colors` itself, so a caller joins the two. Sizes derive from `side`, so the tile keeps its
 * proportions, apart from a minimum border width.
 */
#include "kit/settings/ProductPaneIcon.h"

#include "kit/controls/ProductSymbol.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ProductPaneIcon {

QList<QColor> colors(const QString& paneId, const QStringList& extraIds) {
    using productColor::rgb;
    if (paneId == QLatin1String("general") || paneId == QLatin1String("developer"))
        return {rgb(0xAFB5C0), rgb(0x626876)};
    if (paneId == QLatin1String("updates"))
        return {rgb(0x74EBB8), rgb(0x12B091)};
    if (paneId == QLatin1String("permissions"))
        return {rgb(0xFFD84D), rgb(0xFF8A3D)};
    // The built-in identifiers were tested first, so they win over an extra pane with the same
    // one. indexOf gives -1 for an unknown identifier, which therefore shares the three-colour
    // gradient with the third and later extra panes.
    const qsizetype position = extraIds.indexOf(paneId);
    if (position == 0)
        return {rgb(0x7CC8FF), rgb(0x3A82F2)};
    if (position == 1)
        return {rgb(0xBBAFFF), rgb(0x7462EC)};
    return {rgb(0xFFC94A), rgb(0xFF6F8E), rgb(0x8D6FF2)};
}

void paint(QPainter& p, const QPointF& topLeft, double side, const QString& symbol,
           const QList<QColor>& colors, ColorScheme scheme, const QColor& primary) {
    const bool dark = scheme == ColorScheme::dark;
    const QRectF tile(topLeft, QSizeF(side, side));
    const double radius = 0.235 * side;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The shadow: a blurred copy of the tile, approximated by a few fading offsets.
    const double blur = 0.06 * side;
    const double drop = 0.03 * side;
    const int steps = 4;
    // With a side of 100 the blur is 6 and the copies spread by 6, 4.5, 3 and 1.5. In the light
    // scheme each has an opacity of 0.025, and where all four overlap they add up to nearly 0.1,
    // so the shadow fades outwards. The corner radius grows with the spread to keep the corners
    // concentric.
    for (int i = steps; i >= 1; --i) {
        const double spread = blur * i / steps;
        QColor shade(0, 0, 0);
        shade.setAlphaF(static_cast<float>((dark ? 0.35 : 0.1) / steps));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(tile.translated(0, drop).adjusted(-spread, -spread, spread, spread),
                          radius + spread, radius + spread);
    }

    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    if (dark) {
        fill.setColorAt(0, QColor::fromRgbF(0.31f, 0.31f, 0.31f));
        fill.setColorAt(1, QColor::fromRgbF(0.23f, 0.23f, 0.23f));
    } else {
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, QColor(240, 241, 246));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, radius, radius);

    // A side of 120 gives a line of 2; a side of 24 would give 0.4 and is raised to 0.5.
    const double line = std::max(side / 60, 0.5);
    QColor border = primary;
    border.setAlphaF(static_cast<float>(dark ? 0.14 : 0.09));
    p.setPen(QPen(border, line));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path inwards by half the line keeps the
    // border inside the tile.
    p.drawRoundedRect(tile.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius - line / 2,
                      radius - line / 2);

    const double glyph = side * 0.48 * 1.15;
    const QRectF glyphRect(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph);
    // The gradient runs diagonally across the symbol's own square, not the tile, so the symbol
    // gets the full range of colours.
    QLinearGradient ink(glyphRect.topLeft(), glyphRect.bottomRight());
    // Three colours land at 0, 0.5 and 1. A single colour is placed at 0, because the division
    // would be by zero.
    for (qsizetype i = 0; i < colors.size(); ++i)
        ink.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1), colors[i]);
    productSymbol::paint(p, glyphRect, symbol, QBrush(ink));
    p.restore();
}

} // namespace ProductPaneIcon
