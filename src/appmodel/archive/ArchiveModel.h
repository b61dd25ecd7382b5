#pragma once

#include "appmodel/archive/ArchiveContents.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QStringList>

class ArchiveState;
class RoomsState;
class WindowState;

// The saved-transcripts list under the main pane: one row per transcript that the archive shows (all rooms
// or the selected room's, under the search text), newest first, and what the pane shows around them. It
// follows the archive, the rooms' selection and the window's busy rule by itself.
class ArchiveModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The file's path.
        PathRole = Qt::UserRole + 1,
        // The last path component, extension included (also the tooltip).
        FileNameRole,
        // The saved column's lines (`savedLines`).
        SavedLinesRole,
        // Whether "PDF 만들기…" may start: not while the window is busy.
        MakesPdfRole,
    };

    ArchiveModel(RoomsState& rooms, ArchiveState& archive, WindowState& window, QObject* parent = nullptr);

    // The pane's derived values as of the last change.
    const ArchiveContents& contents() const { return shown; }
    const SavedTranscript& transcript(int row) const { return shown.shown.at(row); }
    // The window is busy: no row makes a PDF.
    bool busy() const { return isBusy; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The saved column's lines: the date and the time (with "· 2번째" from the second save of a second), or
    // the one line "저장 시간 정보 없음".
    static QStringList savedLines(const SavedTranscript& transcript, const QLocale& locale = {});

signals:
    // The contents were derived anew (the rows may have stayed as they were).
    void contentsChanged();

private:
    void refresh();
    void refreshBusy();

    RoomsState& rooms;
    ArchiveState& archive;
    WindowState& window;
    ArchiveContents shown;
    bool isBusy = false;
};
