#include "core/SavedRoom.h"

#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>

#include <unistd.h>

void PrintTo(const SavedRoom::RestoreReport& r, std::ostream* os) {
    *os << "{unreadableRecords " << r.unreadableRecords << ", unreadableList " << r.unreadableList
        << ", backupAlreadyKept " << r.backupAlreadyKept << ", backupFailed " << r.backupFailed << "}";
}

namespace {

const QUuid idA = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid idB = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
const QUuid idC = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));

// Settings of their own; `reopen` reads them again from the file, as the next start does.
struct Store {
    QTemporaryDir dir;
    std::optional<Preferences> held{std::in_place, dir.path() + "/defaults.ini"};
    Preferences& settings = *held;

    Preferences& reopen() {
        held.reset();
        held.emplace(dir.path() + "/defaults.ini");
        return *held;
    }
};

QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject record(const QString& id, const QString& name) {
    return QJsonObject{{"id", id}, {"name", name}};
}

QStringList names(const QList<SavedRoom>& rooms) {
    QStringList out;
    for (const SavedRoom& r : rooms)
        out << r.name;
    return out;
}

SavedTranscript transcript(const QString& title, std::optional<QString> stem) {
    SavedTranscript t;
    t.path = "/x/" + title + ".txt";
    t.title = title;
    t.exportStem = std::move(stem);
    return t;
}

} // namespace

TEST(SavedRoomTest, RecordExportKeepsTheLaterTime) {
    const QDateTime t1(QDate(2024, 1, 5), QTime(15, 30), Qt::UTC);
    SavedRoom room{idA, "가족", std::nullopt};
    room.recordExport(std::nullopt);
    EXPECT_FALSE(room.lastExportedAt.has_value());
    room.recordExport(t1);
    EXPECT_EQ(room.lastExportedAt, t1);
    room.recordExport(t1.addSecs(-1));
    room.recordExport(t1.toLocalTime());
    EXPECT_EQ(room.lastExportedAt, t1);
    room.recordExport(t1.addMSecs(1));
    EXPECT_EQ(room.lastExportedAt, t1.addMSecs(1));
}

TEST(SavedRoomTest, StoredFormReadsBackFieldForField) {
    Store s;
    const QList<SavedRoom> rooms{
        {idA, "가족", QDateTime::fromMSecsSinceEpoch(1704468600123, Qt::UTC)},
        {idB, "A/B \"quoted\"\n두 줄", std::nullopt},
        {idC, QString(10'000, QChar(u'가')), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)},
    };
    SavedRoom::store(rooms, s.settings);
    Preferences& again = s.reopen();
    EXPECT_EQ(again.value("savedRoomRecords").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(SavedRoom::restore(again), rooms);

    // The stored JSON: upper-case ids, seconds since 2001, no key for a missing time.
    const QJsonArray array = QJsonDocument::fromJson(again.value("savedRoomRecords").toByteArray()).array();
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array[0]["id"].toString(), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(array[1]["id"].toString(), QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
    EXPECT_DOUBLE_EQ(array[0]["lastExportedAt"].toDouble(), 1704468600.123 - 978307200);
    EXPECT_FALSE(array[1].toObject().contains("lastExportedAt"));
    EXPECT_DOUBLE_EQ(array[2]["lastExportedAt"].toDouble(), -978307200.0);
}

TEST(SavedRoomTest, ReadsTheStoredFormOfOtherWriters) {
    // Fractions, integers, null, lower-case ids and extra keys all decode.
    const QByteArray data =
        R"([{"name":"가족","id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","lastExportedAt":726233400.5,
        "color":"red"},{"id":"11111111-2222-3333-4444-555555555555","name":"친구","lastExportedAt":null},
        {"id":"00000000-0000-4000-8000-000000000001","name":"회사","lastExportedAt":0}])";
    const auto rooms = SavedRoom::decode(data);
    ASSERT_TRUE(rooms);
    ASSERT_EQ(rooms->size(), 3);
    EXPECT_EQ((*rooms)[0].id, idB);
    EXPECT_EQ((*rooms)[0].lastExportedAt,
              QDateTime::fromMSecsSinceEpoch((726233400LL + 978307200) * 1000 + 500, Qt::UTC));
    EXPECT_FALSE((*rooms)[1].lastExportedAt.has_value());
    EXPECT_EQ((*rooms)[2].lastExportedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(SavedRoomTest, UndecodableStoredForms) {
    const char* cases[] = {
        "not json",
        "{}",
        R"([{"id":"11111111-2222-3333-4444-555555555555"}])",              // no name
        R"([{"id":"11111111-2222-3333-4444-555555555555","name":null}])",  // null name
        R"([{"id":"11111111-2222-3333-4444-555555555555","name":5}])",     // wrong type
        R"([{"id":"{11111111-2222-3333-4444-555555555555}","name":"a"}])", // braces
        R"([{"id":"11111111222233334444555555555555","name":"a"}])",       // no hyphens
        R"([{"id":"1111111-2222-3333-4444-5555555555555","name":"a"}])",   // wrong groups
        R"([{"id":"11111111-2222-3333-4444-55555555555G","name":"a"}])",   // not hex
        R"([{"id":"11111111-2222-3333-4444-555555555555","name":"a","lastExportedAt":"2024"}])",
        R"([{"id":"11111111-2222-3333-4444-555555555555","name":"a","lastExportedAt":1e300}])",
        R"([{"id":"11111111-2222-3333-4444-555555555555","name":"a"}, 5])", // one bad element
    };
    for (const char* c : cases)
        EXPECT_FALSE(SavedRoom::decode(c).has_value()) << c;
    EXPECT_EQ(SavedRoom::decode("[]"), QList<SavedRoom>{});
}

TEST(SavedRoomTest, RestoreDropsRepeatedIdsThenNamesAndWritesNothing) {
    Store s;
    const QByteArray data = json({record(idA.toString(QUuid::WithoutBraces), "가족"),
                                  record(idA.toString(QUuid::WithoutBraces), "친구"),
                                  record(idB.toString(QUuid::WithoutBraces), "가족"),
                                  record(idC.toString(QUuid::WithoutBraces), "회사")});
    s.settings.setValue("savedRoomRecords", data);
    SavedRoom::RestoreReport report;
    const QList<SavedRoom> rooms = SavedRoom::restore(s.settings, &report);
    EXPECT_EQ(report, SavedRoom::RestoreReport{}); // repeats are no unreadable rooms
    ASSERT_EQ(rooms.size(), 2);
    EXPECT_EQ(rooms[0].id, idA);
    EXPECT_EQ(rooms[0].name, QStringLiteral("가족"));
    EXPECT_EQ(rooms[1].id, idC);
    EXPECT_EQ(s.settings.value("savedRoomRecords").toByteArray(), data);
    EXPECT_EQ(s.settings.keys(), QStringList{"savedRoomRecords"});
}

TEST(SavedRoomTest, MigratesLegacyListsOnce) {
    {
        Store s;
        s.settings.setValue(
            "savedChats", QString(R"([{"name":"가족","x":1},{"name":""},{"name":"가족"},{"name":"친구"}])"));
        // "savedChats" comes first when both legacy keys are usable.
        s.settings.setValue("savedRoomNames", QString(R"(["회사"])"));
        const QList<SavedRoom> rooms = SavedRoom::restore(s.settings);
        EXPECT_EQ(names(rooms), (QStringList{"가족", "친구"}));
        EXPECT_FALSE(rooms[0].lastExportedAt.has_value());
        EXPECT_NE(rooms[0].id, rooms[1].id);
        EXPECT_TRUE(s.settings.contains("savedChats"));
        // The migrated list is stored; the next restore reads it back and migrates nothing again.
        EXPECT_EQ(SavedRoom::restore(s.settings), rooms);
    }
    {
        Store s;
        s.settings.setValue("savedChats", QString("not json"));
        s.settings.setValue("savedRoomNames", QString(R"(["가족"," 가족"])"));
        const QList<SavedRoom> rooms = SavedRoom::restore(s.settings);
        EXPECT_EQ(names(rooms), (QStringList{"가족", " 가족"}));
        EXPECT_EQ(SavedRoom::restore(s.settings), rooms);
        // Once the user has removed every room, the legacy list does not come back.
        SavedRoom::store({}, s.settings);
        EXPECT_TRUE(SavedRoom::restore(s.settings).isEmpty());
        EXPECT_EQ(s.settings.value("savedRoomRecords").toByteArray(), QByteArray("[]"));
        EXPECT_EQ(s.settings.value("savedRoomNames").toString(), QStringLiteral(R"(["가족"," 가족"])"));
    }
    {
        // Names with control characters survive the legacy string, the store and the settings file.
        Store s;
        s.settings.setValue("savedRoomNames",
                            QString(R"(["탭\t방","줄\n바꿈","\u0000널","\u001f\u007f","@방"])"));
        Preferences& again = s.reopen();
        const QStringList expected{QStringLiteral("탭\t방"), QStringLiteral("줄\n바꿈"),
                                   QString(QChar(0)) + QStringLiteral("널"), QStringLiteral("\x1f\x7f"),
                                   QStringLiteral("@방")};
        EXPECT_EQ(names(SavedRoom::restore(again)), expected);
        EXPECT_EQ(names(SavedRoom::restore(s.reopen())), expected);
    }
    {
        // Legacy values of the wrong type or shape are skipped like missing ones.
        Store s;
        s.settings.setValue("savedChats", QByteArray(R"([{"name":"가족"}])"));
        s.settings.setValue("savedRoomNames", QString(R"(["가족", 5])"));
        EXPECT_TRUE(SavedRoom::restore(s.settings).isEmpty());
        EXPECT_FALSE(s.settings.contains("savedRoomRecords"));
        EXPECT_EQ(s.settings.keys().size(), 2);
    }
    {
        Store s;
        EXPECT_TRUE(SavedRoom::restore(s.settings).isEmpty());
        EXPECT_TRUE(s.settings.keys().isEmpty());
    }
}

TEST(SavedRoomTest, UndecodableRecordsAreKeptBeforeAnythingReplacesThem) {
    Store s;
    const QByteArray broken =
        R"([{"id":"11111111-2222-3333-4444-555555555555","name":"가족","lastExportedAt":"x"}])";
    s.settings.setValue("savedRoomRecords", broken);
    s.settings.setValue("savedRoomNames", QString(R"(["옛 방"])"));
    // The migration replaces the records, but the undecodable list is kept first, and the caller hears of it.
    SavedRoom::RestoreReport report;
    EXPECT_EQ(names(SavedRoom::restore(s.settings, &report)), QStringList{"옛 방"});
    EXPECT_EQ(report, (SavedRoom::RestoreReport{.unreadableRecords = 1}));
    EXPECT_EQ(s.settings.value("savedRoomRecordsBackup").toByteArray(), broken);

    // Without a legacy list the next store replaces it; the copy stays, and a second broken list gets its
    // own.
    Store t;
    t.settings.setValue("savedRoomRecords", QByteArray("garbage"));
    EXPECT_TRUE(SavedRoom::restore(t.settings).isEmpty());
    EXPECT_TRUE(SavedRoom::restore(t.settings).isEmpty());
    EXPECT_FALSE(t.settings.contains("savedRoomRecordsBackup2"));
    SavedRoom::store({{idA, "새 방", std::nullopt}}, t.settings);
    EXPECT_EQ(t.settings.value("savedRoomRecordsBackup").toByteArray(), QByteArray("garbage"));
    t.settings.setValue("savedRoomRecords", QString("a string, not data"));
    EXPECT_TRUE(SavedRoom::restore(t.settings).isEmpty());
    EXPECT_EQ(t.settings.value("savedRoomRecordsBackup2").toString(), QStringLiteral("a string, not data"));
}

TEST(SavedRoomTest, EveryRecordThatReadsIsKeptAndTheWholeListIsKeptAside) {
    const QString a = idA.toString(QUuid::WithoutBraces), b = idB.toString(QUuid::WithoutBraces),
                  c = idC.toString(QUuid::WithoutBraces);
    const QJsonObject numberId{{"id", 5}, {"name", "회사"}};
    const QJsonObject badTime{{"id", c}, {"name", "회사"}, {"lastExportedAt", "어제"}};
    const SavedRoom::RestoreReport wholeList{.unreadableList = true};
    struct Case {
        const char* what;
        QVariant stored;
        QStringList kept;
        SavedRoom::RestoreReport report;
    } cases[] = {
        {"not JSON",
         QByteArray(R"([{"id":"11111111-2222-3333-4444-555555555555","name":"가)"),
         {},
         wholeList},
        {"one record, not in a list",
         QByteArray(R"({"id":"11111111-2222-3333-4444-555555555555","name":"가족"})"),
         {},
         wholeList},
        {"a JSON list of strings", json({"가족", "친구"}), {}, {.unreadableRecords = 2}},
        {"a string list", QStringList{"가족", "친구"}, {}, wholeList},
        {"one record of two with a number for its id",
         json({numberId, record(b, "친구")}),
         {"친구"},
         {.unreadableRecords = 1}},
        {"a record that is no object",
         json({record(a, "가족"), 5, record(b, "친구")}),
         {"가족", "친구"},
         {.unreadableRecords = 1}},
        {"a record with a time that is no number",
         json({record(a, "가족"), badTime}),
         {"가족"},
         {.unreadableRecords = 1}},
        // Repeats among the records that read still give way to the first, and are not counted.
        {"repeats around two bad records",
         json({record(a, "가족"), numberId, record(b, "가족"), badTime, record(a, "친구")}),
         {"가족"},
         {.unreadableRecords = 2}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Store s;
        s.settings.setValue("savedRoomRecords", t.stored);
        SavedRoom::RestoreReport report;
        EXPECT_EQ(names(SavedRoom::restore(s.settings, &report)), t.kept);
        EXPECT_EQ(report, t.report);
        EXPECT_TRUE(report.anyUnreadable());
        EXPECT_EQ(s.settings.value("savedRoomRecordsBackup"), t.stored);
        // The list itself stays as it was until the next store.
        EXPECT_EQ(s.settings.value("savedRoomRecords"), t.stored);
        // The next restore reads the same and finds the copy already kept.
        EXPECT_EQ(names(SavedRoom::restore(s.settings, &report)), t.kept);
        SavedRoom::RestoreReport again = t.report;
        again.backupAlreadyKept = true;
        EXPECT_EQ(report, again);
        EXPECT_FALSE(s.settings.contains("savedRoomRecordsBackup2"));
    }
}

TEST(SavedRoomTest, ABackupThatCannotBeWrittenIsReported) {
    const QByteArray stored = json({record(idA.toString(QUuid::WithoutBraces), "가족"), 5});
    QTemporaryDir dir;
    // A settings folder that no one can make: a plain file stands where it would be.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        Preferences prefs(dir.path() + "/blocked/prefs.ini");
        prefs.setValue("savedRoomRecords", stored);
        SavedRoom::RestoreReport report;
        EXPECT_EQ(names(SavedRoom::restore(prefs, &report)), QStringList{"가족"});
        EXPECT_EQ(report, (SavedRoom::RestoreReport{.unreadableRecords = 1, .backupFailed = true}));
    }
    if (::geteuid() != 0) { // root writes whatever the permissions say
        // A read-only settings folder holding a list with an unreadable record.
        const QString folder = dir.path() + "/read-only";
        QDir().mkpath(folder);
        {
            Preferences settings(folder + "/defaults.ini");
            settings.setValue("savedRoomRecords", stored);
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(folder + "/defaults.ini", QFileDevice::ReadOwner);
        Preferences prefs(folder + "/defaults.ini");
        SavedRoom::RestoreReport report;
        EXPECT_EQ(names(SavedRoom::restore(prefs, &report)), QStringList{"가족"});
        EXPECT_EQ(report, (SavedRoom::RestoreReport{.unreadableRecords = 1, .backupFailed = true}));
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(SavedRoomTest, ThroughPreferencesChangesAreAnnounced) {
    QTemporaryDir dir;
    Preferences prefs(dir.path() + "/prefs.ini");
    QStringList changed;
    QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { changed << key; });
    SavedRoom::store({{idA, "가족", std::nullopt}}, prefs);
    EXPECT_EQ(changed, QStringList{"savedRoomRecords"});
    EXPECT_EQ(names(SavedRoom::restore(prefs)), QStringList{"가족"});
    EXPECT_EQ(changed.size(), 1);
}

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The settings file QSettings writes for "savedRoomRecords" alone, made without QSettings, which takes
// seconds over a long list: the data as "@ByteArray(…)" with quotes and backslashes escaped, every byte past
// ASCII (and a hex digit right after one) as "\xhh", and the whole in quotes for the commas in it.
QByteArray settingsFileOf(const QByteArray& data) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray head = "[General]\nsavedRoomRecords=\"@ByteArray(", tail = ")\"\n";
    QByteArray out(head.size() + data.size() * 4 + tail.size(), Qt::Uninitialized);
    char* to = std::copy(head.begin(), head.end(), out.data());
    bool afterEscape = false;
    for (const char c : data) {
        const auto byte = uchar(c);
        if (byte >= 0x80 || (afterEscape && std::isxdigit(byte))) {
            *to++ = '\\';
            *to++ = 'x';
            *to++ = hex[byte >> 4];
            *to++ = hex[byte & 15];
            afterEscape = true;
            continue;
        }
        afterEscape = false;
        if (c == '"' || c == '\\')
            *to++ = '\\';
        *to++ = c;
    }
    to = std::copy(tail.begin(), tail.end(), to);
    out.truncate(to - out.data());
    return out;
}

// `count` rooms of Hangul names `syllables(n)` long, told apart by their first two syllables, each with an
// export time to the millisecond.
QList<SavedRoom> koreanRooms(int count, const std::function<int(int)>& syllables) {
    const QString words = QStringLiteral("우리가족주말모임과대학동기들회사프로젝트팀공지방").repeated(4);
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    QList<SavedRoom> rooms;
    rooms.reserve(count);
    for (int n = 0; n < count; ++n) {
        const QString name = QString(QChar(0xAC00 + n / 11172)) + QChar(0xAC00 + n % 11172) +
                             words.mid(n % 24, syllables(n) - 2);
        rooms.append({QUuid(uint(n), 0x5a5a, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1), name,
                      start.addMSecs(qint64(n) * 60001)});
    }
    return rooms;
}

} // namespace

// The list is the largest thing in the settings file, and the file is read only up to a bound: a list as
// long as any person keeps, of names as long as the messenger takes, must read back whole, and still leave
// room for the copy kept of a list that does not read.
TEST(SavedRoomTest, AHundredThousandRoomsOfTheLongestNamesReadBackWhole) {
    QTemporaryDir dir;
    {
        // The file below is made as the settings are written.
        const QList<SavedRoom> few = koreanRooms(3, [](int n) { return 2 + n * 20; });
        Preferences settings(dir.path() + "/few.ini");
        SavedRoom::store(few, settings);
        ASSERT_EQ(bytesOf(settings.fileName()), settingsFileOf(SavedRoom::encode(few)));
    }
    // 50 syllables, the most the messenger takes for a room's name.
    const QList<SavedRoom> rooms = koreanRooms(100000, [](int) { return 50; });
    const QString file = dir.path() + "/defaults.ini";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(settingsFileOf(SavedRoom::encode(rooms)));
    out.close();
    EXPECT_GT(out.size(), 8 * 1024 * 1024);
    EXPECT_LE(2 * out.size(), Preferences::maxFileBytes) << out.size();

    Preferences prefs(file);
    EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    EXPECT_TRUE(SavedRoom::restore(prefs) == rooms);
}

TEST(SavedRoomTest, GroupsTranscriptsByRoom) {
    const QUuid slash = idA, family = idB, colon = idC;
    const QList<SavedRoom> rooms{{slash, "A/B", std::nullopt}, {family, "가족", std::nullopt}};
    const QList<SavedTranscript> transcripts{
        transcript("A/B", "A B"),         // title line: the exact name
        transcript("가족", "가족"),       // title from the file name
        transcript("A B", "A B"),         // comma-separated: through the safe title
        transcript("메모", std::nullopt), // no room of that name
        transcript("가족", std::nullopt), // no stem: the exact name
    };
    const auto groups = SavedRoom::group(transcripts, rooms);
    EXPECT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.value(slash), (QList<SavedTranscript>{transcripts[0], transcripts[2]}));
    EXPECT_EQ(groups.value(family), (QList<SavedTranscript>{transcripts[1], transcripts[4]}));

    // Two rooms with one safe title: a transcript titled by that safe title goes to neither.
    const QList<SavedRoom> clash{{slash, "A/B", std::nullopt}, {colon, "A:B", std::nullopt}};
    const auto clashing = SavedRoom::group({transcript("A B", "A B"), transcript("A:B", "A B")}, clash);
    EXPECT_FALSE(clashing.contains(slash));
    EXPECT_EQ(clashing.value(colon).size(), 1);
    EXPECT_EQ(clashing.value(colon)[0].title, QStringLiteral("A:B"));
    // Names compare canonically, never trimmed or case-folded.
    const auto canonical = SavedRoom::group(
        {transcript(QStringLiteral("가족").normalized(QString::NormalizationForm_D), std::nullopt),
         transcript("가족 ", std::nullopt)},
        rooms);
    EXPECT_EQ(canonical.value(family).size(), 1);
}
