/*
 * Drives a window's state through its rooms, archive, action and window parts, and checks what a
 * step in one part does to the others. Each test gets its own board over a temporary defaults
 * file; seed writes room records there and then calls appear, which loads them, so it comes before
 * the steps under test. The tests act through the setters and compare names, ids and times with
 * the expected ones, often also with the records read back from the defaults. The add flag is
 * shared with the board, so a test can open or close the name editor from outside.
 */
#include "appmodel/window/RoomBoardModel.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "platform/Preferences.h"

#include "OrdinaryUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Fixed UTC times within one month keep the results independent of the machine's time zone. A
// larger day is a later time, so at(5) wins over at(3) wherever two export times compete.
QDateTime at(int day, int hour = 12) {
    return QDateTime(QDate(2024, 5, day), QTime(hour, 0), Qt::UTC);
}

// A board over its own defaults file, with the add flag and the busy callback recorded.
class BoardFixture : public ::testing::Test {
protected:
    // Declared first because prefs and downloads build their paths from it. Members are destroyed
    // in reverse order, so the folder is removed after the members that use it.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    State<bool> showingAdd{false};
    bool trusted = true;
    QuillAccessibilityAccess access{[this] { return trusted; }};
    // Stands ahead of board so that the busy callback has a live list to append to from the
    // board's construction until its destruction.
    QList<bool> busyCalls;
    // Only a path: no folder exists here until a test creates it.
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    RoomBoardModel board{showingAdd.binding(),
                         QStringLiteral("김민수"),
                         [] {},
                         [this](bool busy) { busyCalls.append(busy); },
                         prefs,
                         downloads,
                         access};

    // Registers rooms named `names`, top first, as stored before the window opens.
    QList<SavedRoom> seed(const QStringList& names, QList<std::optional<QDateTime>> times = {}) {
        // A times list shorter than names leaves the remaining rooms without an export time, and
        // surplus times are ignored: one name with three times gives one room with the first time.
        QList<SavedRoom> rooms;
        for (qsizetype i = 0; i < names.size(); ++i)
            rooms.append({QUuid::createUuid(), names[i], i < times.size() ? times[i] : std::nullopt});
        // The records have to be in the defaults before appear, which loads them into the board.
        // The returned list keeps the seeding order, so rooms[i] still gives the right id after
        // the board has moved rooms about.
        SavedRoom::store(rooms, prefs);
        board.appear();
        return rooms;
    }

    QStringList names() const {
        QStringList out;
        for (const SavedRoom& room : board.rooms.rooms())
            out.append(room.name);
        return out;
    }

    // What the defaults hold equals what the sidebar shows.
    void expectStored() const {
        // The method is const, which makes prefs const here. The cast undoes that, and is well
        // defined because the member itself is not declared const.
        EXPECT_EQ(SavedRoom::restore(const_cast<Preferences&>(prefs)), board.rooms.rooms());
    }

    // Counts the change signals for the room records while the action runs. The connection names
    // no receiver, so Qt calls the lambda directly; it is cut afterwards because the lambda refers
    // to the local count.
    int storeCount(const std::function<void()>& action) {
        int count = 0;
        auto c = QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) {
            if (key == SavedRoom::recordsKey)
                ++count;
        });
        action();
        QObject::disconnect(c);
        return count;
    }

    // Runs several passes so that work queued by a handler during the first pass also gets its
    // turn.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// One row of the rules for saving a name. The label becomes the end of the test's name, so
// GoogleTest needs it unique and made of letters, digits or underscores.
struct SaveCase {
    const char* label;
    QStringList rooms;
    int editing; // index into rooms; -1 adds a room, -2 edits a room that no longer exists
    QString draft;
    QStringList expected;
    // True where the duplicate message must appear. A blank draft is refused too, but silently, so
    // its row has false here.
    bool duplicate;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure output in place of a
// dump of the struct's bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.label;
}

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one from BoardFixture.
class SaveNameTest : public BoardFixture, public ::testing::WithParamInterface<SaveCase> {};

const QString composed = QStringLiteral("한글방");
// The same three syllables as nine separate jamo: alike to the eye, unequal to QString's ==. It is
// initialised from composed, so it has to stay below it.
const QString decomposed = composed.normalized(QString::NormalizationForm_D);

// Together the rows settle when two names are equal: outer white space, the ideographic space
// U+3000 included, and Unicode composition do not count, while letter case and inner spaces do. A
// saved room goes to the top from wherever it was: renaming index 2 of three rooms gives the order
// 2, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, SaveNameTest,
    ::testing::Values(
        SaveCase{"NewRoomGoesToTheTop", {"가족"}, -1, "친구들", {"친구들", "가족"}, false},
        SaveCase{"SurroundingSpacesAndLineEndsAreTrimmed", {}, -1, " \t가족\n\u3000", {"가족"}, false},
        SaveCase{"BlankNameDoesNothing", {"가족"}, -1, " \n\t", {"가족"}, false},
        SaveCase{"SameNameIsRefused", {"가족", "친구들"}, -1, "친구들", {"가족", "친구들"}, true},
        SaveCase{"TrimmedDuplicateIsRefused", {"가족"}, -1, "  가족 ", {"가족"}, true},
        SaveCase{
            "LetterCaseMakesAnotherName", {"Book Club"}, -1, "book club", {"book club", "Book Club"}, false},
        SaveCase{"InnerSpacesMakeAnotherName", {"A B"}, -1, "A  B", {"A  B", "A B"}, false},
        SaveCase{"DecomposedJamoEqualComposedSyllables", {composed}, -1, decomposed, {composed}, true},
        SaveCase{
            "RenameUnderItsOwnNameMovesToTop", {"가족", "친구들"}, 1, "친구들", {"친구들", "가족"}, false},
        SaveCase{
            "RenameToAnotherRoomsNameIsRefused", {"가족", "친구들"}, 1, "가족", {"가족", "친구들"}, true},
        SaveCase{"RenameKeepsPlaceAtTop",
                 {"가족", "친구들", "회사"},
                 2,
                 "회사 동기",
                 {"회사 동기", "가족", "친구들"},
                 false},
        SaveCase{"EditedRoomGoneRegistersNewRoom", {"가족"}, -2, "친구들", {"친구들", "가족"}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(SaveNameTest, SavesOrRefuses) {
    const SaveCase& c = GetParam();
    // Three times are passed whatever the row's number of rooms. A row that renames index 1 or 2
    // therefore has May 2 or May 3 to carry over.
    const QList<SavedRoom> rooms = seed(c.rooms, {std::nullopt, at(2), at(3)});
    if (c.editing >= 0)
        board.rooms.beginNameEdit(rooms[c.editing]);
    else if (c.editing == -2)
        board.rooms.beginNameEdit(SavedRoom{QUuid::createUuid(), QStringLiteral("없는 방"), std::nullopt});
    else
        board.rooms.beginNameEdit(std::nullopt);
    // Plants an activity that belongs to no room, so that the check below can tell a save, which
    // removes it, from a refusal, which leaves it.
    board.action.setActivity(RoomActivity{RoomActivity::Opened{}}, std::nullopt);
    board.rooms.setDraft(c.draft);
    board.rooms.saveName();

    EXPECT_EQ(names(), c.expected);
    expectStored();
    // Worked out from the row: a draft of 가족 with outer spaces against an existing 가족 is a
    // duplicate, so not saved; a draft of white space trims to nothing, so it is not saved either
    // and the editor stays open without a message.
    const bool saved = !c.duplicate && !c.draft.trimmed().isEmpty();
    EXPECT_EQ(board.rooms.addError(), c.duplicate ? std::optional(RoomsState::duplicateName) : std::nullopt);
    EXPECT_EQ(board.rooms.showingAdd(), !saved);
    // Saving starts the room afresh: the last action's line goes.
    EXPECT_EQ(board.action.activity().has_value(), !saved);
    if (saved) {
        EXPECT_EQ(board.rooms.selection(), board.rooms.rooms().first().id);
        EXPECT_TRUE(board.rooms.draft().isEmpty());
        EXPECT_FALSE(board.rooms.editingRoomID());
    } else {
        // A refused draft stays as it was typed, outer spaces included, not in trimmed form.
        EXPECT_EQ(board.rooms.draft(), c.draft);
    }
    // Rows with -1 or -2 are left out because they end in a new room, which has no earlier id or
    // time to compare with.
    if (c.editing >= 0 && saved) {
        // A rename keeps the room's identity and its export time.
        EXPECT_EQ(board.rooms.rooms().first().id, rooms[c.editing].id);
        EXPECT_EQ(board.rooms.rooms().first().lastExportedAt, rooms[c.editing].lastExportedAt);
    }
}

TEST_F(BoardFixture, EditorOpensFocusedAndClosingClearsIt) {
    const QList<SavedRoom> rooms = seed({"가족"});
    QSignalSpy focus(&board.rooms, &RoomsState::focusNameField);
    board.rooms.beginNameEdit(rooms[0]);
    EXPECT_TRUE(board.rooms.showingAdd());
    EXPECT_EQ(board.rooms.draft(), QStringLiteral("가족"));
    EXPECT_EQ(board.rooms.editingRoomID(), rooms[0].id);
    EXPECT_EQ(focus.count(), 1);

    board.rooms.setDraft(QStringLiteral("   "));
    EXPECT_FALSE(board.rooms.canSaveName());
    board.rooms.setDraft(QStringLiteral("  새 이름 "));
    EXPECT_TRUE(board.rooms.canSaveName());

    // The menu command only sets the flag; the pane opens empty and focused.
    showingAdd.setValue(false);
    // Only the shared flag was set, with no call on board.rooms, yet the edited id is gone. If it
    // stayed, a name typed at the next opening would rename 가족 instead of adding a room.
    EXPECT_FALSE(board.rooms.editingRoomID());
    EXPECT_TRUE(board.rooms.draft().isEmpty());
    showingAdd.setValue(true);
    EXPECT_EQ(focus.count(), 2);
    EXPECT_FALSE(board.rooms.editingRoomID());

    // While a room action runs the main pane stays; the add pane comes back when it ends.
    board.action.setRunning(true);
    EXPECT_FALSE(board.window.showsAddPane());
    board.action.setRunning(false);
    EXPECT_TRUE(board.window.showsAddPane());
}

TEST_F(BoardFixture, RenamingTheSelectedRoomKeepsTheArchiveSearch) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들"});
    board.rooms.choose(rooms[1].id);
    // Set after choose, because a change of selection empties the query.
    board.archive.setFileQuery(QStringLiteral("가"));
    board.rooms.beginNameEdit(rooms[1]);
    board.rooms.setDraft(QStringLiteral("친구 모임"));
    board.rooms.saveName();
    // Saving moves the room to the top, but the selection is held by id and the id is unchanged,
    // so this does not count as a new selection.
    EXPECT_EQ(board.rooms.selection(), rooms[1].id);
    EXPECT_EQ(board.archive.fileQuery(), QStringLiteral("가"));

    // A new room is another selection: the search starts empty.
    board.rooms.beginNameEdit(std::nullopt);
    board.rooms.setDraft(QStringLiteral("회사"));
    board.rooms.saveName();
    EXPECT_TRUE(board.archive.fileQuery().isEmpty());
}

// Root reads every folder: the case runs as an ordinary user.
TEST_F(BoardFixture, AnUnreadableExportFolderDoesNotStopTheWindow) {
    RUN_AS_ORDINARY_USER();
    const QString root = downloads + QStringLiteral("/Quillary");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/가족")));
    // An empty permission set takes away reading and entering, so an attempt to list this folder
    // fails.
    QFile::setPermissions(root, QFileDevice::Permissions());
    EXPECT_NO_THROW(seed({"가족"}));
    // Access is given back before the fixture goes, since QTemporaryDir could not delete the tree
    // without it. EXPECT_NO_THROW does not end the test on failure, so this line is reached in
    // that case too.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(names(), QStringList{"가족"});
}

TEST_F(BoardFixture, TypingClearsTheDuplicateMessage) {
    seed({"가족"});
    board.rooms.beginNameEdit(std::nullopt);
    board.rooms.setDraft(QStringLiteral("가족"));
    board.rooms.saveName();
    // An ASSERT, because the last check would pass for no reason if no message had been set.
    ASSERT_TRUE(board.rooms.addError());
    board.rooms.setDraft(QStringLiteral("가족2"));
    EXPECT_FALSE(board.rooms.addError());
}

TEST_F(BoardFixture, RemoveClearsOnlyWhatBelongedToTheRoom) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들", "회사"});
    // The three rooms each own one thing: the editor belongs to index 0, the selection to 1 and
    // the activity to 2. Each removal can then be seen to clear its own and leave the rest.
    board.rooms.setSelection(rooms[1].id);
    board.action.setActivity(RoomActivity{RoomActivity::Exported{}}, rooms[2].id);
    board.rooms.beginNameEdit(rooms[0]);

    board.rooms.remove(rooms[2].id);
    EXPECT_EQ(names(), (QStringList{"가족", "친구들"}));
    EXPECT_EQ(board.rooms.selection(), rooms[1].id);
    EXPECT_FALSE(board.action.activity());
    EXPECT_TRUE(board.rooms.showingAdd());
    expectStored();

    board.rooms.remove(rooms[0].id); // the edited room: the editor closes
    EXPECT_FALSE(board.rooms.showingAdd());
    EXPECT_EQ(board.rooms.selection(), rooms[1].id);

    board.rooms.remove(rooms[1].id); // the selected room: all rooms are shown
    EXPECT_FALSE(board.rooms.selection());
    EXPECT_TRUE(board.rooms.rooms().isEmpty());
    expectStored();

    board.rooms.remove(QUuid::createUuid());
    EXPECT_TRUE(board.rooms.rooms().isEmpty());
}

TEST_F(BoardFixture, MarkRecentMovesUpAndNeverLowersTheTime) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들", "회사"}, {at(1), at(5), std::nullopt});
    // May 3 is earlier than the stored May 5, so the room moves to the top while its time stays.
    board.rooms.markRecent(rooms[1].id, at(3));
    EXPECT_EQ(names(), (QStringList{"친구들", "가족", "회사"}));
    EXPECT_EQ(board.rooms.rooms()[0].lastExportedAt, at(5));
    // Without a time the move still happens, and a room that had no export time gets none.
    board.rooms.markRecent(rooms[2].id, std::nullopt);
    EXPECT_EQ(names(), (QStringList{"회사", "친구들", "가족"}));
    EXPECT_FALSE(board.rooms.rooms()[0].lastExportedAt);
    board.rooms.markRecent(rooms[0].id, at(9));
    EXPECT_EQ(board.rooms.rooms()[0].lastExportedAt, at(9));
    expectStored();
    EXPECT_EQ(storeCount([&] { board.rooms.markRecent(QUuid::createUuid(), at(10)); }), 0);
}

// One row of the repair rules: the room called A is stored under a name that turns out to be the
// one in found. A row without an A repairs the room that already has that name.
struct RepairCase {
    const char* label;
    QStringList rooms;
    QString found;
    QStringList expected;
    int survivor; // index into rooms of the room that carries the name afterwards
    bool stores;
};

void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.label;
}

class RepairTest : public BoardFixture, public ::testing::WithParamInterface<RepairCase> {};

// Two rooms may not end up with one name. If found is free, the room is renamed where it stands;
// if another room has it, the repaired room goes and the other stays in place, as with 가족, A, B
// becoming 가족, B.
INSTANTIATE_TEST_SUITE_P(
    Rules, RepairTest,
    ::testing::Values(RepairCase{"SameNameChangesNothing", {"가족", "B"}, "B", {"가족", "B"}, 1, false},
                      RepairCase{"RenameInPlace", {"가족", "A", "회사"}, "B", {"가족", "B", "회사"}, 1, true},
                      RepairCase{
                          "MergeIntoRoomWithThatName", {"B", "가족", "A"}, "B", {"B", "가족"}, 0, true},
                      RepairCase{"MergeKeepsSurvivorPlace", {"가족", "A", "B"}, "B", {"가족", "B"}, 2, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(RepairTest, RenamesOrMerges) {
    const RepairCase& c = GetParam();
    // A gets May 9 and the others May 2. In a merge the later time thus sits on the room that
    // disappears, and finding May 9 on the survivor proves it was handed over.
    QList<std::optional<QDateTime>> times;
    for (const QString& name : c.rooms)
        times.append(name == QStringLiteral("A") ? std::optional(at(9)) : std::optional(at(2)));
    const QList<SavedRoom> rooms = seed(c.rooms, times);
    const qsizetype repaired = c.rooms.indexOf(QStringLiteral("A")) >= 0
                                   ? c.rooms.indexOf(QStringLiteral("A"))
                                   : c.rooms.indexOf(c.found);
    board.rooms.setSelection(rooms[repaired].id);
    board.archive.setFileQuery(QStringLiteral("가"));
    QUuid result;
    // The returned id goes out through a captured variable, since storeCount itself returns the
    // number of writes.
    const int stores = storeCount([&] { result = board.rooms.repairSavedRoom(rooms[repaired].id, c.found); });
    EXPECT_EQ(names(), c.expected);
    EXPECT_EQ(result, rooms[c.survivor].id);
    EXPECT_EQ(board.rooms.selection(), result);
    // The archive search belongs to the selected room: a merge that moves the selection clears it.
    EXPECT_EQ(board.archive.fileQuery().isEmpty(), result != rooms[repaired].id);
    // Compared as yes or no: the rows fix whether the records are written, not how many times.
    EXPECT_EQ(stores > 0, c.stores);
    // The survivor keeps the later of the two export times.
    for (const SavedRoom& room : board.rooms.rooms())
        if (room.id == result)
            EXPECT_EQ(room.lastExportedAt, repaired == c.survivor ? times[repaired] : at(9));
    expectStored();
}

TEST_F(BoardFixture, RepairOfAnUnknownRoomChangesNothing) {
    seed({"가족"});
    const QUuid stranger = QUuid::createUuid();
    // 가족 exists, but an id that names no room must not be merged into it; the same id comes back.
    EXPECT_EQ(board.rooms.repairSavedRoom(stranger, QStringLiteral("가족")), stranger);
    EXPECT_EQ(names(), QStringList{"가족"});
}

// Builds the record alone and writes no file; the tests hand such records to the board in a
// listing. The title is what ties a transcript to the room of that name.
SavedTranscript transcript(const QString& folder, const QString& title, std::optional<QDateTime> savedAt) {
    SavedTranscript t;
    t.path = folder + QStringLiteral("/") + title + QStringLiteral(".txt");
    t.title = title;
    t.savedAt = savedAt;
    return t;
}

TEST_F(BoardFixture, IndexRaisesExportTimesFromTheCurrentListingOnly) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들", "회사"}, {at(3), std::nullopt, at(1)});
    const QString folder = board.archive.exportFolder();
    // The first entry under a title counts as the newest. 회사 has an entry without a time ahead of
    // the one from May 9, so its room stays at May 1.
    ExportListing listing{folder,
                          {transcript(folder, "가족", at(2)), transcript(folder, "친구들", at(7)),
                           transcript(folder, "회사", std::nullopt), transcript(folder, "회사", at(9)),
                           transcript(folder, "모르는 방", at(8))},
                          false};
    board.archive.setExportListing(listing);
    EXPECT_EQ(storeCount([&] { board.archive.indexRoomExports(); }), 1);
    EXPECT_EQ(board.rooms.rooms()[0].lastExportedAt, at(3)); // never lowered
    EXPECT_EQ(board.rooms.rooms()[1].lastExportedAt, at(7));
    EXPECT_EQ(board.rooms.rooms()[2].lastExportedAt, at(1)); // the newest has no time: left alone
    // Grouping does not depend on the time: both 회사 transcripts are in the group. The title that
    // fits no room must not be filed under a null id.
    EXPECT_EQ(board.archive.exportsByRoom().value(rooms[2].id).size(), 2);
    EXPECT_FALSE(board.archive.exportsByRoom().contains(QUuid()));
    expectStored();
    // The same listing again stores nothing.
    EXPECT_EQ(storeCount([&] { board.archive.indexRoomExports(); }), 0);

    // A failed listing, or one of another folder, leaves no grouping.
    board.archive.setExportListing(ExportListing{folder, {}, true});
    board.archive.indexRoomExports();
    EXPECT_TRUE(board.archive.exportsByRoom().isEmpty());
    board.archive.setExportListing(listing);
    // The listing is good again but now names another folder than the one in use, so the mismatch
    // alone has to empty the grouping. The time raised earlier remains.
    board.archive.setStoredExportFolder(dir.filePath(QStringLiteral("elsewhere")));
    board.archive.indexRoomExports();
    EXPECT_TRUE(board.archive.exportsByRoom().isEmpty());
    EXPECT_EQ(board.rooms.rooms()[1].lastExportedAt, at(7));
}

TEST_F(BoardFixture, SavingARoomWithSavedTranscriptsTakesTheirTimeAtOnce) {
    seed({});
    const QString folder = board.archive.exportFolder();
    board.archive.setExportListing(ExportListing{folder, {transcript(folder, "가족", at(4))}, false});
    board.rooms.beginNameEdit(std::nullopt);
    board.rooms.setDraft(QStringLiteral("가족"));
    // indexRoomExports is not called here: saveName alone has to bring in the May 4 time, in two
    // writes of the records.
    EXPECT_EQ(storeCount([&] { board.rooms.saveName(); }), 2);
    EXPECT_EQ(board.rooms.rooms()[0].lastExportedAt, at(4));
}

TEST_F(BoardFixture, AppearDropsASelectionThatNamesNoRoom) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들"});
    board.rooms.setSelection(rooms[1].id);
    board.appear();
    EXPECT_EQ(board.rooms.selection(), rooms[1].id);
    // Changes the defaults behind the board's back; the next appear reads them again and finds the
    // selected id missing.
    SavedRoom::store({rooms[0]}, prefs);
    board.appear();
    EXPECT_FALSE(board.rooms.selection());
    EXPECT_FALSE(board.rooms.selectedRoom());
}

TEST_F(BoardFixture, SelectionOrFolderChangeClearsTheSearchAndActivityFollowsItsRoom) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들"});
    board.archive.setFileQuery(QStringLiteral("가"));
    board.rooms.choose(rooms[0].id);
    EXPECT_TRUE(board.archive.fileQuery().isEmpty());
    board.action.setActivity(RoomActivity{RoomActivity::Failed{QStringLiteral("실패")}}, rooms[0].id);
    EXPECT_TRUE(board.action.visibleActivity());
    board.rooms.choose(rooms[1].id);
    EXPECT_FALSE(board.action.visibleActivity());
    // Showing all rooms hides the line but does not discard it, as the return to its room shows
    // further down.
    board.rooms.choose(std::nullopt);
    EXPECT_FALSE(board.action.visibleActivity());
    board.rooms.choose(rooms[0].id);
    EXPECT_EQ(board.action.visibleActivity(), board.action.activity());

    QSignalSpy request(&board.archive, &ArchiveState::exportListRequestChanged);
    board.archive.setFileQuery(QStringLiteral("가"));
    board.archive.setStoredExportFolder(dir.filePath(QStringLiteral("other")));
    EXPECT_TRUE(board.archive.fileQuery().isEmpty());
    // The folder change gives the one signal; setting the query gives none.
    EXPECT_EQ(request.count(), 1);
    board.applicationBecameActive();
    EXPECT_EQ(board.archive.exportListRevision(), 1);
    EXPECT_EQ(board.archive.exportListRequest(),
              (ExportListRequest{dir.filePath(QStringLiteral("other")), 1}));
}

TEST_F(BoardFixture, BusyReachesTheUpdaterOnceWithoutIdleBetweenHandOvers) {
    seed({"가족"});
    // The first report has arrived without running the event loop. Later changes need settle,
    // because their reports wait for it and only the state at that moment is passed on.
    EXPECT_EQ(busyCalls, QList<bool>{false});
    board.action.setRunning(true);
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true}));

    // The action ends and a sheet opens in the same turn: no idle report in between.
    board.action.setRunning(false);
    board.window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true}));

    // The sheet closes while a transcript read starts.
    board.window.dismissSheet();
    board.archive.setReadingTranscript(true);
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true}));
    EXPECT_TRUE(board.window.busy());
    EXPECT_FALSE(board.window.canStartFileWork());
    EXPECT_FALSE(board.window.canStartRoomAction());

    board.archive.setReadingTranscript(false);
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true, false}));
    EXPECT_TRUE(board.window.canStartFileWork());

    // A sheet alone keeps the window busy, yet a room action may still start.
    board.window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    settle();
    EXPECT_EQ(busyCalls.last(), true);
    EXPECT_TRUE(board.window.canStartRoomAction());
    EXPECT_FALSE(board.window.canStartFileWork());
}

// The controls that a busy window disables listen to the window alone: each of the three flags reaches it.
TEST_F(BoardFixture, EachBusyFlagReachesTheWindowState) {
    seed({});
    // No events are processed in this test, so the signals counted here come during the setter
    // calls themselves, unlike the busy reports.
    QSignalSpy flags(&board.window, &WindowState::flagsChanged);
    board.action.setRunning(true);
    EXPECT_EQ(flags.count(), 1);
    EXPECT_FALSE(board.window.canStartRoomAction());
    board.action.setRunning(false);
    board.archive.setReadingTranscript(true);
    // Running on, running off and reading on make three; reading off and the sheet add two more
    // for the five below.
    EXPECT_EQ(flags.count(), 3);
    EXPECT_FALSE(board.window.canStartRoomAction());
    board.archive.setReadingTranscript(false);
    board.window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    EXPECT_EQ(flags.count(), 5);
    EXPECT_TRUE(board.window.canStartRoomAction());
    EXPECT_FALSE(board.window.canStartFileWork());
}

TEST_F(BoardFixture, DismissingASheetReturnsFocusToTheOpenNameField) {
    seed({});
    board.rooms.beginNameEdit(std::nullopt);
    board.window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    EXPECT_EQ(board.window.sheet()->identifier(), QStringLiteral("picker"));
    // Installed after beginNameEdit, so the focus signal from opening the editor is not counted,
    // just the one from closing the sheet.
    QSignalSpy focus(&board.rooms, &RoomsState::focusNameField);
    board.window.dismissSheet();
    EXPECT_FALSE(board.window.sheet());
    EXPECT_EQ(focus.count(), 1);
}

} // namespace
