/*
 * Shows the settings as a searchable sidebar next to the form of the chosen pane. ProductSettings
 * holds the query, the selection and the history; the widgets here only ask it to change and
 * redraw when its signals arrive. A click in the list thus goes to model.open, and
 * selectionChanged then updates the history buttons, the current row and, if another pane shows,
 * the form. The sidebar model flattens the pane groups into typed rows, which the delegate
 * measures and paints. The syncing flag marks changes of the current row made by the code, so that
 * they are not taken for the user's choice.
 */
#include "kit/settings/ProductSettingsView.h"

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/settings/ProductPaneIcon.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsGroup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int sidebarWidth = 220;
const QString backSymbol = QStringLiteral("chevron.left");
const QString forwardSymbol = QStringLiteral("chevron.right");
const QString badgeText = QStringLiteral("1");

// Both the sidebar and the pane header pass this list to ProductPaneIcon::colors, so a pane's icon
// is coloured from the same input in both places.
QStringList extraIds(const ProductSettings& settings) {
    QStringList ids;
    for (const ProductSettingsPane& pane : settings.extra())
        ids.append(pane.id);
    return ids;
}

void paintBadge(QPainter& p, const QPointF& center) {
    QFont font = productFont::font(TextStyle::caption, 1.0, QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    const QFontMetricsF metrics(font);
    // The circle grows with its text but is never smaller than 18: a text 14 high and 7 wide asks
    // for 14 and 15, so 18 wins.
    const double side = std::max({18.0, metrics.height(), metrics.horizontalAdvance(badgeText) + 8});
    const QRectF circle(center.x() - side / 2, center.y() - side / 2, side, side);
    // The pen, brush and font set here must not leak into the row that is being painted around the
    // badge.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x3B, 0x30));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(circle, Qt::AlignCenter, badgeText);
    p.restore();
}

// Paints rows entirely by itself and takes the highlight from the settings, not from the view's
// selection. It keeps a reference, so the settings must outlive it.
class SidebarDelegate : public QStyledItemDelegate {
public:
    SidebarDelegate(const ProductSettings& settings, QObject* parent)
        : QStyledItemDelegate(parent), settings(settings) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        switch (kind(index)) {
        case Kind::application:
            return {sidebarWidth, 48};
        case Kind::update:
            return {sidebarWidth, 28};
        case Kind::pane:
            return {sidebarWidth, 30};
        case Kind::gap:
            return {sidebarWidth, 12};
        case Kind::noResults:
            return {sidebarWidth, 34};
        }
        // Reached only if the stored kind matches none of the cases.
        return {};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        // Content is inset by 8 on both sides; rounded backgrounds use this rectangle too, so they
        // do not touch the edges of the list.
        const QRectF r = QRectF(option.rect).adjusted(8, 0, -8, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::TextAntialiasing);
        const QString title = index.data(Qt::DisplayRole).toString();
        switch (kind(index)) {
        case Kind::application: {
            const double icon = 36;
            const QRectF iconRect(r.left() + 4, r.center().y() - icon / 2, icon, icon);
            ProductSettings::appIcon().paint(p, iconRect.toRect());
            const double left = iconRect.right() + 10;
            QFont headline = productFont::font(TextStyle::headline);
            QFont sub = productFont::font(TextStyle::subheadline);
            const double h1 = QFontMetricsF(headline).height();
            const double h2 = QFontMetricsF(sub).height();
            const double top = r.center().y() - (h1 + 1 + h2) / 2;
            p->setFont(headline);
            p->setPen(productColor::primary(palette));
            p->drawText(QRectF(left, top, r.right() - left, h1), Qt::AlignLeft | Qt::AlignVCenter,
                        settings.name());
            p->setFont(sub);
            p->setPen(productColor::secondary(palette));
            const auto version = ProductSettings::version();
            p->drawText(QRectF(left, top + h1 + 1, r.right() - left, h2), Qt::AlignLeft | Qt::AlignVCenter,
                        version ? ProductSettingsView::versionPrefix + *version
                                : ProductSettings::developmentBuild);
            break;
        }
        case Kind::update:
            p->setFont(productFont::font(TextStyle::body));
            p->setPen(productColor::primary(palette));
            // The 30 on the right is room for the badge: centred 14 from the edge and 18 wide, it
            // reaches 23 inwards, which leaves 7 free after the text.
            p->drawText(r.adjusted(6, 0, -30, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
            paintBadge(*p, QPointF(r.right() - 14, r.center().y()));
            break;
        case Kind::pane: {
            // Tested for pane rows only. The application and update rows carry the id of the
            // updates pane too, yet get no highlight when that pane is selected.
            const bool selected =
                index.data(ProductSettingsSidebarModel::PaneIdRole).toString() == settings.selection();
            if (selected) {
                p->setPen(Qt::NoPen);
                p->setBrush(productColor::tint(palette));
                p->drawRoundedRect(r, 6, 6);
            } else if (option.state & QStyle::State_MouseOver) {
                p->setPen(Qt::NoPen);
                p->setBrush(productColor::primary(palette, 0.06));
                p->drawRoundedRect(r, 6, 6);
            }
            const double icon = 20;
            const QString id = index.data(ProductSettingsSidebarModel::PaneIdRole).toString();
            ProductPaneIcon::paint(*p, QPointF(r.left() + 6, r.center().y() - icon / 2), icon,
                                   index.data(ProductSettingsSidebarModel::SymbolRole).toString(),
                                   ProductPaneIcon::colors(id, extraIds(settings)), colorSchemeOf(palette),
                                   productColor::primary(palette));
            const bool badge = index.data(ProductSettingsSidebarModel::BadgeRole).toBool();
            p->setFont(productFont::font(TextStyle::body));
            p->setPen(selected ? palette.color(QPalette::HighlightedText) : productColor::primary(palette));
            // The title starts after a margin of 6, the icon's 20 and a gap of 8, so 34 from the
            // left. It gives up the wider space on the right only when there is a badge.
            p->drawText(r.adjusted(6 + icon + 8, 0, badge ? -30 : -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        title);
            if (badge)
                paintBadge(*p, QPointF(r.right() - 14, r.center().y()));
            break;
        }
        case Kind::gap:
            break;
        case Kind::noResults:
            p->setFont(productFont::font(TextStyle::body));
            p->setPen(productColor::secondary(palette));
            p->drawText(QRectF(option.rect).adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, title);
            break;
        }
        p->restore();
    }

private:
    using Kind = ProductSettingsSidebarModel::Kind;
    static Kind kind(const QModelIndex& index) {
        return static_cast<Kind>(index.data(ProductSettingsSidebarModel::KindRole).toInt());
    }
    const ProductSettings& settings;
};

// The large icon above a pane's title, with room for its shadow.
class PaneIconTile : public QWidget {
public:
    PaneIconTile(QString symbol, QList<QColor> colors, QWidget* parent)
        : QWidget(parent), symbol(std::move(symbol)), colors(std::move(colors)) {
        // The icon of 52 drawn at (4, 2) leaves 4 free on each side, 2 above and 6 below, so a
        // shadow can fall downwards without being cut off.
        setFixedSize(60, 60);
        productAccessibility::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ProductPaneIcon::paint(p, QPointF(4, 2), 52, symbol, colors, colorSchemeOf(palette()),
                               productColor::primary(palette()));
    }

private:
    QString symbol;
    QList<QColor> colors;
};

QToolButton* historyButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new SymbolButton(symbol, 14, parent);
    // The button shows only its symbol, so the title reaches the user through the tooltip and the
    // accessible name.
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    onInterfaceScale(button, [button] { button->setFixedSize(S(button, 30), S(button, 28)); });
    return button;
}

} // namespace

ProductSettingsSidebarModel::ProductSettingsSidebarModel(const ProductSettings& settings, QObject* parent)
    : QAbstractListModel(parent), settings(settings) {
    rebuild();
}

int ProductSettingsSidebarModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant ProductSettingsSidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Row& row = rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        // The badge is only painted, so its meaning is added to the spoken text. The update row
        // needs no addition, as its title already says it.
        return row.kind == Kind::pane && row.badge
                   ? row.title + QStringLiteral(", ") + ProductSettingsView::updateAvailable
                   : row.title;
    case Qt::AccessibleDescriptionRole:
        return row.kind == Kind::application ? ProductSettingsView::openUpdatesHint : QString();
    case KindRole:
        return static_cast<int>(row.kind);
    case PaneIdRole:
        return row.id;
    case SymbolRole:
        return row.symbol;
    case BadgeRole:
        return row.badge;
    default:
        return {};
    }
}

Qt::ItemFlags ProductSettingsSidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Kind kind = rows[index.row()].kind;
    // Gaps and the no-results line are disabled, so the arrow keys pass over them.
    if (kind == Kind::gap || kind == Kind::noResults)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ProductSettingsSidebarModel::rebuild() {
    // Everything between the two reset calls replaces the rows at once. A reset makes the view
    // forget its current row, which is why refreshSidebar sets it again afterwards.
    beginResetModel();
    rows.clear();
    const bool searching = settings.searching();
    const bool hasUpdate = settings.hasUpdate();
    // The application and update rows are left out during a search. Both carry the id of the
    // updates pane, so choosing either one opens it.
    if (!searching) {
        rows.append({Kind::application, ProductSettings::updatesId, settings.name(), {}, false});
        if (hasUpdate)
            rows.append(
                {Kind::update, ProductSettings::updatesId, ProductSettingsView::updateAvailable, {}, true});
    }
    bool any = false;
    for (const auto& group : settings.groups()) {
        QList<ProductSettingsPane> shown;
        for (const ProductSettingsPane& pane : group)
            if (settings.matches(pane))
                shown.append(pane);
        if (shown.isEmpty())
            continue;
        // A gap goes only in front of a group that has something above it. If a search matches
        // panes in the first and third group, the rows are the first matches, one gap, then the
        // others, with no gap for the empty group.
        if (!rows.isEmpty())
            rows.append({Kind::gap, {}, {}, {}, false});
        for (const ProductSettingsPane& pane : shown)
            rows.append({Kind::pane, pane.id, pane.title, pane.symbol,
                         hasUpdate && pane.id == ProductSettings::updatesId});
        any = true;
    }
    // Groups without a match add nothing, so a search with no hits has an empty list up to here.
    if (searching && !any)
        rows.append({Kind::noResults, {}, ProductSettingsView::noResults, {}, false});
    endResetModel();
}

int ProductSettingsSidebarModel::rowOf(const QString& paneId) const {
    // The kind must be checked as well as the id, because the application and update rows share
    // the updates pane's id and come first. The result is -1 when the search has filtered the pane
    // out.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].kind == Kind::pane && rows[i].id == paneId)
            return static_cast<int>(i);
    return -1;
}

ProductSettingsView::ProductSettingsView(ProductSettings& settings, QWidget* parent)
    : QWidget(parent), model(settings) {
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("settings-sidebar-column"));
    side->setFixedWidth(sidebarWidth);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(10, 12, 10, 10);
    sideColumn->setSpacing(8);
    search = new QLineEdit(side);
    search->setObjectName(QStringLiteral("settings-search"));
    search->setPlaceholderText(searchPrompt);
    search->setAccessibleName(searchPrompt);
    search->setClearButtonEnabled(true);
    // Filled before textChanged is connected, so taking over the current query does not send it
    // back to the settings.
    search->setText(model.query());
    sideColumn->addWidget(search);
    list = new QListView(side);
    list->setObjectName(QStringLiteral("settings-sidebar"));
    list->setFrameShape(QFrame::NoFrame);
    // The view draws no selection of its own, since the delegate paints the highlight. There is
    // still a current row, which keyboard navigation moves.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    list->viewport()->setAutoFillBackground(false);
    // Row heights run from 12 to 48, so the view has to ask the delegate for each row.
    list->setUniformItemSizes(false);
    // The list is the parent of both model and delegate, because setModel and setItemDelegate do
    // not take ownership.
    rows = new ProductSettingsSidebarModel(model, list);
    list->setModel(rows);
    list->setItemDelegate(new SidebarDelegate(model, list));
    list->setContentsMargins(0, 0, 0, 0);
    list->viewport()->setContentsMargins(-10, 0, -10, 0);
    sideColumn->addWidget(list, 1);

    split->addWidget(side);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Mid);
    split->addWidget(rule);

    auto* detail = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(10, 8, 10, 4);
    toolbar->setSpacing(2);
    back = historyButton(backTitle, backSymbol, detail);
    back->setObjectName(QStringLiteral("settings-back"));
    forward = historyButton(forwardTitle, forwardSymbol, detail);
    forward->setObjectName(QStringLiteral("settings-forward"));
    toolbar->addWidget(back);
    toolbar->addWidget(forward);
    toolbar->addStretch(1);
    detailColumn->addLayout(toolbar);
    scroll = new QScrollArea(detail);
    scroll->setObjectName(QStringLiteral("settings-detail"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailColumn->addWidget(scroll, 1);
    split->addWidget(detail, 1);

    auto* backShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+[")), this);
    auto* forwardShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+]")), this);
    // The shortcuts go through the buttons, and a disabled button ignores click(), so they do
    // nothing when there is no history in that direction.
    connect(backShortcut, &QShortcut::activated, back, &QToolButton::click);
    connect(forwardShortcut, &QShortcut::activated, forward, &QToolButton::click);
    connect(back, &QToolButton::clicked, &model, &ProductSettings::goBack);
    connect(forward, &QToolButton::clicked, &model, &ProductSettings::goForward);

    connect(search, &QLineEdit::textChanged, &model, &ProductSettings::setQuery);
    connect(&model, &ProductSettings::queryChanged, this, [this] {
        // While the user types, both texts are already equal and the field is left alone; setting
        // it again would move the cursor to the end. Only a query changed elsewhere is copied in.
        if (search->text() != model.query())
            search->setText(model.query());
        refreshSidebar();
    });
    connect(&model, &ProductSettings::updatesChanged, this, &ProductSettingsView::refreshSidebar);
    connect(&model, &ProductSettings::selectionChanged, this, [this] {
        refreshHistory();
        syncCurrentRow();
        // The highlight is read from the settings during painting, so the old and the new row must
        // be repainted even if the view saw no change itself.
        list->viewport()->update();
        // The form belongs to the shown pane: it is built anew only when another pane shows.
        if (model.active().id != shownPane)
            showActivePane();
    });
    // Handles three signals, so one press of the mouse can call model.open twice with the same id:
    // once when the current row changes and once on clicked. The latter is still needed, as a
    // click on the row that is already current changes nothing.
    const auto choose = [this](const QModelIndex& index) {
        if (syncing || !index.isValid())
            return;
        const auto kind = static_cast<ProductSettingsSidebarModel::Kind>(
            index.data(ProductSettingsSidebarModel::KindRole).toInt());
        if (kind == ProductSettingsSidebarModel::Kind::pane ||
            kind == ProductSettingsSidebarModel::Kind::application ||
            kind == ProductSettingsSidebarModel::Kind::update)
            model.open(index.data(ProductSettingsSidebarModel::PaneIdRole).toString());
    };
    connect(list, &QListView::clicked, this, choose);
    connect(list, &QListView::activated, this, choose);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [choose](const QModelIndex& current) { choose(current); });

    productMinimumWindowSize(this, 700, 480);
    // The signals only report later changes, so the starting state is applied by hand.
    refreshHistory();
    syncCurrentRow();
    showActivePane();
}

void ProductSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list, not the search field, takes the focus when the window first opens.
    if (!shownOnce) {
        shownOnce = true;
        list->setFocus();
    }
}

void ProductSettingsView::refreshSidebar() {
    // The flag covers the rebuild so that a lost or moved current row does not open a pane. It is
    // a plain bool that does not nest: syncCurrentRow sets and clears it again for itself.
    syncing = true;
    rows->rebuild();
    syncing = false;
    syncCurrentRow();
}

void ProductSettingsView::syncCurrentRow() {
    syncing = true;
    const int row = rows->rowOf(model.selection());
    // When the selected pane has no row, for instance during a search, the list is left without a
    // current row and the form beside it stays as it is.
    list->setCurrentIndex(row >= 0 ? rows->index(row) : QModelIndex());
    syncing = false;
}

void ProductSettingsView::refreshHistory() {
    back->setEnabled(!model.back().isEmpty());
    forward->setEnabled(!model.forward().isEmpty());
}

void ProductSettingsView::showActivePane() {
    const ProductSettingsPane pane = model.active();
    // Built without a parent and filled completely before it goes into the scroll area, so the old
    // form stays in place until the new one is ready.
    auto* form = new QWidget;
    form->setObjectName(pane.id);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(28, 8, 28, 24);
    column->setSpacing(18);

    // The pane header: the icon, the title and the summary, centred.
    auto* header = new QWidget(form);
    header->setObjectName(QStringLiteral("settings-pane-header"));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 10, 0, 10);
    headerColumn->setSpacing(6);
    auto* tile = new PaneIconTile(pane.symbol, ProductPaneIcon::colors(pane.id, extraIds(model)), header);
    tile->setObjectName(QStringLiteral("settings-pane-icon"));
    headerColumn->addWidget(tile, 0, Qt::AlignHCenter);
    QLabel* title = makeHeading(pane.title, TextStyle::title, QFont::Bold, false, header);
    title->setObjectName(QStringLiteral("settings-pane-title"));
    title->setAlignment(Qt::AlignHCenter);
    headerColumn->addWidget(title);
    if (!pane.summary.isEmpty()) {
        QLabel* summary = makeLabel(pane.summary, TextStyle::body, std::nullopt, true, true, header);
        summary->setObjectName(QStringLiteral("settings-pane-summary"));
        summary->setAlignment(Qt::AlignHCenter);
        headerColumn->addWidget(summary);
    }
    column->addWidget(header);

    // The content function may be missing, and it may also return null; in both cases the pane
    // shows just its header and, if it has one, the restore row. The layout makes the returned
    // widget a child of the form.
    if (pane.content)
        if (QWidget* content = pane.content())
            column->addWidget(content);

    // The previous button belongs to the form that is about to be deleted, so the pointer is
    // cleared even if this pane has nothing to restore.
    restore = nullptr;
    if (pane.restore) {
        auto* row = new QWidget(form);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addStretch(1);
        restore = new QPushButton(restoreTitle, row);
        restore->setObjectName(QStringLiteral("restore-defaults"));
        rowLayout->addWidget(restore);
        // The action is copied into the handler because pane is a local that ends with this
        // method, while the button lives on.
        connect(restore, &QPushButton::clicked, this, [action = pane.restore] { action(); });
        column->addWidget(new ProductSettingsGroup(std::nullopt, row, form));
    }
    // The form is stretched to the height of the scroll area; this takes up the spare space and
    // keeps short panes at the top.
    column->addStretch(1);

    page = form;
    shownPane = pane.id;
    // The scroll area takes ownership of the new form and deletes the one before it, so pointers
    // to widgets of the old form end here. page and restore have already been replaced.
    scroll->setWidget(form);
}
