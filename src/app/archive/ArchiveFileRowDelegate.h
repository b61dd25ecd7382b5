#pragma once

#include <QCache>
#include <QFont>
#include <QRectF>
#include <QStyledItemDelegate>

// Paints one saved transcript of the archive list: the icon tile and the title cut in its middle to at most
// two lines, when it was saved, and its two buttons, "PDF 만들기…" and the one that shows the file in the
// file manager, over a rule at its foot. The row lights up under the pointer. The list tells it where the
// pointer and the keyboard are (`Interaction`); the list also asks it where each part of a row lies.
class ArchiveFileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, title, pdf, reveal };

    // Where the pointer and the keyboard are in the list, as rows of the model.
    struct Interaction {
        int hoveredRow = -1;
        Part hoveredPart = Part::none;
        int pressedRow = -1;
        Part pressedPart = Part::none;
        // The button the keyboard would press in the current row (while the list has the focus).
        Part focusedPart = Part::pdf;
    };

    // Where the parts of one row lie in the view.
    struct Geometry {
        QRectF line; // the row without its rule
        QRectF tile;
        QRectF title;
        QRectF saved;
        QRectF pdf;
        QRectF reveal;
    };

    static inline const QString pdfTitle = QStringLiteral("PDF 만들기…");
    static inline const QString revealTitle = QStringLiteral("파일 관리자에서 보기");
    static constexpr int savedColumnWidth = 112;
    static constexpr int actionsColumnWidth = 150;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setInteraction(const Interaction& interaction) { state = interaction; }
    const Interaction& interaction() const { return state; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static Geometry geometry(const QWidget* view, const QRect& row);
    static Part partAt(const QWidget* view, const QRect& row, const QPointF& point);
    static QFont titleFont(const QWidget* view);
    // The title as the row shows it at `width`: whole when it wraps onto at most two lines, else cut in its
    // middle, as much of both ends kept as two lines hold.
    static QString fittedTitle(const QString& title, const QFont& font, double width);
    // The title shown for `index` in `view`'s current width.
    QString shownTitle(const QWidget* view, const QRect& row, const QModelIndex& index) const;

private:
    Interaction state;
    mutable QCache<QString, QString> fitted{512};
};
