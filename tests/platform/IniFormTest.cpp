/*
 * Checks the settings text that iniForm::file builds, and the files Preferences reads and writes,
 * against what Qt's QSettings does in INI format. QSettings supplies the expected result nearly
 * everywhere, so a mismatch means a difference from the Qt in use, not from text spelled out here.
 * Both tests draw on the one table in rows(): the first hands maps straight to iniForm::file and
 * compares bytes, the second goes through Preferences on real files and compares bytes and values
 * read back. Paths given to QSettings come from freshName, because a name used twice could bring
 * back remembered content in place of what is on disk.
 */
#include "platform/IniForm.h"
#include "platform/Preferences.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a caller that
// needs to tell them apart has to check for emptiness itself.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file name this process has never given QSettings, which keeps what it read of a name.
QString freshName(const QTemporaryDir& dir, const char* what) {
    // One counter serves every call, whatever `what` is, so two calls with the same word still
    // differ: the first call for "theirs" might give theirs-0.ini and a later one theirs-4.ini. It
    // is atomic, so calls from several threads would not share a number either.
    static std::atomic<int> count{0};
    return dir.filePath(QStringLiteral("%1-%2.ini").arg(QLatin1String(what)).arg(count++));
}

// What QSettings writes for `values`, each set in turn and the whole written at once.
QByteArray writtenByQSettings(const QMap<QString, QVariant>& values, const QString& path) {
    {
        // The inner block ends the life of this object before the bytes are read, so nothing of it
        // is still waiting to be written then.
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        // Forces the write now, so that the status checked next covers it. Left to the destructor,
        // a failed write would go unnoticed here.
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
    }
    return bytesOf(path);
}

// What QSettings reads back from `path`, key by key: through a link of a fresh name, as QSettings would
// otherwise hand back what it last wrote there rather than read it.
QMap<QString, QVariant> readByQSettings(const QTemporaryDir& dir, const QString& path) {
    // The link has to be made before QSettings is constructed on it. The check on it does not stop
    // the helper: were the link missing, QSettings would find no file and the returned map would
    // be empty, which then shows up in the caller's comparison.
    const QString link = freshName(dir, "link");
    EXPECT_TRUE(QFile::link(path, link));
    QMap<QString, QVariant> values;
    const QSettings settings(link, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The pieces are joined around the NUL because fromUtf8 on a plain C string stops at the first
// one. withNul("a", "1b") gives four characters: a, NUL, 1, b.
QString withNul(const char* before, const char* after) {
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// Gives 256 bytes, 0 to 255 in order. The counter is an int because an eight-bit one would wrap
// before reaching 256 and the loop would not end.
QByteArray everyByte() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

// `what` only names the row in a failure message. `key` must differ from row to row, as both tests
// also gather the rows into one QMap, where a repeated key would replace the earlier value.
struct Row {
    const char* what;
    QString key;
    QVariant value;
};

// Every kind of value QSettings' reader can hand back or the application writes, and keys of every form.
const QList<Row>& rows() {
    // Built once, on the first call, and kept for the life of the process, so the reference
    // returned stays valid. Some literals below are split in pieces because a \x escape swallows
    // every hex digit after it: "\x01" followed by "abcdefg" must not become one longer code. Data
    // with a NUL inside is given its length, as with the six bytes a, NUL, 1, b, 1, f (the 1 after
    // b being the byte \x01), or it would be cut at the NUL.
    static const QList<Row> all = [] {
        // Carries 250 milliseconds, so a form that dropped fractions of a second would differ.
        // This is the UTC case; further rows hold a local time and one at a fixed offset of 9 *
        // 3600 = 32400 seconds.
        const QDateTime utc(QDate(2024, 5, 2), QTime(9, 30, 15, 250), Qt::UTC);
        return QList<Row>{
            {"Hangul", QStringLiteral("chatPDFMyName"), QStringLiteral("김민수")},
            {"emoji", QStringLiteral("emoji"), QStringLiteral("😀 파티 🎉")},
            {"quotes", QStringLiteral("quotes"), QStringLiteral("say \"hi\" and 'bye'")},
            {"a semicolon", QStringLiteral("semicolon"), QStringLiteral("a;b")},
            {"commas", QStringLiteral("commas"), QStringLiteral("a, b,c")},
            {"an equals sign", QStringLiteral("equals"), QStringLiteral("a=b")},
            {"leading spaces", QStringLiteral("leading"), QStringLiteral("  lead")},
            {"trailing spaces", QStringLiteral("trailing"), QStringLiteral("trail  ")},
            {"a lone space", QStringLiteral("space"), QStringLiteral(" ")},
            {"control characters", QStringLiteral("controls"),
             QStringLiteral("\x01\x1f\x7f bell\a back\b ff\f nl\n cr\r tab\t vt\v end\t")},
            {"hex digits after a code", QStringLiteral("codeThenHex"),
             QStringLiteral("\x01"
                            "abcdefg\x02"
                            "9F!")},
            {"NUL", QStringLiteral("nul"), withNul("a", "1b")},
            {"NUL before a letter past f", QStringLiteral("nulThenG"), withNul("", "g")},
            {"a backslash path", QStringLiteral("backslash"), QStringLiteral("C:\\path\\1")},
            {"a value starting with @", QStringLiteral("at"), QStringLiteral("@ByteArray(x)")},
            {"a doubled @", QStringLiteral("atAt"), QStringLiteral("@@x")},
            {"@Invalid() as text", QStringLiteral("atInvalid"), QStringLiteral("@Invalid()")},
            {"@ alone", QStringLiteral("atAlone"), QStringLiteral("@")},
            {"an empty string", QStringLiteral("empty"), QString()},
            {"a lone high surrogate", QStringLiteral("loneHigh"),
             QString(QChar(0xD800)) + QStringLiteral("x")},
            {"a lone low surrogate", QStringLiteral("loneLow"),
             QStringLiteral("x") + QChar(0xDC00) + QChar(u'y')},
            {"a high surrogate before an escape", QStringLiteral("highThenEscape"),
             QString(QChar(0xD83D)) + QStringLiteral("\n") + QChar(0xDE00)},
            {"a high surrogate at the end", QStringLiteral("highAtEnd"), QStringLiteral("z") + QChar(0xD83D)},
            {"a noncharacter", QStringLiteral("nonCharacter"), QString(QChar(0xFFFE))},
            {"no strings", QStringLiteral("list0"), QStringList{}},
            {"one string", QStringLiteral("list1"), QStringList{QStringLiteral("one")}},
            {"two strings", QStringLiteral("list2"), QStringList{QStringLiteral("a"), QStringLiteral("b c")}},
            {"strings that need care", QStringLiteral("listOdd"),
             QStringList{QStringLiteral("@x"), QStringLiteral("y,z"), QString(), QStringLiteral(" pad ")}},
            {"no values", QStringLiteral("variants0"), QVariantList{}},
            {"one value", QStringLiteral("variants1"), QVariantList{1}},
            {"values of kinds", QStringLiteral("variants3"),
             QVariantList{QByteArray("x,y"), 2, QStringLiteral("s"), QVariant()}},
            {"records as data", QStringLiteral("savedRoomRecords"),
             QStringLiteral(
                 R"([{"id":"11111111-2222-3333-4444-555555555555","name":"가족 \"모임\"; 1,2","lastExportedAt":726233400.5}])")
                 .toUtf8()},
            {"every byte", QStringLiteral("bytes"), everyByte()},
            {"NUL then a digit in data", QStringLiteral("bytesNul"),
             QByteArray("a\0"
                        "1b\x01"
                        "f",
                        6)},
            {"no bytes", QStringLiteral("bytesEmpty"), QByteArray()},
            {"true", QStringLiteral("updater/automaticChecks"), true},
            {"false", QStringLiteral("updater/automaticallyUpdate"), false},
            {"an int", QStringLiteral("productInterfaceSizePercent"), 110},
            {"a negative int", QStringLiteral("negative"), -7},
            {"a large number", QStringLiteral("large"), Q_INT64_C(-9007199254740993)},
            {"an unsigned number", QStringLiteral("unsigned"), 4000000000u},
            {"a double", QStringLiteral("double"), 0.1},
            {"a large double", QStringLiteral("doubleLarge"), 1e300},
            {"a float", QStringLiteral("float"), 1.5f},
            {"a rectangle", QStringLiteral("rect"), QRect(-1, 2, 300, 400)},
            {"a size", QStringLiteral("size"), QSize(640, 480)},
            {"a point", QStringLiteral("point"), QPoint(-5, 6)},
            {"a time", QStringLiteral("time"), utc},
            {"a local time", QStringLiteral("localTime"), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5))},
            {"a time at an offset", QStringLiteral("offsetTime"),
             QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::OffsetFromUTC, 9 * 3600)},
            {"a date", QStringLiteral("date"), QDate(2024, 2, 29)},
            {"an id", QStringLiteral("uuid"),
             QUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}"))},
            {"a map", QStringLiteral("map"),
             QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("키"), QStringLiteral("값")}}},
            {"nothing", QStringLiteral("invalid"), QVariant()},
            {"a key below a section", QStringLiteral("a/b/c"), QStringLiteral("deep")},
            {"a section that sorts after its longer sibling's keys", QStringLiteral("a b/x"), 1},
            {"the 'general' section", QStringLiteral("general/x"), 1},
            {"the 'General' section", QStringLiteral("General/y"), 2},
            {"the 'GENERAL' section", QStringLiteral("GENERAL/z"), 3},
            {"a key named General", QStringLiteral("General"), 4},
            {"a non-ASCII section and key", QStringLiteral("설정/키"), QStringLiteral("값")},
            {"an emoji key", QStringLiteral("😀"), 1},
            {"a key with a space, '=', ';' and '%'", QStringLiteral("k e=y;%"), 1},
            {"a key with Latin-1", QStringLiteral("café"), 1},
            {"an upper-case key", QStringLiteral("Settings"), QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6)},
            {"the last check", QStringLiteral("updater/lastCheckTime"),
             QStringLiteral("2024-05-02T09:30:15.250Z")},
        };
    }();
    return all;
}

} // namespace

// The settings file is written without QSettings but must be the file QSettings would write: files of this
// build and of earlier ones (and of QSettings in a later one) read alike.
TEST(IniFormTest, WritesWhatQSettingsWritesByteForByte) {
    QTemporaryDir dir;
    // Each row is written alone first, so that a mismatch points at one value or key through the
    // trace, before the combined map below mixes them.
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        const QMap<QString, QVariant> one{{row.key, row.value}};
        const QString theirs = freshName(dir, "theirs");
        const QByteArray expected = writtenByQSettings(one, theirs);
        // Guards the comparison after it: an expected file that was missing or unreadable comes
        // back as no bytes, and an empty result from iniForm::file would then wrongly match. Even
        // the row with an invalid QVariant has to produce some text.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(iniForm::file(one), expected);
    }
    // All at once: sections and keys in QSettings' order.
    QMap<QString, QVariant> all;
    // The order of the rows does not matter here, since QMap sorts by key. What is tested is how
    // those sorted keys are grouped into sections, among them general, General and GENERAL, which
    // differ only in case.
    for (const Row& row : rows())
        all.insert(row.key, row.value);
    const QString theirs = freshName(dir, "theirs");
    const QByteArray expected = writtenByQSettings(all, theirs);
    EXPECT_EQ(iniForm::file(all), expected);
    // With no values there is no text at all, not even a section header.
    EXPECT_EQ(iniForm::file({}), QByteArray());
    // Sections only: no [General], and no blank line before the first.
    QMap<QString, QVariant> sections{{QStringLiteral("b/x"), 1},
                                     {QStringLiteral("a/y"), QStringLiteral("z")}};
    EXPECT_EQ(iniForm::file(sections), writtenByQSettings(sections, freshName(dir, "sections")));
}

// Through `Preferences`: its file reads back in QSettings as QSettings' own does, a file of QSettings reads
// in it as in QSettings, and a change to it writes what QSettings would write for the same change.
TEST(IniFormTest, PreferencesReadAndWriteQSettingsFilesAlike) {
    QTemporaryDir dir;
    const QString ours = freshName(dir, "ours");
    QMap<QString, QVariant> all;
    {
        Preferences prefs(ours);
        for (const Row& row : rows()) {
            // Every call changes the file through Preferences, so it grows row by row, whereas the
            // QSettings file compared with it below is written in one go. Equal bytes therefore
            // also show that the intermediate states leave no trace.
            prefs.setValue(row.key, row.value);
            all.insert(row.key, row.value);
        }
        // A last change that failed to reach the file would show here as another state, such as
        // writeFailed.
        EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    }
    const QString theirs = freshName(dir, "theirs");
    EXPECT_EQ(bytesOf(ours), writtenByQSettings(all, theirs));
    // What QSettings reads back is the yardstick, not the values in `all`, because the INI format
    // does not keep every type: the int 110, for one, returns as the text "110".
    const QMap<QString, QVariant> readBack = readByQSettings(dir, theirs);
    EXPECT_EQ(readByQSettings(dir, ours), readBack);

    // Read by `Preferences` as QSettings reads it, and written again unchanged but for the change.
    Preferences again(theirs);
    for (auto it = readBack.cbegin(); it != readBack.cend(); ++it)
        EXPECT_EQ(again.value(it.key()), it.value()) << qPrintable(it.key());
    // The order counts as well as the content: readBack is a QMap, so its keys are sorted and
    // those of Preferences must come in the same order.
    EXPECT_EQ(again.keys(), readBack.keys());
    // The copy is taken before the change below, so that both files start from the same bytes and
    // each receives the change once, one from Preferences and one from QSettings. Its name is
    // fresh, so QSettings reads the copied content.
    const QString copy = freshName(dir, "copy");
    ASSERT_TRUE(QFile::copy(theirs, copy));
    // None of the rows uses this key, so the change adds an entry to the file. `again` is still
    // alive when the bytes are compared, so the change must have reached the file without waiting
    // for its destructor.
    again.setValue(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
    {
        // QSettings may hold a change back until it is destroyed, so the block has to close before
        // the copy's bytes are read.
        QSettings settings(copy, QSettings::IniFormat);
        settings.setValue(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
    }
    // Compares whole files, so an existing entry that Preferences rewrote in another form after
    // reading it would fail here, even if its value still read the same.
    EXPECT_EQ(bytesOf(theirs), bytesOf(copy));
}
