#include "kit/controls/OutsideText.h"

#include "platform/Text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QWidget>

namespace {

const char* const filterProperty = "outsideTextToolTip";

// Shows the widget's tooltip as written in place of the widget's own handling, which reads markup into it.
class PlainToolTip : public QObject {
public:
    explicit PlainToolTip(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != parent())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty())
            return false;
        const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
        QToolTip::showText(at, outsideText::toolTipText(widget->toolTip(), at, widget), widget, QRect(),
                           widget->toolTipDuration());
        return true;
    }
};

// The longest run of whole characters from the start (or, `fromEnd`, from the end) of `line` no wider than
// `room`. Measured on growing pieces, so that a huge line costs no more than the piece that is kept.
QString fittingPart(const QString& line, const QFontMetricsF& metrics, qreal room, bool fromEnd) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    const auto piece = [&](qsizetype units) { return fromEnd ? line.right(units) : line.left(units); };
    // The character boundary at or inside `units` from the kept side.
    const auto boundary = [&](qsizetype units) {
        graphemes.setPosition(fromEnd ? line.size() - units : units);
        if (graphemes.isAtBoundary())
            return units;
        const qsizetype at = fromEnd ? graphemes.toNextBoundary() : graphemes.toPreviousBoundary();
        return fromEnd ? line.size() - at : at;
    };
    qsizetype fits = 0;
    qsizetype over = line.size();
    // Doubles the piece until it is too wide, then halves the step between the two.
    for (qsizetype step = 16; step < line.size(); step *= 2) {
        if (metrics.horizontalAdvance(piece(step)) > room) {
            over = step;
            break;
        }
        fits = step;
    }
    while (over - fits > 1) {
        const qsizetype middle = fits + (over - fits) / 2;
        if (metrics.horizontalAdvance(piece(middle)) > room)
            over = middle;
        else
            fits = middle;
    }
    return piece(boundary(fits));
}

// `line` cut in its middle to `width`, when it is wider.
QString fitted(const QString& line, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const QString ellipsis(QChar(0x2026));
    const qreal half = std::max<qreal>(0, (width - metrics.horizontalAdvance(ellipsis)) / 2);
    return fittingPart(line, metrics, half, false) + ellipsis + fittingPart(line, metrics, half, true);
}

} // namespace

namespace outsideText {

QString richText(const QString& text) {
    // A known element first, so that the whole is taken as rich text whatever follows.
    return QStringLiteral("<qt style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

QString toolTipText(const QString& text, const QPoint& globalPos, const QWidget* widget) {
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen && widget)
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return richText(text);
    // The tooltip's own margins and frame, and a little room for the document's margin.
    const int frame = 1 + (widget ? widget->style() : QApplication::style())
                              ->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, nullptr);
    const qreal width = screen->availableGeometry().width() - 2 * frame - 16;
    const QFontMetricsF metrics(QToolTip::font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = fitted(line, metrics, width);
    return richText(lines.join(QLatin1Char('\n')));
}

void setToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(text);
    if (!widget->property(filterProperty).toBool()) {
        widget->setProperty(filterProperty, true);
        new PlainToolTip(widget);
    }
}

void showToolTip(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect) {
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(globalPos, toolTipText(text, globalPos, widget), widget, rect);
}

bool showItemToolTip(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                     const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return false;
    showToolTip(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view->viewport(), option.rect);
    return true;
}

QString actionText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return shown;
}

QString windowTitle(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return shown;
}

QString isolated(const QString& text) {
    return text::isolated(text);
}

} // namespace outsideText
