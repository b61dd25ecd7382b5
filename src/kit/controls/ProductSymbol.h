#pragma once

#include <QBrush>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

// The system symbols that the views name ("checkmark.circle.fill", "gearshape", …), mapped once to
// drawings that ship with the application; unknown names fall back to the desktop's icon theme.
namespace productSymbol {
// The names that have a drawing of their own, in a fixed order.
const QStringList& names();
// Whether the name has a drawing of its own.
bool isKnown(const QString& name);
// The symbol's shape filled with `fill`, `pixelSize` large.
QImage image(const QString& name, QSize pixelSize, const QBrush& fill);
// Draws the symbol into `rect` (kept square and centred), filled with `fill`.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& fill);
// An icon in one colour, for buttons and labels.
QIcon icon(const QString& name, const QColor& color);
} // namespace productSymbol
