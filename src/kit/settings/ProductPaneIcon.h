#pragma once

#include "kit/appearance/ColorScheme.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The icon tile of a settings pane: the pane's symbol in a gradient of its own colours on a soft tile.
namespace ProductPaneIcon {
// The symbol's gradient colours, first to last, for a pane among the application's extra panes.
QList<QColor> colors(const QString& paneId, const QStringList& extraIds);
// Draws the tile into a square of `side` at `topLeft`.
void paint(QPainter& painter, const QPointF& topLeft, double side, const QString& symbol,
           const QList<QColor>& colors, ColorScheme scheme, const QColor& primary);
} // namespace ProductPaneIcon
