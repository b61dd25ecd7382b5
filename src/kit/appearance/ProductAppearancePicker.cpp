/*
 * Shows the display modes as a row of tiles, each a painted miniature window above a caption, and
 * writes the clicked mode to a binding. The binding holds the truth: tiles take their checked
 * state from it in refresh, which runs after construction, after a click and when the binding
 * reports a change. Tiles paint themselves wholly from the two preview colour sets, the palette
 * and the interface scale.
 */
#include "kit/appearance/ProductAppearancePicker.h"

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSymbol.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr double sampleHeight = 53;
constexpr double captionHeight = 31;
const QString selectedSymbol = QStringLiteral("checkmark.circle.fill");
const QString unselectedSymbol = QStringLiteral("circle");
} // namespace

AppearanceTile::AppearanceTile(ProductAppearance mode, const AppearancePreviewColors& light,
                               const AppearancePreviewColors& dark, QWidget* parent)
    : QAbstractButton(parent), appearance(mode), light(light), dark(dark) {
    // A checkable button flips its own state on a click, so the picker sets the state again
    // afterwards.
    setCheckable(true);
    setAccessibleName(mode.displayName());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    productFont::apply(this, TextStyle::callout, QFont::Medium);
}

QString AppearanceTile::symbol() const {
    return isChecked() ? selectedSymbol : unselectedSymbol;
}

QSize AppearanceTile::sizeHint() const {
    // With the fixed vertical policy this height is the tile's height: 53 + 31 = 84 before
    // scaling. The width may grow with the row.
    return {S(this, 150), S(this, sampleHeight + captionHeight)};
}

QSize AppearanceTile::minimumSizeHint() const {
    return {S(this, 90), S(this, sampleHeight + captionHeight)};
}

bool AppearanceTile::hitButton(const QPoint& pos) const {
    // The same rounded shape as paintEvent draws, so a click in a cut-off corner does not count;
    // the two radii must stay equal.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Sf(this, 8), Sf(this, 8));
    return shape.contains(pos);
}

// Draws a window with a sidebar, an accent square and three text bars. Lengths are multiples of
// `unit`, which is 1 when the sample is 53 high, so the picture grows in proportion with the
// rectangle.
void AppearanceTile::paintSample(QPainter& p, const QRectF& r, const AppearancePreviewColors& c) {
    p.save();
    p.setPen(Qt::NoPen);
    p.fillRect(r, c.canvas);
    const double unit = r.height() / sampleHeight;
    const QRectF strip(r.left(), r.top(), 27 * unit, r.height());
    p.fillRect(strip, c.sidebar);
    p.setBrush(c.accent);
    p.drawRoundedRect(QRectF(strip.left() + 7 * unit, strip.top() + 7 * unit, 10 * unit, 10 * unit), 2 * unit,
                      2 * unit);
    const double left = strip.right() + 9 * unit;
    // The room between equal margins, held at zero for a very narrow tile. At 90 wide and unit 1
    // it is 81 - 36 = 45, so the last bar shrinks from 50 to 45.
    const double width = std::max(0.0, r.right() - 9 * unit - left);
    // Centres the bars and their gaps, 22 units together: in 53 they start at 15.5, 25.5 and 34.5.
    // These numbers repeat the heights and the gap used below and must change with them.
    double y = r.top() + (r.height() - (4 + 6 + 3 + 6 + 3) * unit) / 2;
    // Draws one bar and moves `y` past it and the gap, so the order of the calls is the order from
    // top to bottom.
    const auto capsule = [&](const QColor& color, double w, double h) {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(left, y, w, h), h / 2, h / 2);
        y += h + 6 * unit;
    };
    capsule(c.ink, std::min(36 * unit, width), 4 * unit);
    capsule(c.rule, width, 3 * unit);
    capsule(c.rule, std::min(50 * unit, width), 3 * unit);
    p.restore();
}

void AppearanceTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double radius = Sf(this, 8);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    p.save();
    // The sample and caption are plain rectangles; this clip gives them the tile's round corners.
    // It is lifted before the border is drawn.
    p.setClipPath(shape);

    const QRectF sample(bounds.left(), bounds.top(), bounds.width(), Sf(this, sampleHeight));
    switch (appearance) {
    case ProductAppearance::light:
        paintSample(p, sample, light);
        break;
    case ProductAppearance::dark:
        paintSample(p, sample, dark);
        break;
    case ProductAppearance::system:
        paintSample(p, sample, light);
        p.save();
        // The dark sample is painted over the light one at the same place, with its left half
        // clipped away, so the halves join as one window. Intersecting keeps the round corners,
        // which replacing the clip would lose.
        p.setClipRect(QRectF(sample.center().x(), sample.top(), sample.width() / 2, sample.height()),
                      Qt::IntersectClip);
        paintSample(p, sample, dark);
        p.restore();
        break;
    }

    const QRectF caption(bounds.left(), sample.bottom(), bounds.width(), bounds.bottom() - sample.bottom());
    p.fillRect(caption, productColor::primary(palette(), 0.05));
    const double pad = Sf(this, 8);
    // The symbol is as tall as the font's line, so it follows the text size.
    const double symbolSide = fontMetrics().height();
    const QRectF symbolRect(caption.right() - pad - symbolSide, caption.center().y() - symbolSide / 2,
                            symbolSide, symbolSide);
    p.setPen(productColor::primary(palette()));
    // The text ends 4 scaled units before the symbol, and a longer name is elided to that width.
    const QRectF textRect(caption.left() + pad, caption.top(),
                          symbolRect.left() - Sf(this, 4) - caption.left() - pad, caption.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(appearance.displayName(), Qt::ElideRight, int(textRect.width())));
    productSymbol::paint(p, symbolRect, symbol(),
                         isChecked() ? productColor::tint(palette()) : productColor::secondary(palette()));
    p.restore();

    // The border stays inside the shape.
    const double line = isChecked() ? Sf(this, 2) : 1.0;
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, hence the inset by half a line below: a 2-wide border moves in
    // by 1 and its radius drops from 8 to 7.
    p.setPen(
        QPen(isChecked() ? productColor::tint(palette()) : productColor::secondary(palette(), 0.35), line));
    // Keyboard focus shows as a fainter tint on an unselected tile; a selected one keeps its full
    // tint and thicker line.
    if (hasFocus() && !isChecked())
        p.setPen(QPen(productColor::tint(palette(), 0.6), line));
    p.drawRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius - line / 2,
                      radius - line / 2);
}

ProductAppearancePicker::ProductAppearancePicker(Binding<ProductAppearance> binding,
                                                 const AppearancePreviewColors& lightPreview,
                                                 const AppearancePreviewColors& darkPreview, QWidget* parent)
    : QWidget(parent), selection(std::move(binding)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeHeading(title, TextStyle::headline, std::nullopt, false, this));
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // Spacing depends on the interface scale, so it is set in this callback rather than once.
    onInterfaceScale(this, [this, column, row] {
        column->setSpacing(S(this, 12));
        row->setSpacing(S(this, 8));
    });
    for (ProductAppearance::Case mode : ProductAppearance::allCases) {
        auto* tile = new AppearanceTile(mode, lightPreview, darkPreview, this);
        // The enum value is the index, so `tiles` needs a place for each case; the order of
        // allCases sets the order on screen.
        tiles[static_cast<int>(mode)] = tile;
        row->addWidget(tile, 1);
        connect(tile, &QAbstractButton::clicked, this, [this, mode] {
            selection.set(mode);
            // Needed even when the mode stays the same: clicking the selected tile has just
            // unchecked it.
            refresh();
        });
    }
    selection.onChange(this, [this] { refresh(); });
    // The first refresh comes after the loop, since it goes through the tile pointers that the
    // loop fills.
    refresh();
}

// Wraps the optional flag as a ProductAppearance binding and leaves the rest to the main
// constructor.
ProductAppearancePicker::ProductAppearancePicker(const Binding<std::optional<bool>>& dark,
                                                 const AppearancePreviewColors& lightPreview,
                                                 const AppearancePreviewColors& darkPreview, QWidget* parent)
    : ProductAppearancePicker(ProductAppearance::binding(dark), lightPreview, darkPreview, parent) {}

void ProductAppearancePicker::refresh() {
    const ProductAppearance current = selection();
    for (AppearanceTile* tile : tiles) {
        // setChecked does not emit `clicked`, so refreshing cannot write back to the binding.
        tile->setChecked(tile->mode() == current);
        tile->update();
    }
}
