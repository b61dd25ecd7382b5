/*
 * Draws a title that wraps to at most `maxLines` lines and loses its middle when it is longer.
 * `setText` keeps the whole text for the tooltip and the accessible name, while `shownText` works
 * out afresh what fits a given width. Both `heightForWidth` and `paintEvent` go through
 * `shownText`, so the height reserved matches the text drawn.
 */
#include "rooms/PaneTitle.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/look/ArchivePalette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
// Assistive technology reads the title as the pane's heading.
QAccessibleInterface* headingInterface(const QString&, QObject* object) {
    // Null for other objects leaves them to the remaining accessibility factories.
    if (auto* title = qobject_cast<PaneTitle*>(object))
        return new QAccessibleWidget(title, QAccessible::Heading);
    return nullptr;
}
} // namespace

PaneTitle::PaneTitle(const QString& text, QWidget* parent) : QWidget(parent) {
    // Factories are global to the process, so the static initialiser installs this one with the
    // first title and not again.
    static const bool headingInstalled = [] {
        QAccessible::installFactory(headingInterface);
        return true;
    }();
    (void)headingInstalled;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    onInterfaceScale(this, [this] {
        QFont f = font();
        f.setPixelSize(S(this, 34));
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.55 * interfaceScaleOf(this));
        setFont(f);
        updateGeometry();
    });
    setText(text);
}

void PaneTitle::setText(const QString& text) {
    full = text;
    outsideText::setToolTip(this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

int PaneTitle::lineCount(const QString& text, int width) const {
    // Font and wrap mode have to match `paintEvent`, or the lines counted here would differ from
    // those drawn.
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString PaneTitle::shownText(int width) const {
    if (width <= 0 || lineCount(full, width) <= maxLines)
        return full;
    // The longest middle cut that still fits two lines.
    const QFontMetrics metrics(font());
    // Binary search over the pixel width given to the elision. For a title 900 px long the first
    // try is 450: if that fits, the search goes on in 451 to 900, otherwise in 0 to 449. `best`
    // starts at the shortest cut, so there is a result even when no candidate fits.
    int low = 0;
    int high = metrics.horizontalAdvance(full);
    QString best = metrics.elidedText(full, Qt::ElideMiddle, 0);
    while (low <= high) {
        const int mid = (low + high) / 2;
        const QString candidate = metrics.elidedText(full, Qt::ElideMiddle, mid);
        if (lineCount(candidate, width) <= maxLines) {
            best = candidate;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return best;
}

int PaneTitle::heightForWidth(int width) const {
    // The clamp keeps the height within one and `maxLines` lines, even if the shortest cut still
    // wraps further.
    const int lines = std::clamp(lineCount(shownText(width), width), 1, maxLines);
    return QFontMetrics(font()).lineSpacing() * lines;
}

QSize PaneTitle::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(full) + 2, metrics.lineSpacing()};
}

QSize PaneTitle::minimumSizeHint() const {
    return {S(this, 150), QFontMetrics(font()).lineSpacing()};
}

void PaneTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ArchivePalette::of(this).ink);
    p.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(QRectF(rect()), shownText(width()), option);
}
