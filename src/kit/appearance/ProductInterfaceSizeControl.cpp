/*
 * Lets the user pick an interface size from a strip of percentage buttons and shows a sample row
 * at that size. A click writes to the binding; refresh() then sets the buttons, the reset button
 * and the sample from the binding's value, and it also runs when the binding reports a change. The
 * sample measures and paints its row in 100 % lengths and leaves the zoom to the painter, with
 * InterfaceScaleLayout converting between the two spaces. That previewed factor is separate from
 * the window's own, which S() and Sf() apply to the lengths around the row.
 */
#include "kit/appearance/ProductInterfaceSizeControl.h"

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSymbol.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr double previewHeight = 58;
constexpr double previewPadding = 12;
const QString previewSymbol = QStringLiteral("textformat.size");
const QString openSymbol = QStringLiteral("arrow.up.right");

QString segmentText(ProductInterfaceSize size) {
    return QString::number(size.rawValue()) + QLatin1Char('%');
}

// The track of the segmented picker.
class SegmentTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(productColor::primary(palette(), 0.07));
        p.drawRoundedRect(QRectF(rect()), Sf(this, 7), Sf(this, 7));
    }
};

// One segment: the selected one stands out as a raised pill on the track.
class SegmentButton : public QToolButton {
public:
    explicit SegmentButton(QWidget* parent) : QToolButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Together with the equal stretch each segment gets in the strip, this divides the whole
        // track width among them.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The button's font already follows the window's factor, so only the padding goes through S():
    // at 120 % it is 24 pixels across and 12 down.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + S(this, 20), fontMetrics().height() + S(this, 10)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves a rim of the track around the pill. The pill's radius of 5 is the
        // track's 7 less these 2, which keeps the corners parallel.
        const QRectF r = QRectF(rect()).adjusted(Sf(this, 2), Sf(this, 2), -Sf(this, 2), -Sf(this, 2));
        if (isChecked()) {
            const bool dark = colorSchemeOf(palette()) == ColorScheme::dark;
            p.setPen(QPen(productColor::primary(palette(), dark ? 0.12 : 0.10), 1));
            // The dark palette's Base is darker than its Window and would look sunken, so the pill
            // takes the window colour at 1.9 times its brightness (45 becomes about 85). In light
            // mode Base is already the brighter one.
            p.setBrush(dark ? palette().color(QPalette::Window).lighter(190)
                            : palette().color(QPalette::Base));
            p.drawRoundedRect(r, Sf(this, 5), Sf(this, 5));
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(productColor::primary(palette(), 0.05));
            p.drawRoundedRect(r, Sf(this, 5), Sf(this, 5));
        }
        // Works on a copy of the font, so sizeHint() keeps measuring the button's own weight.
        // Demi-bold text that runs wider takes the extra from the padding.
        QFont f = font();
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(productColor::primary(palette(), isEnabled() ? 1.0 : 0.4));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};
} // namespace

InterfaceSizePreview::InterfaceSizePreview(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    productAccessibility::hide(this);
    onInterfaceScale(this, [this] { setFixedHeight(S(this, previewHeight)); });
}

// A repaint is enough: the widget's height depends on the window's factor and not on this one, so
// the layout around it stays as it is.
void InterfaceSizePreview::setFactor(double factor) {
    scale = factor;
    update();
}

QSize InterfaceSizePreview::sizeHint() const {
    return {S(this, 360), S(this, previewHeight)};
}

// Uses plain pixels without S(), because paintEvent() enlarges the finished row and S() would
// scale it twice. An offered width is taken as it is, even below the natural one; the height is
// that of the tallest part.
QSizeF InterfaceSizePreview::rowSize(const ProposedSize& proposal) const {
    const QFontMetricsF headline(productFont::font(TextStyle::headline));
    const QFontMetricsF callout(productFont::font(TextStyle::callout, 1.0, QFont::Medium));
    const double symbol = productFont::pixelSize(TextStyle::title3) * 1.2;
    const double height = std::max({symbol, headline.height(), callout.height() + 8});
    // Adds up the same parts that paintRow() places: symbol, gap of 10, title, gap of 8, then the
    // label with its arrow, a gap of 4 and twice 9 of padding. A gap changed in one place has to
    // change in the other.
    const double natural =
        symbol + 10 + headline.horizontalAdvance(ProductInterfaceSizeControl::previewTitle) + 8 +
        callout.height() + 4 + callout.horizontalAdvance(ProductInterfaceSizeControl::previewOpen) + 18;
    return {proposal.width.value_or(natural), height};
}

// Paints from (0, 0) in 100 % lengths; the caller has moved and scaled the painter. The height
// comes from rowSize(), so the row is centred in the same height that it was placed by.
void InterfaceSizePreview::paintRow(QPainter& p, double width) const {
    const QFont headline = productFont::font(TextStyle::headline);
    const QFont callout = productFont::font(TextStyle::callout, 1.0, QFont::Medium);
    const QFontMetricsF calloutMetrics(callout);
    const double height = rowSize({width, std::nullopt}).height();
    const double symbol = productFont::pixelSize(TextStyle::title3) * 1.2;

    productSymbol::paint(p, QRectF(0, (height - symbol) / 2, symbol, symbol), previewSymbol,
                         productColor::tint(palette()));
    p.setFont(headline);
    p.setPen(productColor::primary(palette()));
    const double textLeft = symbol + 10;

    // The "열기" label stands at the trailing end.
    const double arrow = calloutMetrics.height();
    const double labelWidth =
        9 + arrow + 4 + calloutMetrics.horizontalAdvance(ProductInterfaceSizeControl::previewOpen) + 9;
    const double labelHeight = calloutMetrics.height() + 8;
    // In a row too narrow for both, the label stops at the title's left edge and runs out on the
    // right instead of covering the symbol. The title's width would then be -8 and is held at 0.
    const QRectF label(std::max(textLeft, width - labelWidth), (height - labelHeight) / 2, labelWidth,
                       labelHeight);
    p.drawText(QRectF(textLeft, 0, std::max(0.0, label.left() - 8 - textLeft), height),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               ProductInterfaceSizeControl::previewTitle);
    p.setPen(Qt::NoPen);
    p.setBrush(productColor::primary(palette(), 0.06));
    p.drawRoundedRect(label, 6, 6);
    productSymbol::paint(p, QRectF(label.left() + 9, label.center().y() - arrow / 2, arrow, arrow),
                         openSymbol, productColor::primary(palette()));
    p.setFont(callout);
    p.setPen(productColor::primary(palette()));
    // The text's width is part of labelWidth, so it ends 9 before the label's right edge although
    // this rectangle reaches further.
    p.drawText(QRectF(label.left() + 9 + arrow + 4, label.top(), label.width(), label.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               ProductInterfaceSizeControl::previewOpen);
}

void InterfaceSizePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(productColor::primary(palette(), 0.035));
    p.drawRoundedRect(bounds, Sf(this, 10), Sf(this, 10));

    // Laid out for 1/scale of the space and drawn scaled from the top-leading corner.
    const InterfaceScaleLayout layout{scale};
    const double pad = Sf(this, previewPadding);
    const QRectF inner(bounds.left() + pad, bounds.top(), std::max(0.0, bounds.width() - 2 * pad),
                       bounds.height());
    const auto row = [this](const ProposedSize& proposal) { return rowSize(proposal); };
    // With an inner width of 360 and a scale of 1.2 the row is offered 300, answers 300 and counts
    // as 360 wide. placeSubviews() offers the same 300 again, which the painter stretches to 360.
    const QSizeF fitted = layout.sizeThatFits({inner.width(), std::nullopt}, {row});
    // Centres the row vertically. One taller than the preview gets a negative offset and overhangs
    // equally above and below, where the clip cuts it off.
    const QRectF placed(inner.left(), inner.top() + (inner.height() - fitted.height()) / 2, inner.width(),
                        fitted.height());
    const auto placement = layout.placeSubviews(placed, 1);
    p.save();
    // The clip is in widget coordinates and has to come before the transform. Translating before
    // scaling keeps the origin itself from being multiplied.
    p.setClipRect(bounds);
    p.translate(placement->origin);
    p.scale(scale, scale);
    paintRow(p, placement->proposal.width.value_or(inner.width()));
    p.restore();
}

ProductInterfaceSizeControl::ProductInterfaceSizeControl(Binding<ProductInterfaceSize> binding,
                                                         QWidget* parent)
    : QWidget(parent), selection(std::move(binding)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(caption, TextStyle::callout, std::nullopt, true, false, this));
    header->addStretch(1);
    reset = new QPushButton(resetTitle, this);
    reset->setObjectName(resetIdentifier);
    productFont::apply(reset, TextStyle::callout);
    header->addWidget(reset);
    column->addLayout(header);

    sample = new InterfaceSizePreview(this);
    column->addWidget(sample);

    auto* picker = new SegmentTrack(this);
    picker->setObjectName(identifier);
    picker->setAccessibleName(title);
    auto* strip = new QHBoxLayout(picker);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    segments = new QButtonGroup(this);
    // Checking one segment unchecks the previous one, so refresh() only has to check the current
    // one.
    segments->setExclusive(true);
    for (ProductInterfaceSize::Case size : ProductInterfaceSize::allCases) {
        auto* button = new SegmentButton(picker);
        button->setText(segmentText(size));
        button->setAccessibleName(segmentText(size));
        // The percentage serves as the button's id: idClicked hands it back, and segment() and
        // refresh() look buttons up by it.
        segments->addButton(button, size);
        strip->addWidget(button, 1);
    }
    column->addWidget(picker);

    onInterfaceScale(this, [this, column, header] {
        column->setSpacing(S(this, 12));
        header->setSpacing(S(this, 8));
    });

    connect(reset, &QPushButton::clicked, this, [this] { selection.set(ProductInterfaceSize::standard); });
    connect(segments, &QButtonGroup::idClicked, this, [this](int id) {
        if (auto size = ProductInterfaceSize::fromRawValue(id))
            selection.set(*size);
        // The click has already checked its segment. This puts the check back on the value the
        // binding holds, should that still be another one.
        refresh();
    });
    selection.onChange(this, [this] { refresh(); });
    // Shows the initial value. It has to come after the reset button, the sample and the segments
    // are made, since refresh() uses all three.
    refresh();
}

QToolButton* ProductInterfaceSizeControl::segment(ProductInterfaceSize size) const {
    return static_cast<QToolButton*>(segments->button(size.rawValue()));
}

// setChecked() does not emit clicked, so updating the segments from here does not write to the
// binding again.
void ProductInterfaceSizeControl::refresh() {
    const ProductInterfaceSize current = selection();
    reset->setEnabled(current != ProductInterfaceSize::standard);
    if (QAbstractButton* button = segments->button(current.rawValue()))
        button->setChecked(true);
    sample->setFactor(current.factor());
}
