/*
 * Presents the rooms held by RoomsState as rows of a Qt list model and keeps no copy of them, so
 * each row and role is read from the state when a view asks. Signals of the state tell the views
 * when to ask again: a changed list resets the whole model, while a changed selection or editor
 * refreshes only the selected role.
 */
#include "appmodel/rooms/RoomListModel.h"

#include "appmodel/rooms/RoomsState.h"

RoomListModel::RoomListModel(RoomsState& rooms, QObject* parent) : QAbstractListModel(parent), state(rooms) {
    connect(&state, &RoomsState::roomsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    const auto highlight = [this] {
        // An empty list has no first or last index to name, so nothing is emitted.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    };
    connect(&state, &RoomsState::selectionChanged, this, highlight);
    // SelectedRole also depends on showingAdd(), so opening or closing the editor moves the
    // highlight although the selection stays.
    connect(&state, &RoomsState::editorChanged, this, highlight);
}

int RoomListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(state.rooms().size());
}

QVariant RoomListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= state.rooms().size())
        return {};
    const SavedRoom& room = state.rooms()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return room.name;
    case IdRole:
        return room.id;
    case DetailRole:
        return detailText(room.lastExportedAt);
    case DetailAccessibleRole:
        if (!room.lastExportedAt)
            return neverExported;
        return lastExportPrefix +
               QLocale().toString(room.lastExportedAt->toLocalTime(), QLocale::ShortFormat);
    case SelectedRole:
        return state.selection() == room.id && !state.showingAdd();
    default:
        return {};
    }
}

QHash<int, QByteArray> RoomListModel::roleNames() const {
    return {{Qt::DisplayRole, "name"},
            {IdRole, "id"},
            {DetailRole, "detail"},
            {DetailAccessibleRole, "detailAccessible"},
            {SelectedRole, "selected"}};
}

QString RoomListModel::detailText(const std::optional<QDateTime>& lastExportedAt, const QLocale& locale) {
    if (!lastExportedAt)
        return neverExported;
    const QDateTime local = lastExportedAt->toLocalTime();
    // For 5 March, 14:07 local time, this gives "03. 05. 오후 2:07": AP makes h count in twelve
    // hours.
    if (locale.language() == QLocale::Korean)
        return locale.toString(local, QStringLiteral("MM. dd. AP h:mm"));
    // The locale's own short time: an AM/PM marker only where the locale uses one.
    return locale.toString(local.date(), QStringLiteral("MM/dd")) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}
