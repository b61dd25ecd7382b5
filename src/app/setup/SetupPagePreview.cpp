/*
 * Paints the mock page by hand, with no child widgets. setName() stores the name and schedules a
 * repaint, and paintEvent() then places everything from the top down, measuring the fonts to
 * advance a running y. Sizes are multiplied by the interface scale, so the drawing grows with the
 * rest of the window.
 */
#include "setup/SetupPagePreview.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchivePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
QFont sized(QFont font, double px, QFont::Weight weight) {
    // Rounded to whole pixels, 16.25 giving 16, and kept at 1 or more because Qt rejects a pixel
    // size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setWeight(weight);
    return font;
}

void bubble(QPainter& p, const QRectF& box, const QColor& fill, double radius) {
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, fill);
}
} // namespace

SetupPagePreview::SetupPagePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setup-preview"));
    setAccessibleName(pageTitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The size hint depends on the scale and the vertical policy is fixed, so without this the
    // layout would keep the old height.
    onInterfaceScale(this, [this] { updateGeometry(); });
}

// Stores the value as given, without trimming; a name made of spaces would not bring up the
// placeholder.
void SetupPagePreview::setName(const QString& value) {
    name = value;
    setAccessibleDescription(shownName());
    update();
}

QString SetupPagePreview::shownName() const {
    return name.isEmpty() ? ownPlaceholder : name;
}

QSize SetupPagePreview::sizeHint() const {
    // Adds up to 292 at scale 1: 28 for the brand line, 20 for the gap and 244 for the page.
    return {S(this, 248), S(this, 28 + 20 + 244)};
}

// Lays out top to bottom: the application's name with its symbol, then the 244-high page.
void SetupPagePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Capped and centred: at scale 1 a widget 300 wide gives a width of 248 and a left edge of 26.
    const double width = std::min<double>(this->width(), Sf(this, 248));
    const double left = (this->width() - width) / 2;

    const QFont brand = sized(font(), Sf(this, 20), QFont::Bold);
    const QFontMetricsF brandMetrics(brand);
    const double symbol = brandMetrics.height() * 0.9;
    productSymbol::paint(p, QRectF(left, (brandMetrics.height() - symbol) / 2, symbol, symbol),
                         QStringLiteral("text.bubble.fill"), ArchivePalette::of(this).ink);
    p.setFont(brand);
    p.setPen(ArchivePalette::of(this).ink);
    p.drawText(QRectF(left + symbol + Sf(this, 6), 0, width, brandMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillary"));

    // Starts below the measured brand line rather than the 28 assumed in sizeHint().
    const QRectF page(left, brandMetrics.height() + Sf(this, 20), width, Sf(this, 244));
    bubble(p, page, ArchivePalette::previewPaper(), Sf(this, 9));
    const double inset = Sf(this, 20);
    // At scale 1 a full-width page leaves 248 - 40 = 208 for the content.
    const QRectF content = page.adjusted(inset, inset, -inset, -inset);
    p.setPen(ArchivePalette::previewInk());

    const QFont titleFont = sized(font(), Sf(this, 18), QFont::Bold);
    const QFont body = sized(font(), Sf(this, 13), QFont::Medium);
    const QFont caption = sized(font(), Sf(this, 10), QFont::Normal);
    double y = content.top();
    p.setFont(titleFont);
    const double titleHeight = QFontMetricsF(titleFont).height();
    p.drawText(QRectF(content.left(), y, content.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               pageTitle);
    // Title, divider and the two messages stand 20 apart.
    y += titleHeight + Sf(this, 20);
    QColor divider = ArchivePalette::previewInk();
    divider.setAlphaF(0.18f);
    p.fillRect(QRectF(content.left(), y, content.width(), 1), divider);
    y += 1 + Sf(this, 20);

    const QFontMetricsF captionMetrics(caption);
    const QFontMetricsF bodyMetrics(body);
    const double padX = Sf(this, 10);
    const double padY = Sf(this, 7);
    const double bubbleHeight = bodyMetrics.height() + 2 * padY;
    // The other party, on the left.
    p.setFont(caption);
    p.drawText(QRectF(content.left(), y, content.width(), captionMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, otherName);
    y += captionMetrics.height() + Sf(this, 6);
    // Bubbles are as wide as their text plus padding on both sides, with no wrapping, so longer
    // message texts would need a check against the content width.
    double bubbleWidth = bodyMetrics.horizontalAdvance(otherMessage) + 2 * padX;
    bubble(p, QRectF(content.left(), y, bubbleWidth, bubbleHeight), Qt::white, Sf(this, 8));
    p.setFont(body);
    p.drawText(QRectF(content.left() + padX, y, bubbleWidth, bubbleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               otherMessage);
    y += bubbleHeight + Sf(this, 20);

    // The user, on the right, under their name on one line.
    p.setFont(caption);
    // The name can be of any length, so it is shortened with an ellipsis to stay inside the page.
    const QString shown = captionMetrics.elidedText(shownName(), Qt::ElideRight, content.width());
    p.drawText(QRectF(content.left(), y, content.width(), captionMetrics.height()),
               Qt::AlignRight | Qt::AlignVCenter, shown);
    y += captionMetrics.height() + Sf(this, 6);
    bubbleWidth = bodyMetrics.horizontalAdvance(ownMessage) + 2 * padX;
    // Placed back from the right edge by its own width, so it stays flush right whatever the text
    // measures.
    const QRectF own(content.right() - bubbleWidth, y, bubbleWidth, bubbleHeight);
    bubble(p, own, ArchivePalette::previewGold(), Sf(this, 8));
    p.setFont(body);
    // Shifting the left edge is enough: the text is left-aligned and the bubble's width already
    // includes the right padding.
    p.drawText(own.adjusted(padX, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ownMessage);
}
