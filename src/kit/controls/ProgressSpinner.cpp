/*
 * Draws an indeterminate spinner whose whole animation state is one counter, `step`, the index of
 * the brightest spoke. Showing the widget starts a timer, each tick of it advances the counter and
 * asks for a repaint, and hiding the widget stops it; painting only reads the counter. The first
 * spinner built also installs an accessibility factory, once for the process.
 */
#include "kit/controls/ProgressSpinner.h"

#include "kit/appearance/ProductInterfaceScale.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace {

// One turn a second, a spoke at a time.
constexpr int stepMs = 1000 / ProgressSpinner::spokes;

class SpinnerAccessible : public QAccessibleWidget {
public:
    explicit SpinnerAccessible(QWidget* spinner) : QAccessibleWidget(spinner, QAccessible::ProgressBar) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = true;
        return state;
    }
};

// Returning null for any other class lets Qt go on to its other factories.
QAccessibleInterface* spinnerInterface(const QString&, QObject* object) {
    if (auto* spinner = qobject_cast<ProgressSpinner*>(object))
        return new SpinnerAccessible(spinner);
    return nullptr;
}

} // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent, double side) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(spinnerInterface);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onInterfaceScale(this, [this, side] { setFixedSize(S(this, side), S(this, side)); });
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    // With a side of 16 the spokes end at 7 and the round cap adds 0.8, so the tips stay inside
    // the half side of 8.
    const double outer = side / 2 - side / 16;
    const double inner = outer * 0.5;
    QColor colour = palette().color(QPalette::WindowText);
    const double opacity = colour.alphaF();
    QPen pen(colour, std::max(1.0, side / 10), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The brightest spoke is `step`; those behind it fade.
        const int behind = (step - i + spokes) % spokes;
        // The alpha falls by 0.09 a spoke: 0.85, 0.76, down to 0.22 at seven behind; from eight on
        // the floor of 0.18 holds. It is scaled by the palette colour's own alpha.
        colour.setAlphaF(float(opacity * std::max(0.18, 0.85 - behind * 0.09)));
        pen.setColor(colour);
        p.setPen(pen);
        // The quarter turn taken off puts spoke 0 at the top; as y grows downwards, higher indices
        // run clockwise.
        const double angle = 2 * M_PI * i / spokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        p.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Integer division makes a step 83 ms. `step` is not reset, so a spinner shown again goes on
    // from the spoke where it stopped.
    timer.start(stepMs, this);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer.stop();
}

void ProgressSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    step = (step + 1) % spokes;
    update();
}
