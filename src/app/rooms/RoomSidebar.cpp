/*
 * Builds the left column and ties it to the shared room and window state. A click or key changes
 * no widget directly: it calls the room state, whose signals then repaint the all-rooms row and
 * move the list's current row. No chosen room means that all rooms are shown. The view's own
 * selection is switched off, so its current row is just the place the keys start from, while the
 * selected look comes from the model. Both state objects are held by reference and must outlive
 * the column.
 */
#include "rooms/RoomSidebar.h"

#include "appmodel/rooms/RoomListModel.h"
#include "appmodel/window/RoomBoardModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductMenu.h"
#include "kit/controls/ProductSetupViews.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"
#include "rooms/RoomRowDelegate.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString appName = QStringLiteral("Quillary");
// The row class has no Q_OBJECT, so its meta-object reports the name of its Qt base class. The
// accessibility factory therefore knows the row by this property and not by a class name.
constexpr const char* allRoomsMarker = "quillaryAllRoomsRow";

QAccessibleInterface* allRoomsInterface(const QString&, QObject* object);

// The gold tile with the application's symbol.
class IconTile : public QWidget {
public:
    // The tile is decoration beside the application's name, so it is kept from assistive
    // technology.
    explicit IconTile(QWidget* parent) : QWidget(parent) {
        productAccessibility::hide(this);
        onInterfaceScale(this, [this] { setFixedSize(S(this, 34), S(this, 34)); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), Sf(this, 8), Sf(this, 8));
        p.fillPath(shape, ArchivePalette::gold());
        const double side = Sf(this, 19);
        productSymbol::paint(p, QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                             QStringLiteral("text.bubble.fill"), ArchivePalette::buttonInk());
    }
};

// The all-rooms row: a tray symbol and "전체 채팅방" on a rounded fill while selected.
class AllRoomsRow : public QAbstractButton {
public:
    AllRoomsRow(RoomsState& state, QWidget* parent) : QAbstractButton(parent), state(state) {
        // A function-local static is initialised once, so the factory is installed with the first
        // row and not again for later ones.
        static const bool accessibleInstalled = [] {
            QAccessible::installFactory(allRoomsInterface);
            return true;
        }();
        (void)accessibleInstalled;
        // Set ahead of the text and the accessible name, because changing those can make Qt ask
        // for the row's accessible interface, and the factory answers by this property.
        setProperty(allRoomsMarker, true);
        setText(RoomSidebar::allRoomsTitle);
        setAccessibleName(RoomSidebar::allRoomsTitle);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        onInterfaceScale(this, [this] {
            setFixedHeight(S(this, 39));
            QFont f = font();
            f.setPixelSize(S(this, 13));
            f.setWeight(QFont::DemiBold);
            setFont(f);
        });
    }

    // Worked out from the room state on each call, so nothing here can go stale. With no room
    // chosen the row is selected, but not while a room is being added; with a room chosen it is
    // not selected either way. A repaint is therefore needed after a change to the selection and
    // after one to the editor.
    bool selected() const { return !state.selection() && !state.showingAdd(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ArchivePalette palette = ArchivePalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.5);
        if (selected()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), Sf(this, 7), Sf(this, 7));
            p.fillPath(shape, palette.railSelection);
        }
        const double inset = Sf(this, 11);
        const double icon = Sf(this, 16);
        productSymbol::paint(
            p, QRectF(inset + (Sf(this, 18) - icon) / 2, height() / 2.0 - icon / 2, icon, icon),
            QStringLiteral("tray.full"), selected() ? palette.selectionIcon : palette.secondary);
        p.setPen(palette.ink);
        p.setFont(font());
        // The symbol's slot is 18 wide after an inset of 11, and another 11 follows, so the text
        // starts at 40 before scaling.
        const double x = inset + Sf(this, 18) + Sf(this, 11);
        p.drawText(QRectF(x, 0, width() - x - inset, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    RoomsState& state;
};

// The all-rooms row as assistive technology reads it: a button that is selected while all rooms are shown.
class AllRoomsAccessible : public QAccessibleWidget {
public:
    explicit AllRoomsAccessible(AllRoomsRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State out = QAccessibleWidget::state();
        out.selectable = true;
        // Reads the same test that painting uses, so what is announced and what is drawn agree.
        // The cast holds because the constructor takes nothing but an AllRoomsRow.
        out.selected = static_cast<const AllRoomsRow*>(widget())->selected();
        return out;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // A press goes through click(), so it takes the same clicked signal as the mouse. Other
    // actions, such as taking the focus, are left to the base class.
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<AllRoomsRow*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt offers objects of many classes to an installed factory. Returning null for those without the
// marker lets Qt go on to its other factories.
QAccessibleInterface* allRoomsInterface(const QString&, QObject* object) {
    if (object && object->isWidgetType() && object->property(allRoomsMarker).toBool())
        return new AllRoomsAccessible(static_cast<AllRoomsRow*>(object));
    return nullptr;
}

// The 25 × 25 plus button of the section header.
class AddButton : public QAbstractButton {
public:
    // The button shows a symbol and no text, so the tooltip and the accessible name are what say
    // its purpose.
    explicit AddButton(QWidget* parent) : QAbstractButton(parent) {
        setToolTip(RoomSidebar::addTitle);
        setAccessibleName(RoomSidebar::addTitle);
        setCursor(Qt::PointingHandCursor);
        onInterfaceScale(this, [this] { setFixedSize(S(this, 25), S(this, 25)); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ArchivePalette palette = ArchivePalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.5);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), Sf(this, 6), Sf(this, 6));
        p.fillPath(shape, palette.railSelection);
        const double side = Sf(this, 12);
        productSymbol::paint(p, QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                             QStringLiteral("plus"), palette.ink);
    }
};

// A list whose empty area takes no clicks: a click below the last row keeps the selection. The keys of a
// list choose rooms as a click does: the arrows, Home, End and the page keys move to a room and choose it,
// Return and Space choose the room the list is on. The list is on the selected room, or on none while all
// rooms are shown, so the keys start from what the sidebar shows.
class RoomList : public QListView {
public:
    RoomList(RoomsState& state, QWidget* parent) : QListView(parent), state(state) {}

    // Puts the list on the selected room, choosing nothing.
    void followSelection() {
        // A view has no selection model until it is given a model, so there is nothing to move
        // before then.
        if (!selectionModel())
            return;
        const std::optional<QUuid> selected = state.selection();
        // With no room chosen the loop does not run at all. That case, and a chosen room the model
        // does not hold, both end by clearing the current row.
        for (int row = 0; selected && row < model()->rowCount(); ++row) {
            const QModelIndex index = model()->index(row, 0);
            if (index.data(RoomListModel::IdRole).toUuid() == *selected) {
                // NoUpdate moves the current row and leaves the selection model's selection as it
                // is. Nothing is written to the room state, so following its signal cannot start
                // another round.
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                return;
            }
        }
        selectionModel()->clearCurrentIndex();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!indexAt(event->position().toPoint()).isValid())
            return;
        QListView::mousePressEvent(event);
    }
    // The room is chosen on release, by the row under the pointer at that moment. Other buttons
    // are left out, so opening a row's menu with the right button does not switch rooms.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        QListView::mouseReleaseEvent(event);
        if (index.isValid() && event->button() == Qt::LeftButton)
            choose(index);
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (currentIndex().isValid())
                choose(currentIndex());
            // Accepted even when the list is on no row, so the key does not travel on to the
            // parent widget.
            event->accept();
            return;
        default:
            break;
        }
        // The base class moves the current row, and a room is chosen only if it really moved. Down
        // from row 2 chooses row 3, while Down on the last row chooses nothing. A letter that
        // moves the row through the view's keyboard search chooses too. The persistent index stays
        // right if rows are added or removed meanwhile.
        const QPersistentModelIndex before = currentIndex();
        QListView::keyPressEvent(event);
        if (currentIndex().isValid() && currentIndex() != before)
            choose(currentIndex());
    }
    void focusInEvent(QFocusEvent* event) override {
        // The view would put itself on the first row; the keys start from the selection instead.
        QListView::focusInEvent(event);
        followSelection();
    }

private:
    void choose(const QModelIndex& index) { state.choose(index.data(RoomListModel::IdRole).toUuid()); }

    RoomsState& state;
};

} // namespace

RoomSidebar::RoomSidebar(RoomsState& state, WindowState& window, std::function<void()> showSettings,
                         QWidget* parent)
    : QWidget(parent), state(state), windowState(window) {
    setObjectName(QStringLiteral("room-sidebar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new QHBoxLayout;
    auto* tile = new IconTile(this);
    auto* name = paletteLabel(appName, 20, QFont::DemiBold, PaletteRole::ink, this);
    name->setObjectName(QStringLiteral("sidebar-app-name"));
    // Absolute letter spacing is in pixels and does not grow with the font, so it is worked out
    // again for each scale: at a scale of 2 it is -0.9.
    onInterfaceScale(name, [name] {
        QFont f = name->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.45 * interfaceScaleOf(name));
        name->setFont(f);
    });
    settings = new ProductSettingsButton(
        appName, std::nullopt,
        [showSettings = std::move(showSettings)] {
            // Calling an empty std::function throws, so without a handler the button does nothing.
            if (showSettings)
                showSettings();
        },
        this);
    settings->setObjectName(QStringLiteral("settings-button"));
    settings->setAutoRaise(true);
    paletteForeground(settings, PaletteRole::secondary);
    header->addWidget(tile);
    header->addWidget(name);
    header->addStretch(1);
    header->addWidget(settings);
    column->addLayout(header);

    // All rooms
    auto* allRow = new QHBoxLayout;
    auto* all = new AllRoomsRow(state, this);
    all->setObjectName(QStringLiteral("all-rooms"));
    allRooms = all;
    // The parameter is itself a reference, so capturing it by reference refers to the RoomsState
    // object and stays valid after the constructor returns.
    connect(all, &QAbstractButton::clicked, this, [&state] { state.choose(std::nullopt); });
    allRow->addWidget(all);
    column->addLayout(allRow);

    // Section header
    auto* section = new QHBoxLayout;
    section->addWidget(paletteLabel(sectionTitle, 11, QFont::DemiBold, PaletteRole::secondary, this));
    section->addStretch(1);
    auto* plus = new AddButton(this);
    plus->setObjectName(QStringLiteral("add-room"));
    add = plus;
    // No room passed means a new one is to be added; the row menu passes the room it renames.
    connect(plus, &QAbstractButton::clicked, this, [&state] { state.beginNameEdit(std::nullopt); });
    section->addWidget(plus);
    column->addLayout(section);

    // Rooms
    listModel = new RoomListModel(state, this);
    auto* roomList = new RoomList(state, this);
    rooms = roomList;
    rooms->setObjectName(QStringLiteral("room-list"));
    rooms->setModel(listModel);
    connect(&state, &RoomsState::selectionChanged, roomList, &RoomList::followSelection);
    // A reset drops the view's current row. The view made its own connection in setModel, and Qt
    // runs slots in the order they were connected, so this one runs afterwards and puts the row
    // back. Connecting before setModel would lose that order.
    connect(listModel, &QAbstractItemModel::modelReset, roomList, &RoomList::followSelection);
    // A room may be chosen before the column exists, and no signal arrives for that.
    roomList->followSelection();
    rooms->setItemDelegate(new RoomRowDelegate(rooms));
    rooms->setFrameShape(QFrame::NoFrame);
    rooms->setSelectionMode(QAbstractItemView::NoSelection);
    rooms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rooms->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rooms->setMouseTracking(true);
    rooms->setAutoFillBackground(false);
    rooms->viewport()->setAutoFillBackground(false);
    rooms->setAccessibleName(sectionTitle);
    rooms->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so both the row lookup and the
    // mapping to the screen use the viewport.
    connect(rooms, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = rooms->indexAt(pos);
        if (index.isValid())
            showRowMenu(index, rooms->viewport()->mapToGlobal(pos));
    });
    // The stretch gives the list the spare height, which pushes the folder slot to the bottom.
    column->addWidget(rooms, 1);

    folderSlot = new QVBoxLayout;
    folderSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(folderSlot);

    onInterfaceScale(this, [this, column, header, allRow, section] {
        // Here width is the class's constant of 226, which hides QWidget::width().
        setFixedWidth(S(this, width));
        column->setContentsMargins(0, S(this, 22), 0, 0);
        header->setContentsMargins(S(this, 18), S(this, 18), S(this, 18), S(this, 22));
        header->setSpacing(S(this, 10));
        allRow->setContentsMargins(S(this, 12), 0, S(this, 12), 0);
        section->setContentsMargins(S(this, 19), S(this, 18), S(this, 19), S(this, 6));
        // The view keeps the row heights it got from the delegate, so they must be asked for again
        // once the scale changes.
        rooms->doItemsLayout();
    });

    // Flag changes after this point arrive by signal; the call at the end of the constructor sets
    // the first state.
    connect(&window, &WindowState::flagsChanged, this, &RoomSidebar::refreshFlags);
    connect(&state, &RoomsState::selectionChanged, all, qOverload<>(&QWidget::update));
    connect(&state, &RoomsState::editorChanged, all, qOverload<>(&QWidget::update));
    refreshFlags();
}

// The all-rooms row, the add button and the list go on and off together, so no room action can
// begin here while the window cannot start one. The settings button is left usable.
void RoomSidebar::refreshFlags() {
    const bool idle = windowState.canStartRoomAction();
    allRooms->setEnabled(idle);
    add->setEnabled(idle);
    rooms->setEnabled(idle);
}

// Expects a new widget on each call, since the one held so far is scheduled for deletion. Deletion
// waits for the event loop, so a bar may be replaced from within its own signal. Adding the bar to
// the layout makes this column its parent, and null just leaves the slot empty.
void RoomSidebar::setExportFolderBar(QWidget* bar) {
    if (folderBar)
        folderBar->deleteLater();
    folderBar = bar;
    if (bar)
        folderSlot->addWidget(bar);
}

void RoomSidebar::showRowMenu(const QModelIndex& index, const QPoint& globalPos) {
    if (!rooms->isEnabled())
        return;
    // An index is good only until the model changes, and that can happen while the menu is open,
    // so the actions keep the id instead.
    const QUuid id = index.data(RoomListModel::IdRole).toUuid();
    ProductMenu menu(this);
    // The room is looked up when the action is picked, so the editor gets its present name. If it
    // has gone by then, nothing happens.
    menu.addAction(renameTitle, this, [this, id] {
        for (const SavedRoom& room : state.rooms())
            if (room.id == id)
                state.beginNameEdit(room);
    });
    menu.addDestructiveAction(removeTitle, this, [this, id] { state.remove(id); });
    menu.exec(globalPos);
}

// The list and its viewport paint no background of their own, so this fill also shows behind the
// rooms.
void RoomSidebar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).rail);
}
