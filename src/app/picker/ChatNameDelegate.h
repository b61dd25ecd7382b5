#pragma once

#include <QStyledItemDelegate>

// Paints one room name of the room picker: the bubble symbol and the name on one line, cut at its end when
// it is too long; the row under the pointer, and the keyboard's row while the list has the focus, lie on
// the palette's hover colour. The tooltip holds the whole name, as plain text.
class ChatNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
