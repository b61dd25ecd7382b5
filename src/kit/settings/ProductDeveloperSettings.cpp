/*
 * Builds the whole pane once in the constructor, as two groups in a column, and afterwards changes
 * just the disclosure and the scaled spacing. Clicks on the links go to the opener passed in. A
 * click on the disclosure flips `shows` and calls `refresh`, which derives the visible reply, the
 * chevron and the spoken state from that one flag.
 */
#include "kit/settings/ProductDeveloperSettings.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/settings/ProductSettingsGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString gridSymbol = QStringLiteral("square.grid.2x2");
const QString arrowSymbol = QStringLiteral("arrow.up.right");
const QString cupSymbol = QStringLiteral("cup.and.saucer");
const QString openSymbol = QStringLiteral("chevron.down");
const QString closedSymbol = QStringLiteral("chevron.right");
} // namespace

ProductDeveloperSettings::ProductDeveloperSettings(const QString& slug, bool showsCoffeeReply, OpenLink open,
                                                   QWidget* parent)
    : QWidget(parent), slug(slug), shows(showsCoffeeReply) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    otherApps = new RowButton(this);
    // The visible title is a child label, so the button needs an accessible name of its own.
    otherApps->setAccessibleName(otherAppsTitle);
    otherApps->addToRow(new SymbolView(gridSymbol, TextStyle::body, SymbolView::Tone::tint, otherApps));
    otherApps->addToRow(makeLabel(otherAppsTitle, TextStyle::body));
    otherApps->addStretch();
    auto* arrow = new SymbolView(arrowSymbol, TextStyle::caption, SymbolView::Tone::secondary, otherApps);
    otherApps->addToRow(arrow);
    // The opener is captured by value because the constructor's parameter is gone by the time of a
    // click. An empty opener makes the click do nothing.
    connect(otherApps, &QAbstractButton::clicked, this, [open] {
        if (open)
            open(ProductLinks::otherApps());
    });
    column->addWidget(new ProductSettingsGroup(
        std::nullopt, {makeLabel(developer, TextStyle::headline), static_cast<QWidget*>(otherApps)}, this));

    auto* sourceRow = new QWidget(this);
    auto* sourceLayout = new QHBoxLayout(sourceRow);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->addWidget(makeLabel(sourceTitle, TextStyle::body));
    sourceLayout->addStretch(1);
    source = new RowButton(sourceRow);
    // The fixed size keeps the clickable area to the host name and arrow; the stretch before it
    // takes the remaining width. In the row for other applications, the button is the row itself.
    source->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    source->setAccessibleName(ProductLinks::sourceHostName());
    QLabel* hostName = makeLabel(ProductLinks::sourceHostName(), TextStyle::body);
    // Takes the link colour from the palette by role, so it follows palette changes without being
    // set again.
    hostName->setForegroundRole(QPalette::Link);
    source->addToRow(hostName);
    source->addToRow(new SymbolView(arrowSymbol, TextStyle::caption, SymbolView::Tone::tint, source));
    sourceLayout->addWidget(source);
    connect(source, &QAbstractButton::clicked, this, [open, slug] {
        if (open)
            open(ProductLinks::repository(slug));
    });

    coffee = new RowButton(this);
    coffee->addToRow(new SymbolView(cupSymbol, TextStyle::body, SymbolView::Tone::tint, coffee));
    coffee->addToRow(makeLabel(coffeeTitle, TextStyle::body));
    coffee->addStretch();
    chevronView = new SymbolView(closedSymbol, TextStyle::caption, SymbolView::Tone::secondary, coffee);
    coffee->addToRow(chevronView);
    coffee->setAccessibleName(coffeeTitle);

    replyBox = new QWidget(this);
    auto* replyColumn = new QVBoxLayout(replyBox);
    replyColumn->setContentsMargins(0, 0, 0, 0);
    replyColumn->addWidget(makeLabel(coffeeReply, TextStyle::headline));
    replyColumn->addWidget(makeLabel(coffeeDetail, TextStyle::body, std::nullopt, true));
    pulls = new LinkLabel(pullRequestsTitle, ProductLinks::pullRequests(slug), open, replyBox);
    replyColumn->addWidget(pulls);
    // The init capture copies the pointer, so this callback does not depend on `this`.
    onInterfaceScale(replyBox,
                     [replyBox = replyBox, replyColumn] { replyColumn->setSpacing(S(replyBox, 5)); });

    column->addWidget(
        new ProductSettingsGroup(std::nullopt, {sourceRow, static_cast<QWidget*>(coffee), replyBox}, this));
    // 18 and 5 are the spacings at 100 %; the callback works them out again from these base
    // values, so scaling does not accumulate.
    onInterfaceScale(this, [this, column, sourceLayout] {
        column->setSpacing(S(this, 18));
        sourceLayout->setSpacing(S(this, 5));
    });

    connect(coffee, &QAbstractButton::clicked, this, [this] {
        shows = !shows;
        refresh();
    });
    // Brings the widgets in line with the initial flag. Without it, a pane created closed would
    // show the reply beneath a closed chevron.
    refresh();
}

// Uses the reply box, the chevron and the disclosure button, so all three must exist before the
// first call.
void ProductDeveloperSettings::refresh() {
    replyBox->setVisible(shows);
    chevronView->setSymbol(shows ? openSymbol : closedSymbol);
    // The chevron shows the state only visually; the description gives it to assistive technology.
    coffee->setAccessibleDescription(shows ? expanded : collapsed);
}
