/*
 * Lays out the sidebar beside a column that stacks two pages: the room editor, and the main pane
 * over the scrolling archive. The model's window state picks the page through `refreshColumn`; the
 * board keeps no copy of that choice. The archive pane comes from outside through `setArchivePane`
 * and belongs to the scroll area from then on. The first show event tells the model that the board
 * has appeared.
 */
#include "rooms/RoomBoard.h"

#include "appmodel/window/RoomBoardModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"
#include "rooms/MainPane.h"
#include "rooms/RoomEditorPane.h"
#include "rooms/RoomSidebar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

namespace {
QScrollArea* transparentScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which suits the horizontal bar being off: text
    // wraps instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    // The viewport is a widget of its own, so its fill has to be turned off as well for the canvas
    // to show.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}
} // namespace

RoomBoard::RoomBoard(RoomBoardModel& model, OpenLink open, QWidget* parent) : QWidget(parent), board(model) {
    setObjectName(QStringLiteral("room-board"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    side = new RoomSidebar(
        board.rooms, board.window, [model = &board] { model->showSettings(); }, this);
    row->addWidget(side);
    row->addWidget(new PaletteRule(Qt::Vertical, this));

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("main-column"));
    pages = new QStackedLayout(column);

    // The add pane, in its own scroll view.
    editorPage = transparentScroll(column);
    // Created without a parent; `setWidget` below hands it to the scroll area, which then owns it.
    auto* editorHolder = new QWidget;
    auto* editorLayout = new QVBoxLayout(editorHolder);
    editor = new RoomEditorPane(board.rooms, board.window, board.accessibility(), editorHolder);
    editorLayout->addWidget(editor);
    editorLayout->addStretch(1);
    static_cast<QScrollArea*>(editorPage)->setWidget(editorHolder);
    // The scroll area gives its widget the window's own fill; the column's canvas shows through instead.
    editorHolder->setAutoFillBackground(false);
    pages->addWidget(editorPage);

    // The main pane over the archive.
    mainPage = new QWidget(column);
    auto* mainColumn = new QVBoxLayout(mainPage);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    main = new MainPane(board.rooms, board.action, board.accessibility(), std::move(open), mainPage);
    auto* mainHolder = new QVBoxLayout;
    mainHolder->addWidget(main);
    mainColumn->addLayout(mainHolder);
    mainColumn->addWidget(new PaletteRule(Qt::Horizontal, mainPage));
    archiveScroll = transparentScroll(mainPage);
    archiveScroll->setObjectName(QStringLiteral("archive-area"));
    mainColumn->addWidget(archiveScroll, 1);
    pages->addWidget(mainPage);
    row->addWidget(column, 1);

    onInterfaceScale(this, [this, column, editorLayout, mainHolder] {
        column->setContentsMargins(0, S(this, 22), 0, 0);
        editorLayout->setContentsMargins(S(this, 30), S(this, 30), S(this, 30), S(this, 30));
        mainHolder->setContentsMargins(S(this, 30), S(this, 24), S(this, 30), S(this, 24));
        // The archive pane is set after construction, so it may still be null here.
        // `setArchivePane` applies the same margins itself, and the two places have to agree.
        if (archive)
            archive->setContentsMargins(S(this, 30), S(this, 20), S(this, 30), S(this, 22));
    });
    paletteForeground(column, PaletteRole::ink);

    connect(&board.rooms, &RoomsState::editorChanged, this, &RoomBoard::refreshColumn);
    connect(&board.window, &WindowState::flagsChanged, this, &RoomBoard::refreshColumn);
    // Another room starts its archive at the top.
    connect(&board.rooms, &RoomsState::selectionChanged, this,
            [this] { archiveScroll->verticalScrollBar()->setValue(0); });
    // Picks the first page, since the connections above react only to later changes.
    refreshColumn();
}

void RoomBoard::setArchivePane(QWidget* pane) {
    // `takeWidget` returns ownership of the old pane, so it can be deleted later from the event
    // loop. Left in place, it would be deleted at once by `setWidget`, even if one of its own
    // handlers were running. A null `pane` just empties the area.
    if (archive)
        archiveScroll->takeWidget()->deleteLater();
    archive = pane;
    if (pane) {
        pane->setContentsMargins(S(this, 30), S(this, 20), S(this, 30), S(this, 22));
        archiveScroll->setWidget(pane);
        // The scroll area gives its widget the window's own fill; the column's canvas shows through instead.
        pane->setAutoFillBackground(false);
    }
}

bool RoomBoard::showsEditor() const {
    return pages->currentWidget() == editorPage;
}

void RoomBoard::refreshColumn() {
    pages->setCurrentWidget(board.window.showsAddPane() ? editorPage : mainPage);
}

void RoomBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the board is hidden and shown, but the model is told once.
    // The flag is set before the call, so a show event raised during `appear` does not repeat it.
    if (appeared)
        return;
    appeared = true;
    board.appear();
}

void RoomBoard::paintEvent(QPaintEvent*) {
    // This fill is the canvas that the transparent scroll areas let through.
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).canvas);
}
