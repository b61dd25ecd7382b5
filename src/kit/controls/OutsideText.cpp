#include "kit/controls/OutsideText.h"

#include "platform/Text.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QStyleOptionViewItem>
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
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                           outsideText::richText(widget->toolTip()), widget, QRect(),
                           widget->toolTipDuration());
        return true;
    }
};

} // namespace

namespace outsideText {

QString richText(const QString& text) {
    // A known element first, so that the whole is taken as rich text whatever follows.
    return QStringLiteral("<qt style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</qt>");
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
    QToolTip::showText(globalPos, richText(text), widget, rect);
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
