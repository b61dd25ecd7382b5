/*
 * Presents the derived archive contents as a flat list model. Changes of listing, search text,
 * request or selection all lead to `refresh`, which derives everything anew and resets the rows
 * only if they differ. The busy flag takes its own path through `refreshBusy`, which updates a
 * single role and leaves the rows alone.
 */
#include "appmodel/archive/ArchiveModel.h"

#include "appmodel/archive/ArchiveState.h"
#include "appmodel/rooms/RoomsState.h"
#include "appmodel/window/WindowState.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString noSavedTime = QStringLiteral("저장 시간 정보 없음");
} // namespace

ArchiveModel::ArchiveModel(RoomsState& rooms, ArchiveState& archive, WindowState& window, QObject* parent)
    : QAbstractListModel(parent), rooms(rooms), archive(archive), window(window) {
    connect(&archive, &ArchiveState::exportListingChanged, this, &ArchiveModel::refresh);
    connect(&archive, &ArchiveState::fileQueryChanged, this, &ArchiveModel::refresh);
    // A changed folder makes the old listing no longer current, so its rows leave at once and not
    // only when the new listing arrives.
    connect(&archive, &ArchiveState::exportListRequestChanged, this, &ArchiveModel::refresh);
    connect(&rooms, &RoomsState::selectionChanged, this, &ArchiveModel::refresh);
    connect(&window, &WindowState::flagsChanged, this, &ArchiveModel::refreshBusy);
    isBusy = !window.canStartRoomAction();
    refresh();
}

void ArchiveModel::refresh() {
    const std::optional<SavedRoom> room = rooms.selectedRoom();
    ArchiveContents next =
        ArchiveContents::make(archive.currentListing(), archive.exportListLoading(),
                              room ? std::optional<QUuid>(room->id) : std::nullopt, archive.exportsByRoom(),
                              archive.fileQuery(), archive.searchKeysByRoom());
    // A listing that brings the same rows (every return to the application lists again) keeps the rows, and
    // the view keeps its place.
    if (next.shown == shown.shown) {
        // Only the row list is carried over; the scope, the flags and the body still take their
        // new values.
        next.shown = shown.shown;
        shown = std::move(next);
    } else {
        // The swap has to lie between the two reset calls, so that views drop their old indexes
        // before the row count changes.
        beginResetModel();
        shown = std::move(next);
        endResetModel();
    }
    // Sent in both cases, because the body can change without the rows: an empty list may go from
    // `loading` to `emptyArchive`.
    emit contentsChanged();
}

void ArchiveModel::refreshBusy() {
    const bool busy = !window.canStartRoomAction();
    if (busy == isBusy)
        return;
    // Stored before the signal, since views answer it by calling `data`, which reads this flag.
    isBusy = busy;
    // An empty model has no first or last row to name in the signal.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {MakesPdfRole});
}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    // A row has no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : int(shown.shown.size());
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    // Also rejects rows beyond the end, which keeps the list access below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SavedTranscript& transcript = shown.shown[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return transcript.title;
    case Qt::ToolTipRole:
    case FileNameRole:
        return QFileInfo(transcript.path).fileName();
    case Qt::AccessibleDescriptionRole:
        return savedLines(transcript).join(QLatin1Char(' '));
    case PathRole:
        return transcript.path;
    case SavedLinesRole:
        return savedLines(transcript);
    case MakesPdfRole:
        return !isBusy;
    default:
        return {};
    }
}

QHash<int, QByteArray> ArchiveModel::roleNames() const {
    return {{Qt::DisplayRole, "title"},
            {PathRole, "path"},
            {FileNameRole, "fileName"},
            {SavedLinesRole, "savedLines"},
            {MakesPdfRole, "makesPdf"}};
}

// Rewrites the locale's short date pattern and keeps its order and separators. "M/d/yy" becomes
// "MM/dd/yyyy", so 5 March 2024 reads 03/05/2024.
QStringList ArchiveModel::savedLines(const SavedTranscript& transcript, const QLocale& locale) {
    if (!transcript.savedAt)
        return {noSavedTime};
    const QDateTime local = transcript.savedAt->toLocalTime();
    // Year in its own digits, month and day with two each, in the locale's order.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    static const QRegularExpression months(QStringLiteral("M+"));
    static const QRegularExpression days(QStringLiteral("d+"));
    date.replace(years, QStringLiteral("yyyy"));
    date.replace(months, QStringLiteral("MM"));
    date.replace(days, QStringLiteral("dd"));
    QString time = locale.toString(local.time(), QLocale::ShortFormat);
    // Sequence 2 appends " · 2번째" to the time; 0 and 1 add nothing.
    if (transcript.sequence >= 2)
        time += QStringLiteral(" · %1번째").arg(transcript.sequence);
    return {locale.toString(local.date(), date), time};
}
