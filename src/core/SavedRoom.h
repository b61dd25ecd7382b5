#pragma once

#include "core/SavedTranscript.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Preferences;

// A registered chat room. Registered names are unique (canonical string equality).
struct SavedRoom {
    QUuid id;
    QString name;
    std::optional<QDateTime> lastExportedAt;

    bool operator==(const SavedRoom&) const = default;

    // Records an export time; only a strictly later time replaces the one kept.
    void recordExport(const std::optional<QDateTime>& date);

    // What `restore` met besides the rooms it returned. When stored rooms were left out (`anyUnreadable`),
    // the stored value is kept whole under a backup key first. It stays under "savedRoomRecords" until the
    // next store (or a list brought forward from a legacy key) replaces it: each restore until then reports
    // the same, with `backupAlreadyKept` set.
    struct RestoreReport {
        // Records of the stored list left out because they do not read (no object, or an id, name or time
        // that does not read).
        int unreadableRecords = 0;
        // The stored value as a whole is no list of records (no JSON data, or JSON that is no array): every
        // room it held is left out, and how many there were is unknown.
        bool unreadableList = false;
        // An identical copy of the stored value was kept by an earlier restore; nothing new was written.
        bool backupAlreadyKept = false;
        // The backup could not be written (a settings folder that cannot be written, say): the rooms left
        // out are kept nowhere else once the list is next stored.
        bool backupFailed = false;

        // Whether any stored room was left out.
        bool anyUnreadable() const { return unreadableList || unreadableRecords > 0; }
        bool operator==(const RestoreReport&) const = default;
    };

    // Writes the list under "savedRoomRecords".
    static void store(const QList<SavedRoom>& rooms, Preferences& defaults);
    // Reads the list, bringing forward a list under a legacy key when there is none; never fails. Every
    // record that reads is kept; a stored value with records that do not read, or that does not decode at
    // all, is first copied under a backup key, so that nothing replaces it unkept. `report`, when given,
    // says whether that happened.
    static QList<SavedRoom> restore(Preferences& defaults, RestoreReport* report = nullptr);

    // The transcripts by room id, each list in the given order; rooms without transcripts have no entry.
    // A transcript titled from its file name finds its room by safe title (only when one room has it),
    // any other by the room's exact name.
    static QHash<QUuid, QList<SavedTranscript>> group(const QList<SavedTranscript>& transcripts,
                                                      const QList<SavedRoom>& rooms);
    // The same grouping as the transcripts' positions in `transcripts`, for callers that keep more per
    // transcript than the transcript itself.
    static QHash<QUuid, QList<qsizetype>> groupRows(const QList<SavedTranscript>& transcripts,
                                                    const QList<SavedRoom>& rooms);

    // The stored form as JSON data, and back (nothing when it does not decode as a whole).
    static QByteArray encode(const QList<SavedRoom>& rooms);
    static std::optional<QList<SavedRoom>> decode(const QByteArray& data);

    // User-defaults keys.
    static const QString recordsKey;       // "savedRoomRecords"
    static const QString legacyChatsKey;   // "savedChats"
    static const QString legacyNamesKey;   // "savedRoomNames"
    static const QString recordsBackupKey; // "savedRoomRecordsBackup" (then "…2", "…3" …)
};
