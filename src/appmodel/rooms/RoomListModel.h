#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

class RoomsState;

// The registered rooms as the sidebar lists them, top first. The highlight follows the selection: a row is
// selected while it is the selected room and the editor is closed.
class RoomListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        // The detail line: the last export's time, or "내보낸 기록 없음".
        DetailRole,
        // The detail line as read aloud.
        DetailAccessibleRole,
        SelectedRole,
    };

    static inline const QString neverExported = QStringLiteral("내보낸 기록 없음");
    static inline const QString lastExportPrefix = QStringLiteral("마지막 내보내기 ");

    explicit RoomListModel(RoomsState& rooms, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Month and day as two digits, the hour with the locale's AM/PM marker, and the minutes; no year.
    static QString detailText(const std::optional<QDateTime>& lastExportedAt, const QLocale& locale = {});

private:
    RoomsState& state;
};
