/*
 * Stands a tree of accessible interfaces, list over rows over buttons, on top of a view whose rows
 * are only painted. The factory makes the list's interface; rows and buttons are created when
 * first asked for, registered with QAccessible and remembered by id. Places, states and presses
 * are asked of the view and the model at the time of the call, so little is stored that could go
 * stale. A row is tied to its model row by a persistent index, and deletion runs downward: the
 * list deletes its rows, a row its buttons.
 */
#include "archive/ArchiveFileListAccessible.h"

#include "appmodel/archive/ArchiveModel.h"
#include "archive/ArchiveFileList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

namespace {

using Part = ArchiveFileList::Part;

// Declared ahead because RowPart keeps a pointer to it; the bodies that use the pointer come after
// the full class.
class ListAccessible;

// What the row and button interfaces share: the list they belong to and the row they stand for, which
// stops being valid when the rows are replaced.
class RowPart : public QAccessibleInterface {
public:
    // The index is turned into a persistent one, which follows its row when others are inserted
    // above it and becomes invalid when the model is reset.
    RowPart(ListAccessible* list, const QModelIndex& index) : list(list), index(index) {}

    // Both halves matter: the widget may be gone while a client still holds the interface, or the
    // row may be gone while the widget lives.
    bool isValid() const override { return view() && index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    void setText(QAccessible::Text, const QString&) override {}

protected:
    ArchiveFileList* view() const;
    // `rect` of the viewport on the screen.
    QRect global(const QRect& rect) const {
        // An empty rectangle stays empty, so a part that is not there gets no place on the screen.
        if (!view() || rect.isEmpty())
            return {};
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    // A row cut by the viewport's edge still counts as in sight; one visible pixel row is enough.
    bool inSight(const QRect& rect) const { return view() && view()->viewport()->rect().intersects(rect); }

    // Not owned. It stays usable because the list's destructor deletes its rows, and they their
    // buttons.
    ListAccessible* list;
    QPersistentModelIndex index;
};

// One of a row's two buttons.
class ButtonAccessible : public RowPart, public QAccessibleActionInterface {
public:
    ButtonAccessible(ListAccessible* list, const QModelIndex& index, Part part)
        : RowPart(list, index), part(part) {}

    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text kind) const override {
        // The button's other texts are left empty; only the name is given.
        if (kind != QAccessible::Name)
            return {};
        return part == Part::pdf ? ArchiveFileRowDelegate::pdfTitle : ArchiveFileRowDelegate::revealTitle;
    }
    QRect rect() const override { return isValid() ? global(view()->partRect(index.row(), part)) : QRect(); }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // The same role that trigger() checks, so the button is reported as disabled exactly when
        // a press on it would be ignored.
        state.disabled = part == Part::pdf && !index.data(ArchiveModel::MakesPdfRole).toBool();
        // Three things must agree: the list has the focus, this is the current row, and the
        // focused part is this button. Thus at most one button of the list is focused.
        state.focused = view()->hasFocus() && view()->currentIndex().row() == index.row() &&
                        view()->rowDelegate()->interaction().focusedPart == part;
        state.offscreen = !inSight(view()->partRect(index.row(), part));
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The result travels as a bare pointer, so the cast must happen here. The action interface
        // is the second base class, and its address need not be that of the object itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // A stale button ignores the action. A disabled one passes it on, and trigger() drops it.
        if (name == pressAction() && isValid())
            view()->press(index.row(), part);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    Part part;
};

// A row: named by the transcript's title, described by when it was saved, holding its two buttons.
class RowAccessible : public RowPart {
public:
    using RowPart::RowPart;
    ~RowAccessible() override {
        // An id of 0 marks a button that was never asked for, so there is nothing to delete.
        for (const QAccessible::Id id : buttons)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface* parent() const override;
    // A row whose model row is gone reports no children, which also ends the loop in childAt()
    // before it starts.
    int childCount() const override { return isValid() ? 2 : 0; }
    QAccessibleInterface* child(int i) const override {
        if (!isValid() || i < 0 || i > 1)
            return nullptr;
        // Made on the first request and kept by id, so repeated calls return the same interface
        // and clients can compare pointers.
        if (!buttons[i])
            buttons[i] = QAccessible::registerAccessibleInterface(
                new ButtonAccessible(list, index, i == 0 ? Part::pdf : Part::reveal));
        return QAccessible::accessibleInterface(buttons[i]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Looks only among buttons already made; it creates none just to compare.
        for (int i = 0; i < 2; ++i)
            if (buttons[i] && QAccessible::accessibleInterface(buttons[i]) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Works in screen coordinates, as rect() does. A point on the title or between the buttons
        // gives null.
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return index.data(Qt::AccessibleTextRole).toString();
        if (kind == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    QRect rect() const override { return isValid() ? global(view()->visualRect(index)) : QRect(); }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.offscreen = !inSight(view()->visualRect(index));
        // Active marks the keyboard's row; the focus itself is reported by the button, not by the
        // row.
        state.active = view()->currentIndex() == index;
        return state;
    }
    int row() const { return index.row(); }

private:
    mutable QAccessible::Id buttons[2] = {0, 0};
};

// The list: its rows are made as assistive technology asks for them, and made anew once the rows they
// stood for are gone.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(ArchiveFileList* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListAccessible() override {
        // The const view keeps the loop from detaching the shared hash.
        for (const QAccessible::Id id : std::as_const(rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    ArchiveFileList* view() const { return static_cast<ArchiveFileList*>(widget()); }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= childCount())
            return nullptr;
        // The cache is keyed by row number, but a persistent index can move. If a row is inserted
        // above row 3, the interface stored under 3 now stands for row 4; it is deleted and a new
        // one made for 3. After a reset the stored one is invalid and goes the same way.
        if (const auto known = rows.constFind(row); known != rows.cend()) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(*known);
            if (iface && iface->isValid() && static_cast<RowAccessible*>(iface)->row() == row)
                return iface;
            QAccessible::deleteAccessibleInterface(*known);
            rows.remove(row);
        }
        // child() is const by its base class, while the rows keep a pointer to a list that is not.
        auto* self = const_cast<ListAccessible*>(this);
        const QAccessible::Id id =
            QAccessible::registerAccessibleInterface(new RowAccessible(self, view()->model()->index(row, 0)));
        rows.insert(row, id);
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Walks the rows made so far. An interface whose model row is gone answers -1 even while
        // it is still in the hash.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (QAccessible::accessibleInterface(*it) == child)
                return child->isValid() ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    mutable QHash<int, QAccessible::Id> rows;
};

QWindow* RowPart::window() const {
    return list->window();
}

ArchiveFileList* RowPart::view() const {
    return list->view();
}

QAccessibleInterface* ButtonAccessible::parent() const {
    // Asks the list by row number instead of keeping a pointer, as the list may have replaced the
    // row's interface since.
    return isValid() ? list->child(index.row()) : nullptr;
}

QAccessibleInterface* RowAccessible::parent() const {
    return list;
}

} // namespace

namespace archiveAccessibility {

QAccessibleInterface* factory(const QString&, QObject* object) {
    // Null for other objects lets Qt go on to its other factories.
    if (auto* list = qobject_cast<ArchiveFileList*>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace archiveAccessibility
