#include "kit/appearance/ProductInterfaceScale.h"

#include "kit/appearance/ProductInterfaceSize.h"
#include "kit/controls/ProductFont.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

constexpr const char* scaleProperty = "interfaceScale";

QEvent::Type scaleChangeEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The factor a window of the widget's line carries; none outside every scaled window.
std::optional<double> carriedScale(const QWidget* widget) {
    for (const QWidget* window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        const QVariant value = window->property(scaleProperty);
        if (value.isValid())
            return value.toDouble();
    }
    return std::nullopt;
}

// Re-applies a widget's scaled lengths and fonts when its window's factor changes. Content is often made and
// polished before it reaches its window, so the factor is looked at again whenever the widget may be in
// another window: when it is polished, given another parent or shown (an ancestor that moves shows its
// children again in their new window, before they are drawn).
class ScaleTracker : public QObject {
public:
    ScaleTracker(QWidget* widget, std::function<void()> apply)
        : QObject(widget), apply(std::move(apply)), applied(interfaceScaleOf(widget)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent())
            return false;
        const QEvent::Type type = event->type();
        if (type == scaleChangeEvent())
            reapply();
        else if (type == QEvent::Polish || type == QEvent::ParentChange || type == QEvent::Show)
            if (interfaceScaleOf(static_cast<QWidget*>(watched)) != applied)
                reapply();
        return false;
    }

private:
    void reapply() {
        applied = interfaceScaleOf(static_cast<QWidget*>(parent()));
        apply();
    }

    std::function<void()> apply;
    double applied;
};

} // namespace

double interfaceScaleOf(const QWidget* widget) {
    return carriedScale(widget).value_or(1.0);
}

double Sf(const QWidget* widget, double px) {
    return px * interfaceScaleOf(widget);
}

int S(const QWidget* widget, double px) {
    return static_cast<int>(std::lround(Sf(widget, px)));
}

void onInterfaceScale(QWidget* widget, std::function<void()> apply) {
    apply();
    new ScaleTracker(widget, std::move(apply));
}

void setInterfaceScale(QWidget* window, double factor) {
    window->setProperty(scaleProperty, factor);
    window->setFont(productFont::font(TextStyle::body, factor));
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        QEvent changed(scaleChangeEvent());
        QCoreApplication::sendEvent(widget, &changed);
        // Clears the size hints that widgets cache from the style's metrics.
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &styleChange);
        widget->updateGeometry();
    }
    if (window->layout())
        window->layout()->invalidate();
    window->update();
}

void productInterfaceScale(QWidget* window, Preferences& preferences) {
    setInterfaceScale(window, ProductInterfaceSize::current(preferences).factor());
    QPointer<QWidget> guard(window);
    QObject::connect(&preferences, &Preferences::changed, window, [guard, &preferences](const QString& key) {
        if (guard && key == ProductInterfaceSize::preferenceKey)
            setInterfaceScale(guard, ProductInterfaceSize::current(preferences).factor());
    });
}

void productMinimumWindowSize(QWidget* view, int width, int height) {
    view->setMinimumSize(std::max(0, width), std::max(0, height));
    QPointer<QWidget> marker(view);
    QTimer::singleShot(0, view, [marker, width, height] {
        if (!marker || width <= 0)
            return;
        QWidget* window = marker->window();
        window->setMinimumSize(width, height);
        const QSize current = window->size();
        if (current.width() < width || current.height() < height)
            window->resize(std::max(current.width(), width), std::max(current.height(), height));
    });
}

InterfaceScaleStyle::InterfaceScaleStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void InterfaceScaleStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A dialog, message box, file dialog or pop-up of a scaled window is a window of its own, and windows
    // take the application's font rather than their parent's: such a window inherits its parent's font
    // (the scaled window's root font, or the combo box's for its list) and follows it on every change.
    // Tooltips are shared between windows and keep the application's.
    if (!widget->isWindow() || widget->windowType() == Qt::ToolTip || !widget->parentWidget() ||
        widget->testAttribute(Qt::WA_WindowPropagation) || !carriedScale(widget->parentWidget()))
        return;
    widget->setAttribute(Qt::WA_WindowPropagation);
    // Resolves the font again against the parent. A window that set no font of its own takes nothing as set,
    // so that it follows every later change of its parent's font (a live change of the interface size); one
    // that did keeps what it set.
    widget->setFont(widget->testAttribute(Qt::WA_SetFont) ? widget->font() : QFont());
}

int InterfaceScaleStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                     const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    const double factor = widget ? interfaceScaleOf(widget) : 1.0;
    if (base <= 0 || factor == 1.0)
        return base;
    return std::max(1, static_cast<int>(std::lround(base * factor)));
}

int InterfaceScaleStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                   QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize InterfaceScaleStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                            const QSize& contentsSize, const QWidget* widget) const {
    const QSize base = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const double factor = widget ? interfaceScaleOf(widget) : 1.0;
    if (factor == 1.0 || !contentsSize.isValid())
        return base;
    // The contents were measured in the window's scaled fonts already; only what the style adds grows.
    const auto grow = [factor](int contents, int total) {
        return contents + static_cast<int>(std::lround((total - contents) * factor));
    };
    if (type == CT_MenuItem) {
        // A menu row is as high as its font plus the style's padding, whatever height it is offered: a combo
        // box's list offers its whole viewport here, which must neither shrink nor stretch the rows.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const int text = item ? item->fontMetrics.height() : contentsSize.height();
        const int height = base.height() >= text ? grow(text, base.height())
                                                 : static_cast<int>(std::lround(base.height() * factor));
        return {grow(contentsSize.width(), base.width()), std::max(1, height)};
    }
    return {grow(contentsSize.width(), base.width()), grow(contentsSize.height(), base.height())};
}

QSizeF InterfaceScaleLayout::sizeThatFits(const ProposedSize& proposal,
                                          const std::vector<Subview>& subviews) const {
    if (subviews.empty())
        return {0, 0};
    ProposedSize inner;
    if (proposal.width)
        inner.width = *proposal.width / factor;
    if (proposal.height)
        inner.height = *proposal.height / factor;
    const QSizeF size = subviews.front()(inner);
    return {size.width() * factor, size.height() * factor};
}

std::optional<InterfaceScaleLayout::Placement>
InterfaceScaleLayout::placeSubviews(const QRectF& bounds, std::size_t subviewCount) const {
    if (subviewCount == 0)
        return std::nullopt;
    return Placement{bounds.topLeft(), ProposedSize{bounds.width() / factor, bounds.height() / factor}};
}
