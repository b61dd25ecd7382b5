#pragma once

#include <QProxyStyle>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class Preferences;
class QWidget;

// The interface-size zoom of a window. Widgets have no per-window transform, so a scaled window
// carries its factor as a property; the application style scales the style's metrics by it, the
// window's fonts are multiplied by it, and every literal length in view code goes through S().

// The factor of the window that shows `widget` (1 for a window that carries none; a dialog or popup
// without its own factor takes its parent window's).
double interfaceScaleOf(const QWidget* widget);

// A length of `px` logical pixels at 100 %, in `widget`'s window.
int S(const QWidget* widget, double px);
double Sf(const QWidget* widget, double px);

// Runs `apply` now, when `widget` is first polished (it has reached its window by then) and after every
// change of its window's factor: lengths and fonts set there follow the interface size.
void onInterfaceScale(QWidget* widget, std::function<void()> apply);

// Scales `window` and everything in it by `factor`, at once.
void setInterfaceScale(QWidget* window, double factor);

// Applies the stored interface size to `window` and follows every change of it.
void productInterfaceScale(QWidget* window, Preferences& preferences);

// The window that holds `view` gets a minimum content size of `width` × `height`; a smaller window
// grows to it, a larger one keeps its size. Done on a later turn of the event loop, when the window is
// set up; a width of 0 sets nothing.
void productMinimumWindowSize(QWidget* view, int width, int height);

// Fusion, with every metric of a scaled window multiplied by its factor, and thin scroll bars without arrows
// that lie over the content and show while it scrolls.
class InterfaceScaleStyle : public QProxyStyle {
    Q_OBJECT
public:
    InterfaceScaleStyle();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
};

// A size offered to a view; an absent dimension leaves the view free in it.
struct ProposedSize {
    std::optional<double> width;
    std::optional<double> height;
};

// Lays its one child out for a space 1/factor as large and answers with the child's size times the
// factor, so content drawn scaled by the factor fills exactly the space given.
struct InterfaceScaleLayout {
    double factor = 1.0;

    // A child: its size for a proposal.
    using Subview = std::function<QSizeF(const ProposedSize&)>;

    struct Placement {
        QPointF origin;
        ProposedSize proposal;
    };

    QSizeF sizeThatFits(const ProposedSize& proposal, const std::vector<Subview>& subviews) const;
    // Where the first child goes and what it is offered; nothing without a child.
    std::optional<Placement> placeSubviews(const QRectF& bounds, std::size_t subviewCount) const;
};
