/*
 * Keeps the pointer and keyboard state of a painted list in the delegate's Interaction record and
 * turns finished presses into signals. Mouse events refresh the hovered pair of row and part
 * through hover(); a press copies that pair, and a release compares the two before it calls
 * trigger(), where key presses and press() also end. State changes go through setInteraction(),
 * which repaints the rows they touch, apart from reset(), which lays the view out anew anyway. The
 * delegate reads the same record while painting, so a row looks as this code last left it.
 */
#include "archive/ArchiveFileList.h"

#include "appmodel/archive/ArchiveModel.h"
#include "archive/ArchiveFileListAccessible.h"
#include "kit/appearance/ProductInterfaceScale.h"

#include <QAccessible>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

ArchiveFileList::ArchiveFileList(QWidget* parent)
    : QListView(parent), delegate(new ArchiveFileRowDelegate(this)) {
    setItemDelegate(delegate);
    // Every row is as tall as the first: the view lays 50,000 rows out without asking each one.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // A local static is initialised once, so the accessibility factory is installed with the first
    // list and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(archiveAccessibility::factory);
        return true;
    }();
    (void)accessible;
    // The row height follows the interface scale, so a change of scale needs a new layout and not
    // just a repaint.
    onInterfaceScale(this, [this] { doItemsLayout(); });
}

QRect ArchiveFileList::partRect(int row, Part part) const {
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    const QRect rowRect = visualRect(model()->index(row, 0));
    const ArchiveFileRowDelegate::Geometry g = ArchiveFileRowDelegate::geometry(this, rowRect);
    switch (part) {
    case Part::title:
        // The boxes are fractional; rounding outward keeps the whole part inside. A box from 10.4
        // to 30.4 becomes 10 to 31.
        return g.title.toAlignedRect();
    case Part::pdf:
        return g.pdf.toAlignedRect();
    case Part::reveal:
        return g.reveal.toAlignedRect();
    case Part::none:
        break;
    }
    return rowRect;
}

void ArchiveFileList::reset() {
    // Only the hovered and pressed pairs are cleared. The focused part names a kind of button, not
    // a row, so it stays meaningful for the new rows. A press held across the reset ends without a
    // click, as its row is now -1.
    ArchiveFileRowDelegate::Interaction next = delegate->interaction();
    next.hoveredRow = next.pressedRow = -1;
    next.hoveredPart = next.pressedPart = Part::none;
    delegate->setInteraction(next);
    QListView::reset();
}

void ArchiveFileList::setInteraction(const ArchiveFileRowDelegate::Interaction& next) {
    const ArchiveFileRowDelegate::Interaction before = delegate->interaction();
    delegate->setInteraction(next);
    // The rows left and the rows entered both change their look. Moving from row 3 to row 4
    // repaints both; -1 entries are skipped by updateRow().
    for (int row : {before.hoveredRow, before.pressedRow, next.hoveredRow, next.pressedRow})
        updateRow(row);
}

void ArchiveFileList::updateRow(int row) {
    // The range check lets callers pass the row of an invalid index, which is -1, without testing
    // it first.
    if (model() && row >= 0 && row < model()->rowCount())
        viewport()->update(visualRect(model()->index(row, 0)));
}

void ArchiveFileList::hover(const QPoint& point) {
    // Starts from a copy, so the pressed and focused parts survive a change of hover.
    ArchiveFileRowDelegate::Interaction next = delegate->interaction();
    const QModelIndex index = indexAt(point);
    next.hoveredRow = index.isValid() ? index.row() : -1;
    next.hoveredPart =
        index.isValid() ? ArchiveFileRowDelegate::partAt(this, visualRect(index), point) : Part::none;
    const bool onButton = next.hoveredPart == Part::pdf || next.hoveredPart == Part::reveal;
    if (onButton)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    const ArchiveFileRowDelegate::Interaction& now = delegate->interaction();
    // Moves arrive for small steps within one part, so nothing is repainted until the row or the
    // part differs.
    if (next.hoveredRow != now.hoveredRow || next.hoveredPart != now.hoveredPart)
        setInteraction(next);
}

void ArchiveFileList::press(int row, Part part) {
    // Goes straight to trigger() and leaves the interaction alone: no button is drawn pressed and
    // the keyboard stays where it was.
    if (model() && row >= 0 && row < model()->rowCount())
        trigger(model()->index(row, 0), part);
}

void ArchiveFileList::announceFocus() {
    if (!QAccessible::isActive() || !hasFocus() || !currentIndex().isValid())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* row = list ? list->child(currentIndex().row()) : nullptr;
    // Child 0 is the PDF button and child 1 the reveal button, the order RowAccessible::child()
    // uses. Both must change together.
    QAccessibleInterface* button =
        row ? row->child(delegate->interaction().focusedPart == Part::pdf ? 0 : 1) : nullptr;
    if (!button)
        return;
    // The event is built from the interface because a drawn button has no QObject to name as its
    // source.
    QAccessibleEvent event(button, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void ArchiveFileList::trigger(const QModelIndex& index, Part part) {
    if (!index.isValid())
        return;
    // The role is read at the moment of the click, so a press begun before the window became busy
    // is still refused on release. The title and the empty parts of a row raise no signal.
    if (part == Part::pdf && index.data(ArchiveModel::MakesPdfRole).toBool())
        emit makePdfRequested(index);
    else if (part == Part::reveal)
        emit revealRequested(index);
}

void ArchiveFileList::mouseMoveEvent(QMouseEvent* event) {
    hover(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void ArchiveFileList::mousePressEvent(QMouseEvent* event) {
    // The base class makes the row under the press current, so the keyboard's row is settled
    // before the button is noted below.
    QListView::mousePressEvent(event);
    hover(event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    // A press beside the rows still leaves the keyboard a row to start from, the one in sight.
    if (!currentIndex().isValid())
        keyboardToRowInSight();
    ArchiveFileRowDelegate::Interaction next = delegate->interaction();
    // Only a button can be held. Its part also becomes the focused one, so Space after a click
    // presses the same button again.
    if (next.hoveredPart == Part::pdf || next.hoveredPart == Part::reveal) {
        next.pressedRow = next.hoveredRow;
        next.pressedPart = next.hoveredPart;
        next.focusedPart = next.hoveredPart;
    }
    setInteraction(next);
}

void ArchiveFileList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click presses the button again, as a push button takes it.
    mousePressEvent(event);
}

void ArchiveFileList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The hover must be fresh here, since the comparison below decides by where the button was let
    // go.
    hover(event->position().toPoint());
    ArchiveFileRowDelegate::Interaction next = delegate->interaction();
    const int row = next.pressedRow;
    const Part part = next.pressedPart;
    next.pressedRow = -1;
    next.pressedPart = Part::none;
    setInteraction(next);
    // Pressing the PDF button of row 4 and letting go over its reveal button does nothing, as the
    // parts differ. The signal goes out after the pressed pair is cleared, so code it reaches
    // finds no button held.
    if (row >= 0 && row == next.hoveredRow && part == next.hoveredPart && model())
        trigger(model()->index(row, 0), part);
}

void ArchiveFileList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    ArchiveFileRowDelegate::Interaction next = delegate->interaction();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (current.isValid()) {
            // Each key names a fixed button, so a second Left stays on the PDF button and does not
            // wrap round.
            next.focusedPart = event->key() == Qt::Key_Left ? Part::pdf : Part::reveal;
            setInteraction(next);
            // setInteraction() repaints only hovered and pressed rows; the focus ring is on the
            // current row, which may be neither.
            updateRow(current.row());
            announceFocus();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter on the keypad carries the keypad modifier and still counts. With Ctrl or Shift
        // held, the key goes to the base class.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        trigger(current, next.focusedPart);
        event->accept();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

bool ArchiveFileList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        // The pressed pair is kept, so a hold that leaves the viewport and comes back to its
        // button can still end as a click.
        ArchiveFileRowDelegate::Interaction next = delegate->interaction();
        next.hoveredRow = -1;
        next.hoveredPart = Part::none;
        setInteraction(next);
        viewport()->unsetCursor();
    }
    return QListView::viewportEvent(event);
}

void ArchiveFileList::focusInEvent(QFocusEvent* event) {
    // The view would start the keyboard on the first row, out of sight in a scrolled list.
    const bool hadRow = currentIndex().isValid();
    QListView::focusInEvent(event);
    // A press gives the focus before it arrives and puts the keyboard on its own row; scrolling now would
    // move another row under the pointer.
    if (!hadRow && event->reason() != Qt::MouseFocusReason)
        keyboardToRowInSight();
    // The ring is drawn only while the list has the focus, so the current row needs a repaint here
    // and again when the focus leaves.
    updateRow(currentIndex().row());
    announceFocus();
}

void ArchiveFileList::keyboardToRowInSight() {
    if (!model() || model()->rowCount() == 0)
        return;
    // This finds the row that crosses the top edge. If row 3 starts at -20 and row 4 ends at 120,
    // a viewport 400 high gives row 4, but one 100 high keeps row 3, since row 4 would not be
    // whole either.
    QModelIndex index = indexAt(QPoint(0, 0));
    if (!index.isValid())
        index = model()->index(0, 0);
    // The top row when it is whole, else the next one.
    else if (visualRect(index).top() < 0 && index.row() + 1 < model()->rowCount() &&
             visualRect(index.siblingAtRow(index.row() + 1)).bottom() < viewport()->height())
        index = index.siblingAtRow(index.row() + 1);
    // Making a row current scrolls to it while auto scroll is on; the earlier setting is put back
    // afterwards.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    setCurrentIndex(index);
    setAutoScroll(scrolls);
}

void ArchiveFileList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    updateRow(currentIndex().row());
}

void ArchiveFileList::scrollContentsBy(int dx, int dy) {
    // The base class moves the rows first, so hover() finds the row that is now under the resting
    // pointer.
    QListView::scrollContentsBy(dx, dy);
    if (viewport()->underMouse())
        hover(viewport()->mapFromGlobal(QCursor::pos()));
}

void ArchiveFileList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The ring leaves one row and appears on the other. At the first or last change one of the two
    // may be invalid, which updateRow() ignores.
    updateRow(previous.row());
    updateRow(current.row());
    announceFocus();
}
