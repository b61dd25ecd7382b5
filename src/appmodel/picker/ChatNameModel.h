#pragma once

#include "automation/ChatNameOption.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

// The names of the messenger's chat list as the room picker shows them: every name received for the current
// load, in arrival order, and as rows those that hold the search text. A batch adds its rows at the end;
// only a new load or a new search text lays the rows out anew.
class ChatNameModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Every name received, in arrival order.
    const std::vector<ChatNameOption>& rooms() const { return names; }
    // The rows: the names that hold the search text, in arrival order.
    std::vector<ChatNameOption> filtered() const;
    const QString& query() const { return text; }

    // A new load: no names.
    void clear();
    // A batch of the listing: its names that hold the search text become rows after the others.
    void append(const std::vector<ChatNameOption>& batch);
    // The search text as typed; trimmed of white space, an empty one keeps every name.
    void setQuery(const QString& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The names of `rooms` that hold `query` (trimmed; case and diacritics ignored), in their order.
    static std::vector<ChatNameOption> filter(const std::vector<ChatNameOption>& rooms, const QString& query);

private:
    bool holds(qsizetype name) const;

    std::vector<ChatNameOption> names;
    std::vector<QString> foldedNames;
    std::vector<qsizetype> rows;
    QString text;
    QString folded;
};
