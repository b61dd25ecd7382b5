/*
 * Composes the cards and rows of setup and settings screens from the kit's symbols and labels. The
 * composite widgets build their nested layouts first and then register one scale callback for the
 * spacings, which captures the layouts by pointer; these stay valid because the layouts belong to
 * the widget. PermissionGuide reuses ProductSetupHeader for its top part. Button actions arrive as
 * functions that are moved into the click handlers, and an empty one makes its button do nothing.
 */
#include "kit/controls/ProductSetupViews.h"

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/settings/ProductSettingsWindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString folderSymbol = QStringLiteral("folder");

// The 46 × 46 tile of a prominent header: the symbol in the tint on a faint tint.
class SymbolTile : public QWidget {
public:
    SymbolTile(QString symbol, QWidget* parent) : QWidget(parent), symbol(std::move(symbol)) {
        productAccessibility::hide(this);
        onInterfaceScale(this, [this] { setFixedSize(S(this, 46), S(this, 46)); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(productColor::tint(palette(), 0.12));
        p.drawRoundedRect(QRectF(rect()), Sf(this, 12), Sf(this, 12));
        // At 100 % the symbol is 17 × 1.2 = 20.4 wide, which leaves (46 − 20.4) / 2 = 12.8 on each
        // side of it in the tile.
        const double side = Sf(this, productFont::pixelSize(TextStyle::title2) * 1.2);
        productSymbol::paint(p, QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                             symbol, productColor::tint(palette()));
    }

private:
    QString symbol;
};

} // namespace

// The symbol goes to one of two places: a tile beside the whole text column when prominent, or a
// SymbolView inside the title row when plain. Without a symbol both pointers stay null, as
// `subtitle` does without a subtitle, so users of the accessors have to check.
ProductSetupHeader::ProductSetupHeader(const QString& title, const std::optional<QString>& subtitleText,
                                       const std::optional<QString>& symbol, bool prominent, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    if (prominent && symbol) {
        tile = new SymbolTile(*symbol, this);
        row->addWidget(tile, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    const TextStyle style = prominent ? TextStyle::title2 : TextStyle::headline;
    if (!prominent && symbol) {
        inlined = new SymbolView(*symbol, style, SymbolView::Tone::primary, this);
        titleRow->addWidget(inlined, 0, Qt::AlignVCenter);
    }
    // The weight is spelled out because title2 would otherwise come out Normal;
    // productFont::font() gives DemiBold by default to headline alone.
    heading = makeHeading(title, style, QFont::DemiBold, true, this);
    titleRow->addWidget(heading, 1);
    column->addLayout(titleRow);
    if (subtitleText) {
        subtitle = makeLabel(*subtitleText, TextStyle::callout, std::nullopt, true, true, this);
        column->addWidget(subtitle);
    }
    row->addLayout(column, 1);
    onInterfaceScale(this, [this, row, column, titleRow, prominent] {
        row->setSpacing(S(this, prominent ? 14 : 8));
        column->setSpacing(S(this, prominent ? 6 : 8));
        titleRow->setSpacing(S(this, 6));
    });
}

// `details` and `actions` may each be null and are then left out. A widget that is passed in
// becomes a child of the guide through the layout, so the guide deletes it.
PermissionGuide::PermissionGuide(const QString& title, const QString& reason, QWidget* details,
                                 QWidget* actions, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // `reason` is handed over as a present optional, so this header has a subtitle label even when
    // the text is empty. The plain form puts the lock in the title row.
    top = new ProductSetupHeader(title, reason, symbol, false, this);
    column->addWidget(top);
    if (details)
        column->addWidget(details);
    auto* row = new QHBoxLayout;
    if (actions)
        row->addWidget(actions);
    // Takes up the spare width, so the actions keep to the leading edge.
    row->addStretch(1);
    column->addLayout(row);
    onInterfaceScale(this, [this, column, row] {
        column->setSpacing(S(this, 9));
        row->setSpacing(S(this, 8));
    });
}

QString ProductSettingsStatus::symbol(State state) {
    switch (state) {
    case State::ready:
        return QStringLiteral("checkmark.circle");
    case State::limited:
        return QStringLiteral("circle.lefthalf.filled");
    case State::needsAttention:
        return QStringLiteral("exclamationmark.circle");
    case State::unavailable:
        return QStringLiteral("minus.circle");
    case State::checking:
        return QStringLiteral("clock");
    }
    // Reached only with a value outside the enumeration, since every state returns above.
    return {};
}

ProductSettingsStatus::ProductSettingsStatus(const QString& text, State state, QWidget* parent)
    : QWidget(parent), current(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    image = new SymbolView(symbol(state), TextStyle::callout, SymbolView::Tone::secondary, this);
    label = makeLabel(text, TextStyle::callout, std::nullopt, true, true, this);
    row->addWidget(image, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    onInterfaceScale(this, [this, row] { row->setSpacing(S(this, 5)); });
}

// Text, icon and `current` must change together, or state() would disagree with what is shown. The
// text is stored in the label alone, and text() reads it back from there.
void ProductSettingsStatus::set(const QString& text, State state) {
    current = state;
    label->setText(text);
    image->setSymbol(symbol(state));
}

QString ProductSettingsStatus::text() const {
    return label->text();
}

// Without a title the name is made from the application name and the settings window's suffix.
// Assistive technology gets this bare name, while the tooltip adds the shortcut.
ProductSettingsButton::ProductSettingsButton(const QString& appName, const std::optional<QString>& title,
                                             std::function<void()> action, QWidget* parent)
    : SymbolButton(symbol, 18, parent), name(title.value_or(appName + ProductSettingsWindow::titleSuffix)) {
    setAccessibleName(name);
    setToolTip(name + shortcutHint);
    setCursor(Qt::PointingHandCursor);
    // A square of 32 leaves 7 on each side of the 18 icon at 100 %.
    onInterfaceScale(this, [this] { setFixedSize(S(this, 32), S(this, 32)); });
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

SaveFolderControls::SaveFolderControls(const QString& path, std::function<void()> choose,
                                       std::function<void()> reveal, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new SymbolView(folderSymbol, TextStyle::callout, SymbolView::Tone::primary, this));
    titleRow->addWidget(makeLabel(heading, TextStyle::callout, QFont::Medium, false, false, this), 1);
    column->addLayout(titleRow);

    // The cut falls in the middle of a long path, so its start and the last folder's name both
    // tend to stay readable.
    shown = new ElidedLabel(path, this);
    productFont::apply(shown, TextStyle::caption);
    shown->setAccessibleDescription(path);
    column->addWidget(shown);

    auto* buttons = new QHBoxLayout;
    chooser = new QPushButton(chooseTitle, this);
    revealer = new QPushButton(revealTitle, this);
    for (QPushButton* button : {chooser, revealer}) {
        productFont::apply(button, TextStyle::subheadline);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    onInterfaceScale(this, [this, column, titleRow, buttons] {
        column->setSpacing(S(this, 8));
        titleRow->setSpacing(S(this, 5));
        buttons->setSpacing(S(this, 6));
    });
    connect(chooser, &QPushButton::clicked, this, [choose = std::move(choose)] {
        if (choose)
            choose();
    });
    connect(revealer, &QPushButton::clicked, this, [reveal = std::move(reveal)] {
        if (reveal)
            reveal();
    });
}
