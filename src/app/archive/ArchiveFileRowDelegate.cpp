/*
 * Paints an archive row by hand and tells which part of it lies where. The boxes come from
 * geometry(), which painting, hit testing and title fitting all use, so a button is pressed where
 * it is drawn. paint() takes the texts and the PDF button's availability from the model's roles,
 * and hover, press and focus from the interaction state. Cutting a long title needs repeated text
 * layouts, so results are cached by width, font and text. sizeHint() gives a height that depends
 * on the scale and the fonts but not on the row.
 */
#include "archive/ArchiveFileRowDelegate.h"

#include "appmodel/archive/ArchiveModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

QFont sizedFont(const QWidget* view, double px, QFont::Weight weight) {
    QFont font = view ? view->font() : QFont();
    // Pixel sizes are whole numbers of at least 1, since Qt refuses 0: a scaled 13.75 becomes 14.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(Sf(view, px)))));
    font.setWeight(weight);
    return font;
}

QFont savedFont(const QWidget* view) {
    return sizedFont(view, 11, QFont::Normal);
}

QFont buttonFont(const QWidget* view) {
    return productFont::font(TextStyle::callout, interfaceScaleOf(view), QFont::DemiBold);
}

const ArchiveButtonStyle::Face pdfFace{ArchiveFileRowDelegate::pdfTitle, QStringLiteral("doc.richtext"), {}};
// Has no words, only the folder symbol, which is why helpEvent() shows its title as a tooltip.
const ArchiveButtonStyle::Face revealFace{{}, QStringLiteral("folder"), {}};

// Lays `text` out in lines of `width`, breaking inside words where it must.
void layOut(QTextLayout& layout, double width, int maxLines = -1) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // An invalid line means the text is used up. Each line is placed below the one before, so the
    // layout can be drawn in one call.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Tested after a line is placed, so a limit of 2 gives two full lines and leaves the rest
        // of the text undrawn. The default of -1 sets no limit.
        if (maxLines > 0 && layout.lineCount() >= maxLines)
            break;
    }
    layout.endLayout();
}

int lineCount(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    // The same wrapping as in paint(), so a title counted as two lines here also takes two lines
    // there.
    layOut(layout, width);
    return layout.lineCount();
}

// The title's lines for a row, one line's height each (two at most), in the row's font.
double titleLineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

} // namespace

QFont ArchiveFileRowDelegate::titleFont(const QWidget* view) {
    return sizedFont(view, 14, QFont::DemiBold);
}

QString ArchiveFileRowDelegate::fittedTitle(const QString& title, const QFont& font, double width) {
    width = std::max(width, 40.0);
    // A title that fits is returned untouched, without the search below.
    if (lineCount(title, font, width) <= 2)
        return title;
    // Keeps whole characters at both ends: the longest cut that still fits two lines.
    QList<qsizetype> bounds;
    // Cuts fall only between graphemes, so a surrogate pair or a letter with combining marks is
    // never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < title.size(); at = finder.toNextBoundary())
        bounds.append(at);
    // The list holds only the boundaries inside the text, which are one fewer than its characters.
    const qsizetype characters = bounds.size() + 1;
    const auto cut = [&](qsizetype kept) {
        // The beginning gets the odd character. For "ABCDE" the bounds are 1, 2, 3, 4; keeping 3
        // gives a head of 2 and a tail of 1, so the head ends at bounds[1] = 2, the tail starts at
        // bounds[3] = 4, and the result is "AB…E".
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept / 2;
        const qsizetype headEnd = head == 0 ? 0 : bounds[head - 1];
        const qsizetype tailStart = tail == 0 ? title.size() : bounds[characters - 1 - tail];
        return title.left(headEnd) + QChar(0x2026) + title.mid(tailStart);
    };
    // A binary search: `fits` is the longest cut accepted so far and `tooLong` a length known not
    // to fit, at first the whole title. For 5 characters it tries 2 first, then 3 or 1. When
    // nothing longer fits, the ellipsis alone remains.
    qsizetype fits = 0;
    qsizetype tooLong = characters;
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (lineCount(cut(middle), font, width) <= 2)
            fits = middle;
        else
            tooLong = middle;
    }
    return cut(fits);
}

ArchiveFileRowDelegate::Geometry ArchiveFileRowDelegate::geometry(const QWidget* view, const QRect& row) {
    const double scale = interfaceScaleOf(view);
    Geometry g;
    // The bottom pixel of the row belongs to the rule, so the content is centred without it.
    g.line = QRectF(row.left(), row.top(), row.width(), row.height() - 1);
    const QRectF content = g.line.adjusted(9 * scale, 10 * scale, -9 * scale, -10 * scale);
    const double spacing = 14 * scale;
    const QFont font = buttonFont(view);
    const QSizeF pdfSize = ArchiveButtonStyle::faceSize(font, pdfFace, scale);
    const QSizeF revealSize = ArchiveButtonStyle::faceSize(font, revealFace, scale);
    const double gap = 4 * scale;
    // The actions column is never squeezed: at least its width, and as wide as its buttons need.
    const double actions = std::max(actionsColumnWidth * scale, pdfSize.width() + gap + revealSize.width());
    const double saved = savedColumnWidth * scale;
    const double mid = content.center().y();

    // The row is laid out from the right: the reveal button against the margin, the PDF button
    // beside it, then the saved column, and the title takes what is left.
    g.reveal = QRectF(content.right() - revealSize.width(), mid - revealSize.height() / 2, revealSize.width(),
                      revealSize.height());
    g.pdf = QRectF(g.reveal.left() - gap - pdfSize.width(), mid - pdfSize.height() / 2, pdfSize.width(),
                   pdfSize.height());
    // At scale 1, in a row 800 by 65 whose buttons fit in 150: the content runs from 9 to 791, the
    // actions start at 641, the saved column spans 515 to 627, the tile 9 to 42, and the title 51
    // to 501.
    const double actionsLeft = content.right() - actions;
    g.saved = QRectF(actionsLeft - spacing - saved, content.top(), saved, content.height());
    const double titleRight = g.saved.left() - spacing;
    g.tile = QRectF(content.left(), mid - 19 * scale, 33 * scale, 38 * scale);
    const double titleLeft = g.tile.right() + 9 * scale;
    // In a narrow row the columns can reach past the title's left edge; the width then stops at 0
    // and does not turn negative.
    g.title = QRectF(titleLeft, content.top(), std::max(0.0, titleRight - titleLeft), content.height());
    return g;
}

ArchiveFileRowDelegate::Part ArchiveFileRowDelegate::partAt(const QWidget* view, const QRect& row,
                                                            const QPointF& point) {
    const Geometry g = geometry(view, row);
    // Tells only where the point lies, not whether the button can be pressed; trigger() checks
    // that. The tile, the saved column and the gaps answer none.
    if (g.pdf.contains(point))
        return Part::pdf;
    if (g.reveal.contains(point))
        return Part::reveal;
    if (g.title.contains(point))
        return Part::title;
    return Part::none;
}

QString ArchiveFileRowDelegate::shownTitle(const QWidget* view, const QRect& row,
                                           const QModelIndex& index) const {
    const QString title = index.data(Qt::DisplayRole).toString();
    const QFont font = titleFont(view);
    const double width = geometry(view, row).title.width();
    // The font's key includes its size, so a new scale finds no old cut. The control character
    // between the fields keeps a number at the end of one from running into the next.
    const QString key =
        QString::number(width) + QLatin1Char('\x1f') + font.key() + QLatin1Char('\x1f') + title;
    if (const QString* known = fitted.object(key))
        return *known;
    const QString shown = fittedTitle(title, font, width);
    fitted.insert(key, new QString(shown));
    // Returns the local string, so the answer does not depend on whether the cache kept the new
    // entry.
    return shown;
}

void ArchiveFileRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QWidget* view = option.widget;
    const ArchivePalette palette = ArchivePalette::of(view);
    const double scale = interfaceScaleOf(view);
    const Geometry g = geometry(view, option.rect);
    const int row = index.row();
    // The painter is shared with the other rows, so pen, brush, font and hints are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    if (state.hoveredRow == row)
        p->fillRect(g.line, palette.hover);
    // Drawn on the one pixel that g.line leaves out, so the hover colour never covers it.
    p->fillRect(QRectF(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), palette.rule);

    // The icon tile.
    QPainterPath tile;
    tile.addRoundedRect(g.tile, 7 * scale, 7 * scale);
    p->fillPath(tile, palette.hover);
    const double side = 17 * scale;
    productSymbol::paint(*p,
                         QRectF(g.tile.center().x() - side / 2, g.tile.center().y() - side / 2, side, side),
                         QStringLiteral("text.bubble.fill"), palette.selectionIcon);

    // The title, as plain text, on at most two lines centred on the row.
    {
        const QFont font = titleFont(view);
        QTextLayout layout(shownTitle(view, option.rect, index), font);
        // fittedTitle() measures with at least 40 pixels, so in a narrower box the text may need
        // more lines. The limit of two still holds there, and the clip cuts what sticks out.
        layOut(layout, g.title.width(), 2);
        // Centred by the lines really laid out: two lines of 17 around a middle of 32 start at 15,
        // a single one at 23.5.
        const double height = layout.lineCount() * titleLineHeight(font);
        p->setPen(palette.ink);
        p->setClipRect(g.title);
        layout.draw(p, QPointF(g.title.left(), g.title.center().y() - height / 2));
        // The clip has to go before the saved column and the buttons are drawn, as they lie
        // outside the title's box.
        p->setClipping(false);
    }

    // When it was saved.
    {
        const QStringList lines = index.data(ArchiveModel::SavedLinesRole).toStringList();
        const QFont font = savedFont(view);
        const QFontMetricsF metrics(font);
        const double gap = 3 * scale;
        // A gap is counted only between lines: two lines have one, and one line or none has no
        // gap.
        const double height =
            lines.size() * metrics.height() + std::max<qsizetype>(0, lines.size() - 1) * gap;
        double y = g.saved.center().y() - height / 2;
        p->setFont(font);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            p->setPen(lines.size() == 2 && i == 0 ? palette.ink : palette.secondary);
            p->drawText(QRectF(g.saved.left(), y, g.saved.width(), metrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        metrics.elidedText(lines[i], Qt::ElideRight, g.saved.width()));
            y += metrics.height() + gap;
        }
    }

    // The buttons.
    const QFont font = buttonFont(view);
    // Without an item view as its widget the row is still painted, just with no focus ring.
    const auto* list = qobject_cast<const QAbstractItemView*>(view);
    const bool keyboard = list && list->hasFocus() && list->currentIndex() == index;
    const bool makesPdf = index.data(ArchiveModel::MakesPdfRole).toBool();
    const auto button = [&](Part part, const QRectF& box, ArchiveButtonStyle::Kind kind,
                            const ArchiveButtonStyle::Face& face, bool enabled) {
        // A held button looks pressed only while the pointer is over it, the same condition under
        // which letting go counts as a click. Sliding off shows it released; sliding back shows it
        // pressed again.
        const bool pressed = state.pressedRow == row && state.pressedPart == part &&
                             state.hoveredRow == row && state.hoveredPart == part;
        ArchiveButtonStyle::paintFace(*p, box, ArchiveButtonStyle{kind}.look(palette, pressed, enabled), font,
                                      face, scale);
        if (keyboard && state.focusedPart == part) {
            const double radius = ArchiveButtonStyle::cornerRadius * scale;
            p->setPen(QPen(ArchivePalette::gold(), 2 * scale));
            p->setBrush(Qt::NoBrush);
            // The ring lies one pixel outside the button, and its radius grows by the same pixel
            // to keep the corners parallel.
            p->drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        }
    };
    button(Part::pdf, g.pdf, ArchiveButtonStyle::Kind::outline, pdfFace, makesPdf);
    button(Part::reveal, g.reveal, ArchiveButtonStyle::Kind::quiet, revealFace, true);
    p->restore();
}

QSize ArchiveFileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QWidget* view = option.widget;
    const double scale = interfaceScaleOf(view);
    const QFontMetricsF saved(savedFont(view));
    // The index is not used: the view asks for one row and gives the others the same height, so
    // the tallest case, two title lines and two saved lines, is assumed.
    const double content =
        std::max({2 * titleLineHeight(titleFont(view)), 2 * saved.height() + 3 * scale,
                  ArchiveButtonStyle::faceSize(buttonFont(view), pdfFace, scale).height()});
    // The 20 are the margins of 10 above and below in geometry(). At scale 1, a content of 40
    // needs 60 and the row stays at 64; a content of 48 makes it 68.
    const double line = std::max(64 * scale, content + 20 * scale);
    // Rounded up so that no text is cut, plus the pixel for the rule: 65 or 69 in these two cases.
    return {option.rect.width(), static_cast<int>(std::ceil(line)) + 1};
}

bool ArchiveFileRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    switch (partAt(view, option.rect, event->pos())) {
    case Part::title:
        tip = index.data(ArchiveModel::FileNameRole).toString();
        break;
    case Part::reveal:
        tip = revealTitle;
        break;
    // The PDF button shows its words on its face, so it has no tip of its own.
    case Part::pdf:
    case Part::none:
        break;
    }
    // A file name is shown as it is written, blanks and all, never read as markup.
    outsideText::showToolTip(event->globalPos(), tip, view->viewport(), option.rect);
    // Reports the event as handled even when there is no tip, so the view looks no further for
    // one.
    return true;
}
