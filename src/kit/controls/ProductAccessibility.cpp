/*
 * Gives Qt's accessibility layer interfaces for headings, value buttons and decorative widgets.
 * The constructors of HeadingLabel and ValueButton, and hide(), register one shared factory, so no
 * start-up call is needed. The factory picks by class first and then by the property that hide()
 * sets, and leaves other objects to Qt. The interfaces keep no state of their own: they read the
 * widget at each query, while a changed button value is also announced by an event.
 */
#include "kit/controls/ProductAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace {

// A dynamic property carries the mark from hide() to the factory, so the widget's class needs no
// member for it.
constexpr const char* hiddenProperty = "productAccessibilityHidden";

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(HeadingLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    // A name that the base class finds, such as one set with setAccessibleName, wins; the label's
    // visible text fills in when there is none.
    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && own.isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return own;
    }
};

class ValueButtonAccessible : public QAccessibleWidget {
public:
    explicit ValueButtonAccessible(ValueButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        const auto* button = static_cast<const ValueButton*>(widget());
        if (kind == QAccessible::Value)
            return button->accessibleValue();
        // The tooltip is the button's help, not its description.
        if (kind == QAccessible::Description)
            return button->accessibleDescription();
        if (kind == QAccessible::Help)
            return button->toolTip();
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && own.isEmpty())
            return button->text();
        return own;
    }
    // The base class reports what holds for widgets in general, so the held-down state is added
    // from the button itself.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = static_cast<const ValueButton*>(widget())->isDown();
        return state;
    }
    // The press action is listed first, and just while the button is enabled, to match what
    // doAction carries out.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        // Checked again here because the button may have been disabled since the actions were
        // listed. click() emits the same clicked signal as the mouse, so receivers need no
        // separate path.
        if (action == pressAction() && widget()->isEnabled())
            static_cast<ValueButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Nothing to read: invisible to assistive technology, without a name.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Qt asks the factories with the most derived class name first, so the module's own classes reach this
// one before Qt's built-in interfaces for their base classes.
QAccessibleInterface* factory(const QString&, QObject* object) {
    // A null result tells Qt to go on to its other factories. The widget check also makes the cast
    // to QWidget below valid.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* label = qobject_cast<HeadingLabel*>(object))
        return new HeadingAccessible(label);
    if (auto* button = qobject_cast<ValueButton*>(object))
        return new ValueButtonAccessible(button);
    if (object->property(hiddenProperty).toBool())
        return new HiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installFactory() {
    // The initialiser of a static local runs once, at the first call, so every constructor may
    // call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace

HeadingLabel::HeadingLabel(QWidget* parent) : QLabel(parent) {
    installFactory();
}

ValueButton::ValueButton(QWidget* parent) : QPushButton(parent) {
    installFactory();
}

void ValueButton::setAccessibleValue(const QString& text) {
    if (value == text)
        return;
    // Stored before the event goes out, because a client may answer it by asking for the value at
    // once. An equal value has returned above and announces nothing.
    value = text;
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

namespace productAccessibility {

void hide(QWidget* widget) {
    installFactory();
    // The mark is read when the interface is created, and Qt keeps that interface for the widget,
    // so a mark set afterwards would not be seen.
    widget->setProperty(hiddenProperty, true);
}

} // namespace productAccessibility
