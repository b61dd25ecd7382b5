/*
 * Draws and measures a list row from the option's font and rectangle, so symbol, text and row
 * height grow together. `paint` works from left to right: background, symbol, then the name in
 * whatever width is left; `helpEvent` offers the tooltip.
 */
#include "picker/ChatNameDelegate.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchivePalette.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

void ChatNameDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QWidget* view = option.widget;
    const ArchivePalette palette = ArchivePalette::of(view);
    const auto* list = qobject_cast<const QAbstractItemView*>(view);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The current row is marked only while the view has the focus, so no stale highlight stays
    // behind when the focus moves on.
    const bool keyboard = list && list->hasFocus() && list->currentIndex() == index;
    if ((option.state & QStyle::State_MouseOver) || keyboard) {
        QPainterPath back;
        back.addRoundedRect(QRectF(option.rect), Sf(view, 6), Sf(view, 6));
        p->fillPath(back, palette.hover);
    }
    const QFontMetricsF metrics(option.font);
    const QRectF row = QRectF(option.rect).adjusted(Sf(view, 6), 0, -Sf(view, 4), 0);
    const double symbol = metrics.height();
    productSymbol::paint(*p, QRectF(row.left(), row.center().y() - symbol / 2, symbol, symbol),
                         QStringLiteral("bubble.left"), palette.secondary);
    // At scale 1, a row 300 wide with text 16 high puts the symbol at 6 and the name at 6 + 16 + 8
    // = 30; the row ends at 296, which leaves 266 for the name. A very narrow row gives 0, not a
    // negative width.
    const double x = row.left() + symbol + Sf(view, 8);
    // The spacer after the name keeps at least 4 points.
    const double width = std::max(0.0, row.right() - x);
    p->setFont(option.font);
    p->setPen(palette.ink);
    p->drawText(QRectF(x, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    p->restore();
}

QSize ChatNameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetricsF metrics(option.font);
    // Rounded up so a fractional height is not cut: 16.4 of text plus 5 above and below is 26.4,
    // so 27.
    return {option.rect.width(), static_cast<int>(std::ceil(metrics.height() + 2 * Sf(option.widget, 5)))};
}

bool ChatNameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    // A room name is shown as it is written, blanks and all, never read as markup.
    if (outsideText::showItemToolTip(event, view, option, index))
        return true;
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
