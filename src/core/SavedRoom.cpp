#include "core/SavedRoom.h"

#include "core/TranscriptFilename.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

const QString SavedRoom::recordsKey = QStringLiteral("savedRoomRecords");
const QString SavedRoom::legacyChatsKey = QStringLiteral("savedChats");
const QString SavedRoom::legacyNamesKey = QStringLiteral("savedRoomNames");
const QString SavedRoom::recordsBackupKey = QStringLiteral("savedRoomRecordsBackup");

namespace {

const QString idField = QStringLiteral("id");
const QString nameField = QStringLiteral("name");
const QString lastExportedAtField = QStringLiteral("lastExportedAt");

// Stored times count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMsecs = 978307200LL * 1000;
// Beyond this a time is no date that QDateTime holds (about ±290 million years).
constexpr double maxStoredSeconds = 9.0e15;

std::optional<QUuid> parseUuid(const QString& s) {
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(s).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(s);
    if (id.isNull() && s != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// A legacy JSON array of names, one taken from each element by `nameOf`; nothing when any element has none.
template <typename NameOf>
std::optional<QList<QString>> decodeLegacyArray(const QString& json, NameOf nameOf) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<QString> names;
    for (const QJsonValue& v : doc.array()) {
        const std::optional<QString> name = nameOf(v);
        if (!name)
            return std::nullopt;
        names.append(*name);
    }
    return names;
}

// "savedChats": objects with a name.
std::optional<QList<QString>> decodeLegacyChats(const QString& json) {
    return decodeLegacyArray(json, [](const QJsonValue& v) -> std::optional<QString> {
        if (!v.isObject() || !v.toObject().value(nameField).isString())
            return std::nullopt;
        return v.toObject().value(nameField).toString();
    });
}

// "savedRoomNames": plain strings.
std::optional<QList<QString>> decodeLegacyNames(const QString& json) {
    return decodeLegacyArray(json, [](const QJsonValue& v) -> std::optional<QString> {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    });
}

void storeIn(const QList<SavedRoom>& rooms, Preferences& defaults) {
    defaults.setValue(SavedRoom::recordsKey, SavedRoom::encode(rooms));
}

// One stored record, when it reads.
std::optional<SavedRoom> decodeRecord(const QJsonValue& v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue id = o.value(idField);
    const QJsonValue name = o.value(nameField);
    const QJsonValue time = o.value(lastExportedAtField);
    if (!id.isString() || !name.isString())
        return std::nullopt;
    const auto uuid = parseUuid(id.toString());
    if (!uuid)
        return std::nullopt;
    SavedRoom room{*uuid, name.toString(), std::nullopt};
    if (!time.isUndefined() && !time.isNull()) {
        if (!time.isDouble())
            return std::nullopt;
        const double seconds = time.toDouble();
        if (!std::isfinite(seconds) || std::fabs(seconds) > maxStoredSeconds)
            return std::nullopt;
        room.lastExportedAt = QDateTime::fromMSecsSinceEpoch(
            referenceDateMsecs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    }
    return room;
}

// The records of a stored list that read, in order, and how many did not; nothing when the data is no JSON
// array.
struct Records {
    QList<SavedRoom> rooms;
    int unreadable = 0;
};
std::optional<Records> decodeRecords(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    Records records;
    for (const QJsonValue& v : doc.array()) {
        if (auto room = decodeRecord(v))
            records.rooms.append(std::move(*room));
        else
            ++records.unreadable;
    }
    return records;
}

// Keeps a stored list that did not read whole under the first free backup key, unless an identical copy is
// kept, and says which.
void keepBackup(const QVariant& stored, Preferences& defaults, SavedRoom::RestoreReport& report) {
    for (int n = 1;; ++n) {
        const QString key =
            n == 1 ? SavedRoom::recordsBackupKey : SavedRoom::recordsBackupKey + QString::number(n);
        if (!defaults.contains(key)) {
            defaults.setValue(key, stored);
            // A copy that did not reach the file is no copy, and the caller says so.
            report.backupFailed = !defaults.sync();
            return;
        }
        if (defaults.value(key) == stored) {
            report.backupAlreadyKept = true;
            return;
        }
    }
}

QList<SavedRoom> dropRepeats(const QList<SavedRoom>& rooms) {
    QList<SavedRoom> kept;
    QSet<QUuid> ids;
    QSet<QString> names;
    for (const SavedRoom& room : rooms) {
        if (ids.contains(room.id))
            continue;
        ids.insert(room.id);
        const QString key = text::nfc(room.name);
        if (names.contains(key))
            continue;
        names.insert(key);
        kept.append(room);
    }
    return kept;
}

QList<SavedRoom> restoreFrom(Preferences& defaults, SavedRoom::RestoreReport& report) {
    const QVariant stored = defaults.value(SavedRoom::recordsKey);
    std::optional<Records> records;
    if (stored.typeId() == QMetaType::QByteArray)
        records = decodeRecords(stored.toByteArray());
    if (records)
        report.unreadableRecords = records->unreadable;
    else
        report.unreadableList = stored.isValid();
    // A list of which no record reads is no list: the legacy keys are tried as for data that is no JSON.
    if (records && (records->unreadable == 0 || !records->rooms.isEmpty())) {
        // The records that do not read are the user's rooms in a form we cannot read: keep a copy of the
        // whole list before the next store replaces it.
        if (records->unreadable > 0)
            keepBackup(stored, defaults, report);
        return dropRepeats(records->rooms);
    }
    // Whatever stands under the key and did not decode is the user's list in a form we cannot read: keep a
    // copy before a migration or the next store replaces it.
    if (stored.isValid())
        keepBackup(stored, defaults, report);

    std::optional<QList<QString>> names;
    const QVariant chats = defaults.value(SavedRoom::legacyChatsKey);
    if (chats.typeId() == QMetaType::QString)
        names = decodeLegacyChats(chats.toString());
    if (!names) {
        const QVariant roomNames = defaults.value(SavedRoom::legacyNamesKey);
        if (roomNames.typeId() == QMetaType::QString)
            names = decodeLegacyNames(roomNames.toString());
    }
    if (!names)
        return {};
    QList<SavedRoom> rooms;
    QSet<QString> seen;
    for (const QString& name : *names) {
        if (name.isEmpty())
            continue;
        const QString key = text::nfc(name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        rooms.append(SavedRoom{QUuid::createUuid(), name, std::nullopt});
    }
    storeIn(rooms, defaults);
    return rooms;
}

} // namespace

void SavedRoom::recordExport(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid())
        return;
    if (!lastExportedAt || *date > *lastExportedAt)
        lastExportedAt = *date;
}

QByteArray SavedRoom::encode(const QList<SavedRoom>& rooms) {
    QJsonArray array;
    for (const SavedRoom& room : rooms) {
        QJsonObject object;
        object.insert(idField, room.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(nameField, room.name);
        if (room.lastExportedAt && room.lastExportedAt->isValid())
            object.insert(lastExportedAtField,
                          double(room.lastExportedAt->toMSecsSinceEpoch() - referenceDateMsecs) / 1000.0);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<SavedRoom>> SavedRoom::decode(const QByteArray& data) {
    auto records = decodeRecords(data);
    if (!records || records->unreadable > 0)
        return std::nullopt;
    return std::move(records->rooms);
}

void SavedRoom::store(const QList<SavedRoom>& rooms, Preferences& defaults) {
    storeIn(rooms, defaults);
}
QList<SavedRoom> SavedRoom::restore(Preferences& defaults, RestoreReport* report) {
    SavedRoom::RestoreReport met;
    QList<SavedRoom> rooms = restoreFrom(defaults, met);
    if (report)
        *report = met;
    return rooms;
}

QHash<QUuid, QList<qsizetype>> SavedRoom::groupRows(const QList<SavedTranscript>& transcripts,
                                                    const QList<SavedRoom>& rooms) {
    QHash<QString, QUuid> byName;
    QHash<QString, QList<QUuid>> bySafeTitle;
    for (const SavedRoom& room : rooms) {
        const QString key = text::nfc(room.name);
        if (!byName.contains(key))
            byName.insert(key, room.id);
        bySafeTitle[text::nfc(TranscriptFilename::safeTitle(room.name))].append(room.id);
    }
    QHash<QUuid, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < transcripts.size(); ++i) {
        const SavedTranscript& t = transcripts[i];
        std::optional<QUuid> room;
        if (t.exportStem && text::same(t.title, *t.exportStem)) {
            const auto it = bySafeTitle.constFind(text::nfc(t.title));
            if (it != bySafeTitle.cend() && it->size() == 1)
                room = it->front();
        } else {
            const auto it = byName.constFind(text::nfc(t.title));
            if (it != byName.cend())
                room = *it;
        }
        if (room)
            groups[*room].append(i);
    }
    return groups;
}

QHash<QUuid, QList<SavedTranscript>> SavedRoom::group(const QList<SavedTranscript>& transcripts,
                                                      const QList<SavedRoom>& rooms) {
    QHash<QUuid, QList<SavedTranscript>> groups;
    const QHash<QUuid, QList<qsizetype>> rows = groupRows(transcripts, rooms);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QList<SavedTranscript>& group = groups[it.key()];
        group.reserve(it->size());
        for (qsizetype i : *it)
            group.append(transcripts[i]);
    }
    return groups;
}
