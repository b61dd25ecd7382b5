/*
 * Supplies the small widgets that larger views are composed of: symbols, icon buttons, elided
 * text, clickable rows, links and styled labels. Sizes are given unscaled and go through S or Sf
 * when a size hint, an icon, a margin or a painting needs them. Painted widgets read their colours
 * from the palette at each paint, while SymbolButton's icon and LinkLabel's rich text have the
 * colour baked in and are rebuilt on PaletteChange. A link leaves the program through the OpenLink
 * function it was given.
 */
#include "kit/controls/ProductControls.h"

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductSymbol.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

OpenLink systemOpenLink() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// The symbol is 1.2 times the text style's size, so body gives 13 × 1.2 = 15.6 before scaling. The
// policy is fixed both ways, which makes the size hint binding in a layout; a new scale therefore
// has to call updateGeometry().
SymbolView::SymbolView(const QString& symbol, TextStyle size, Tone tone, QWidget* parent)
    : QWidget(parent), name(symbol), px(productFont::pixelSize(size) * 1.2), tone(tone) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Symbols stand beside the text that says what they mean.
    productAccessibility::hide(this);
    onInterfaceScale(this, [this] { updateGeometry(); });
}

void SymbolView::setSymbol(const QString& symbol) {
    name = symbol;
    update();
}

// paintEvent() reads the colour for Tone::custom alone. Leaving the argument out clears a colour
// set earlier.
void SymbolView::setTone(Tone newTone, QColor newColor) {
    tone = newTone;
    color = std::move(newColor);
    update();
}

void SymbolView::setPointSize(double size) {
    px = size;
    updateGeometry();
    update();
}

QSize SymbolView::sizeHint() const {
    const int side = S(this, px);
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QColor fill;
    switch (tone) {
    case Tone::primary:
        fill = productColor::primary(palette());
        break;
    case Tone::secondary:
        fill = productColor::secondary(palette());
        break;
    case Tone::tint:
        fill = productColor::tint(palette());
        break;
    case Tone::custom:
        fill = color;
        break;
    }
    // Dims in proportion to the tone's own alpha: an opaque colour drops to 0.45, one at 0.5 to
    // 0.225.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    QPainter p(this);
    productSymbol::paint(p, rect(), name, fill);
}

SymbolButton::SymbolButton(const QString& symbol, double iconPx, QWidget* parent)
    : QToolButton(parent), name(symbol), iconPx(iconPx) {
    onInterfaceScale(this, [this] { applyIcon(); });
}

void SymbolButton::applyIcon() {
    setIconSize(QSize(S(this, iconPx), S(this, iconPx)));
    setIcon(productSymbol::icon(name, productColor::primary(palette())));
}

void SymbolButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyIcon();
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent) {
    // Ignored lets a layout choose the width whatever the hint says, so a long text is cut instead
    // of widening its window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    full = text;
    outsideText::setToolTip(this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(full), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(dim ? productColor::secondary(palette()) : productColor::primary(palette()));
    // Elided anew at each paint for the current width; `full` stays uncut for text() and the size
    // hint.
    const QString shown = fontMetrics().elidedText(full, Qt::ElideMiddle, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

RowButton::RowButton(QWidget* parent) : QAbstractButton(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    onInterfaceScale(this, [this, row] {
        row->setSpacing(S(this, 6));
        row->setContentsMargins(0, S(this, 3), 0, S(this, 3));
    });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowButton::addToRow(QWidget* child, int stretch) {
    // Without this the child would receive the press and the row would not be clicked. The cast
    // below relies on the QHBoxLayout installed by the constructor, so the layout must not be
    // replaced by another kind.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout*>(layout())->addWidget(child, stretch);
}

void RowButton::addStretch() {
    static_cast<QHBoxLayout*>(layout())->addStretch(1);
}

QSize RowButton::sizeHint() const {
    return layout()->sizeHint();
}

void RowButton::paintEvent(QPaintEvent*) {
    // Nothing is drawn at rest, and the pressed look wins when the row also has the focus.
    if (!isDown() && !hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? productColor::primary(palette(), 0.08) : productColor::tint(palette(), 0.10));
    p.drawRoundedRect(rect(), Sf(this, 5), Sf(this, 5));
}

LinkLabel::LinkLabel(const QString& text, const QUrl& url, OpenLink open, QWidget* parent)
    : QLabel(parent), caption(text), target(url), open(std::move(open)) {
    setTextFormat(Qt::RichText);
    showCaption();
    // The href is just "#", so the label must not open it itself; linkActivated leads to
    // activate(), which uses `target`.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setAccessibleName(text);
    setToolTip(url.toString());
    connect(this, &QLabel::linkActivated, this, [this] { activate(); });
}

void LinkLabel::showCaption() {
    // One arg() call fills both places, so a "%1" inside the caption is not replaced. Escaping
    // keeps "<" and "&" in it from acting as markup.
    setText(QStringLiteral("<a href=\"#\" style=\"color: %1\">%2</a>")
                .arg(palette().color(QPalette::Link).name(), caption.toHtmlEscaped()));
}

void LinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showCaption();
}

void LinkLabel::activate() {
    // An invalid address or an empty function makes the click do nothing; calling an empty
    // std::function would throw.
    if (target.isValid() && open)
        open(target);
}

namespace {
QLabel* styled(QLabel* label, const QString& text, TextStyle style, std::optional<QFont::Weight> weight,
               bool secondary, bool wrap) {
    // Set before the text, so that QLabel does not guess the format and render markup found in it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    productFont::apply(label, style, weight);
    return label;
}
} // namespace

QLabel* makeLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, bool secondary,
                  bool wrap, QWidget* parent) {
    return styled(new QLabel(parent), text, style, weight, secondary, wrap);
}

QLabel* makeHeading(const QString& text, TextStyle style, std::optional<QFont::Weight> weight, bool wrap,
                    QWidget* parent) {
    QLabel* label = styled(new HeadingLabel(parent), text, style, weight, false, wrap);
    label->setAccessibleName(text);
    return label;
}
