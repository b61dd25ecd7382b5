/*
 * Draws a room as two lines of text beside a bubble symbol and tells the view how tall such a row
 * is. Painting and measuring build their fonts with the same sizes and weights and use the same
 * gap, so a change to one has to be made in the other, or the text no longer fits its row. The
 * view's widget supplies the base font and the palette, so the style option must carry one.
 */
#include "rooms/RoomRowDelegate.h"

#include "appmodel/rooms/RoomListModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchivePalette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// Qt takes no pixel size below 1, so the rounded size is held at 1 or more: 16.25 becomes 16 and
// 0.3 becomes 1.
QFont rowFont(const QWidget* widget, double px, QFont::Weight weight) {
    QFont f = widget->font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(Sf(widget, px)))));
    f.setWeight(weight);
    return f;
}
} // namespace

void RoomRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* view = option.widget;
    const ArchivePalette palette = ArchivePalette::of(view);
    const bool selected = index.data(RoomListModel::SelectedRole).toBool();
    // The view paints its rows with one painter, so the opacity, font and pen set below must be
    // undone at the end or they would carry over to the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!(option.state & QStyle::State_Enabled))
        p->setOpacity(0.5);
    // Rows line up with the section header above them.
    const QRectF row = QRectF(option.rect).adjusted(Sf(view, 20), 0, -Sf(view, 12), 0);
    const double icon = Sf(view, 15);
    const double iconBox = Sf(view, 17);
    productSymbol::paint(*p,
                         QRectF(row.left() + (iconBox - icon) / 2, row.center().y() - icon / 2, icon, icon),
                         selected ? QStringLiteral("bubble.left.fill") : QStringLiteral("bubble.left"),
                         selected ? palette.selectionIcon : palette.secondary);
    const double x = row.left() + iconBox + Sf(view, 9);
    const double width = row.right() - x;
    const QFont nameFont = rowFont(view, 13, QFont::Medium);
    const QFont detailFont = rowFont(view, 11, QFont::Normal);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double gap = Sf(view, 4);
    // Centres name, gap and detail as one block: heights of 16, 4 and 14 around a centre of 30
    // start the name at 13 and the detail at 33.
    const double top = row.center().y() - (nameMetrics.height() + gap + detailMetrics.height()) / 2;
    p->setFont(nameFont);
    p->setPen(palette.ink);
    const QString name =
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, width);
    p->drawText(QRectF(x, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    p->setFont(detailFont);
    p->setPen(palette.secondary);
    const QString detail =
        detailMetrics.elidedText(index.data(RoomListModel::DetailRole).toString(), Qt::ElideRight, width);
    p->drawText(QRectF(x, top + nameMetrics.height() + gap, width, detailMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, detail);
    p->restore();
}

QSize RoomRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QWidget* view = option.widget;
    const QFontMetricsF name(rowFont(view, 13, QFont::Medium));
    const QFontMetricsF detail(rowFont(view, 11, QFont::Normal));
    // The extra 2 * 5 + 6 is air, which the centring in paint splits evenly above and below the
    // text. Rounding up keeps a fraction of a pixel from being lost.
    const double height = name.height() + Sf(view, 4) + detail.height() + 2 * Sf(view, 5) + Sf(view, 6);
    return {option.rect.width(), static_cast<int>(std::ceil(height))};
}

bool RoomRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    return outsideText::showItemToolTip(event, view, option, index) ||
           QStyledItemDelegate::helpEvent(event, view, option, index);
}
