/*
 * Filters a growing list of names by folded substring and presents the matches as list rows. names
 * and foldedNames run in parallel, and rows holds ascending indexes into both, so a row leads to
 * its name through rows. append tests just the new batch, while setQuery tests the whole list
 * again.
 */
#include "appmodel/picker/ChatNameModel.h"

#include "platform/Text.h"

std::vector<ChatNameOption> ChatNameModel::filter(const std::vector<ChatNameOption>& rooms,
                                                  const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return rooms;
    const QString needle = text::fold(trimmed);
    std::vector<ChatNameOption> out;
    for (const ChatNameOption& room : rooms)
        if (text::fold(room.name).contains(needle))
            out.push_back(room);
    return out;
}

std::vector<ChatNameOption> ChatNameModel::filtered() const {
    std::vector<ChatNameOption> out;
    out.reserve(rows.size());
    for (const qsizetype name : rows)
        out.push_back(names[size_t(name)]);
    return out;
}

bool ChatNameModel::holds(qsizetype name) const {
    return folded.isEmpty() || foldedNames[size_t(name)].contains(folded);
}

// The search text stays, so the batches of the next load are filtered by it from the start.
void ChatNameModel::clear() {
    beginResetModel();
    names.clear();
    foldedNames.clear();
    rows.clear();
    endResetModel();
}

void ChatNameModel::append(const std::vector<ChatNameOption>& batch) {
    std::vector<qsizetype> added;
    for (const ChatNameOption& room : batch) {
        names.push_back(room);
        foldedNames.push_back(text::fold(room.name));
        if (holds(qsizetype(names.size()) - 1))
            added.push_back(qsizetype(names.size()) - 1);
    }
    // The names are stored even when none matches, so a later query can still find them; an empty
    // row range must not be announced.
    if (added.empty())
        return;
    // The last row is inclusive: 2 names added to 5 rows announce rows 5 to 6.
    const int first = int(rows.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    rows.insert(rows.end(), added.begin(), added.end());
    endInsertRows();
}

void ChatNameModel::setQuery(const QString& query) {
    if (query == text)
        return;
    text = query;
    const QString next = text::fold(query.trimmed());
    // Going from "ab" to "ab " changes the text but not the folded needle, so the rows stay and
    // the view is not reset.
    if (next == folded)
        return;
    beginResetModel();
    folded = next;
    rows.clear();
    for (qsizetype i = 0; i < qsizetype(names.size()); ++i)
        if (holds(i))
            rows.push_back(i);
    endResetModel();
}

int ChatNameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant ChatNameModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatNameOption& room = names[size_t(rows[size_t(index.row())])];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return room.name;
    default:
        return {};
    }
}
