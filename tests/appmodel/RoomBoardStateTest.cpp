/*
 * Checks a single state object that holds the room list, the name editor, the archive search, the
 * last activity and the busy flags, and then the rule that turns a stored export folder into the
 * one in use. In the board tests seed puts records into a temporary defaults file and has the
 * board load them; the steps that follow go through the board's own methods or the shared add
 * flag. Results are read from the board and in many tests also from the defaults, since the two
 * must agree. The folder rule is a static function and is tested without a board.
 */
#include "board/RoomBoardState.h"
#include "permission/QuillAccessibilityAccess.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The day is all that most callers vary, so in the tests below at(2) against at(7) can be read as
// May 2 against May 7. The day has to lie between 1 and 31 to give a valid date.
QDateTime at(int day, int hour = 12) {
    return QDateTime(QDate(2024, 5, day), QTime(hour, 0), Qt::UTC);
}

// A board over its own defaults file, with the add flag and the busy callback recorded.
class BoardFixture : public ::testing::Test {
protected:
    // The order of these members matters: the paths below come from this folder, and the board at
    // the end is built from nearly all of them and is destroyed before them.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    // The board gets a binding to this flag. Setting it from a test acts like the board's own
    // opening or closing of the name editor.
    State<bool> showingAdd{false};
    bool trusted = true;
    QuillAccessibilityAccess access{[this] { return trusted; }};
    QList<bool> busyCalls;
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    RoomBoardState board{showingAdd.binding(),
                         QStringLiteral("김민수"),
                         [] {},
                         [this](bool busy) { busyCalls.append(busy); },
                         prefs,
                         downloads,
                         access};

    // Registers rooms named `names`, top first, as stored before the window opens.
    QList<SavedRoom> seed(const QStringList& names, QList<std::optional<QDateTime>> times = {}) {
        // Fresh ids on each call mean that a test has to take them from the returned list. Where
        // times runs out, the room gets no export time.
        QList<SavedRoom> rooms;
        for (qsizetype i = 0; i < names.size(); ++i)
            rooms.append({QUuid::createUuid(), names[i], i < times.size() ? times[i] : std::nullopt});
        SavedRoom::store(rooms, prefs);
        // Loading comes from the defaults and not from the list built above, so every test that
        // seeds also passes through the stored form.
        board.appear();
        return rooms;
    }

    QStringList names() const {
        QStringList out;
        for (const SavedRoom& room : board.rooms())
            out.append(room.name);
        return out;
    }

    // What the defaults hold equals what the sidebar shows.
    void expectStored() const {
        // Compares whole records in order, so a change that reached the board but not the
        // defaults, or a different order in the two, fails here.
        EXPECT_EQ(SavedRoom::restore(const_cast<Preferences&>(prefs)), board.rooms());
    }

    // Tells how many times the action wrote the room records; changes to other keys are not
    // counted. Zero means that the board saw nothing to change.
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

    // Reports of the busy state wait for the event loop, so a test has to call this before it
    // looks at busyCalls after a change.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// Holds the rooms before, the draft typed and the names expected afterwards, in both cases from
// the top of the list down.
struct SaveCase {
    const char* label;
    QStringList rooms;
    int editing; // index into rooms; -1 adds a room, -2 edits a room that no longer exists
    QString draft;
    QStringList expected;
    bool duplicate;
};

// Lets a failure show the row's label instead of its raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.label;
}

class SaveNameTest : public BoardFixture, public ::testing::WithParamInterface<SaveCase> {};

const QString composed = QStringLiteral("한글방");
// Normalised to separate jamo, this text has nine code units where composed has three. A
// comparison without normalisation would take them for two rooms.
const QString decomposed = composed.normalized(QString::NormalizationForm_D);

// The refused rows expect the list unchanged, the accepted ones expect the saved room first. A
// room may be saved under its own present name, which just moves it up, so the search for a
// duplicate has to leave out the room being edited.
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
    const QList<SavedRoom> rooms = seed(c.rooms, {std::nullopt, at(2), at(3)});
    if (c.editing >= 0)
        board.beginNameEdit(rooms[c.editing]);
    else if (c.editing == -2)
        board.beginNameEdit(SavedRoom{QUuid::createUuid(), QStringLiteral("없는 방"), std::nullopt});
    else
        board.beginNameEdit(std::nullopt);
    board.setActivity(RoomActivity{RoomActivity::Opened{}}, std::nullopt);
    board.setDraft(c.draft);
    board.saveName();

    EXPECT_EQ(names(), c.expected);
    expectStored();
    // A row counts as saved when it is no duplicate and its draft has something left after
    // trimming. The draft with a tab, a line end and U+3000 around 가족 is saved; the one made of
    // white space is not.
    const bool saved = !c.duplicate && !c.draft.trimmed().isEmpty();
    EXPECT_EQ(board.addError(), c.duplicate ? std::optional(RoomBoardState::duplicateName) : std::nullopt);
    EXPECT_EQ(board.showingAdd(), !saved);
    // Saving starts the room afresh: the last action's line goes.
    EXPECT_EQ(board.activity().has_value(), !saved);
    if (saved) {
        // The saved room is at the top, so the first id is the one that must be selected, for a
        // new room and a renamed one alike.
        EXPECT_EQ(board.selection(), board.rooms().first().id);
        EXPECT_TRUE(board.draft().isEmpty());
        EXPECT_FALSE(board.editingRoomID());
    } else {
        EXPECT_EQ(board.draft(), c.draft);
    }
    // The rename to 회사 동기 starts from index 2, so it must end at the top with the same id and
    // still carry May 3.
    if (c.editing >= 0 && saved) {
        // A rename keeps the room's identity and its export time.
        EXPECT_EQ(board.rooms().first().id, rooms[c.editing].id);
        EXPECT_EQ(board.rooms().first().lastExportedAt, rooms[c.editing].lastExportedAt);
    }
}

TEST_F(BoardFixture, EditorOpensFocusedAndClosingClearsIt) {
    const QList<SavedRoom> rooms = seed({"가족"});
    // Connected after seed and before the editor opens, so the counts below start from zero for
    // this editor.
    QSignalSpy focus(&board, &RoomBoardState::focusNameField);
    board.beginNameEdit(rooms[0]);
    EXPECT_TRUE(board.showingAdd());
    EXPECT_EQ(board.draft(), QStringLiteral("가족"));
    EXPECT_EQ(board.editingRoomID(), rooms[0].id);
    EXPECT_EQ(focus.count(), 1);

    board.setDraft(QStringLiteral("   "));
    // Three spaces trim to nothing and cannot be saved, whereas a name with spaces around it can.
    EXPECT_FALSE(board.canSaveName());
    board.setDraft(QStringLiteral("  새 이름 "));
    EXPECT_TRUE(board.canSaveName());

    // The menu command only sets the flag; the pane opens empty and focused.
    showingAdd.setValue(false);
    EXPECT_FALSE(board.editingRoomID());
    // An emptied draft together with the dropped id is what makes the next opening start on a new
    // room.
    EXPECT_TRUE(board.draft().isEmpty());
    showingAdd.setValue(true);
    // Turning the flag on raises the focus signal as well, without a call to beginNameEdit.
    EXPECT_EQ(focus.count(), 2);
    EXPECT_FALSE(board.editingRoomID());

    // While a room action runs the main pane stays; the add pane comes back when it ends.
    board.setRunning(true);
    EXPECT_FALSE(board.showsAddPane());
    board.setRunning(false);
    EXPECT_TRUE(board.showsAddPane());
}

TEST_F(BoardFixture, RenamingTheSelectedRoomKeepsTheArchiveSearch) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들"});
    board.choose(rooms[1].id);
    // The query has to follow choose, which would empty it by changing the selection.
    board.setFileQuery(QStringLiteral("가"));
    board.beginNameEdit(rooms[1]);
    board.setDraft(QStringLiteral("친구 모임"));
    board.saveName();
    // The room is found by its id, so neither the new name nor the new place in the list changes
    // the selection.
    EXPECT_EQ(board.selection(), rooms[1].id);
    EXPECT_EQ(board.fileQuery(), QStringLiteral("가"));

    // A new room is another selection: the search starts empty.
    board.beginNameEdit(std::nullopt);
    board.setDraft(QStringLiteral("회사"));
    board.saveName();
    EXPECT_TRUE(board.fileQuery().isEmpty());
}

TEST_F(BoardFixture, AnUnreadableExportFolderDoesNotStopTheWindow) {
    // Permission bits do not hold root back, so the folder below would stay readable and the test
    // would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QString root = downloads + QStringLiteral("/Quillary");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/가족")));
    // Removes every permission from the parent folder, so the room folder inside it cannot be
    // reached either.
    QFile::setPermissions(root, QFileDevice::Permissions());
    EXPECT_NO_THROW(seed({"가족"}));
    // Without this the temporary folder could not be removed when the fixture is destroyed.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(names(), QStringList{"가족"});
}

TEST_F(BoardFixture, TypingClearsTheDuplicateMessage) {
    seed({"가족"});
    board.beginNameEdit(std::nullopt);
    board.setDraft(QStringLiteral("가족"));
    board.saveName();
    // Stops the test if no message was set, since its absence later would then say nothing about
    // typing.
    ASSERT_TRUE(board.addError());
    board.setDraft(QStringLiteral("가족2"));
    EXPECT_FALSE(board.addError());
}

TEST_F(BoardFixture, RemoveClearsOnlyWhatBelongedToTheRoom) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들", "회사"});
    // Selection, activity and editor are spread over three rooms, so that clearing too much on a
    // removal shows up as well as clearing too little.
    board.setSelection(rooms[1].id);
    board.setActivity(RoomActivity{RoomActivity::Exported{}}, rooms[2].id);
    board.beginNameEdit(rooms[0]);

    board.remove(rooms[2].id);
    EXPECT_EQ(names(), (QStringList{"가족", "친구들"}));
    EXPECT_EQ(board.selection(), rooms[1].id);
    EXPECT_FALSE(board.activity());
    EXPECT_TRUE(board.showingAdd());
    expectStored();

    board.remove(rooms[0].id); // the edited room: the editor closes
    EXPECT_FALSE(board.showingAdd());
    EXPECT_EQ(board.selection(), rooms[1].id);

    board.remove(rooms[1].id); // the selected room: all rooms are shown
    EXPECT_FALSE(board.selection());
    EXPECT_TRUE(board.rooms().isEmpty());
    expectStored();

    // An id that names no room is accepted, and the list stays empty.
    board.remove(QUuid::createUuid());
    EXPECT_TRUE(board.rooms().isEmpty());
}

TEST_F(BoardFixture, MarkRecentMovesUpAndNeverLowersTheTime) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들", "회사"}, {at(1), at(5), std::nullopt});
    // Of the stored May 5 and the given May 3 the later one is kept, though the room still goes to
    // the top.
    board.markRecent(rooms[1].id, at(3));
    EXPECT_EQ(names(), (QStringList{"친구들", "가족", "회사"}));
    EXPECT_EQ(board.rooms()[0].lastExportedAt, at(5));
    board.markRecent(rooms[2].id, std::nullopt);
    EXPECT_EQ(names(), (QStringList{"회사", "친구들", "가족"}));
    EXPECT_FALSE(board.rooms()[0].lastExportedAt);
    // May 9 is later than this room's May 1, so this time the stored value rises.
    board.markRecent(rooms[0].id, at(9));
    EXPECT_EQ(board.rooms()[0].lastExportedAt, at(9));
    expectStored();
    // An unknown id leads to no write at all, not even of unchanged records.
    EXPECT_EQ(storeCount([&] { board.markRecent(QUuid::createUuid(), at(10)); }), 0);
}

// The room named A is the one to repair where a row has one. Indexes refer to the list before the
// repair, so a survivor of 2 is valid even when two rooms remain.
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

// In the first merge row A goes into the B at the top; in the second B stands below A. Both times
// B keeps its id and its place relative to 가족.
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
    // Gives A a later time than the rest, so a merge that simply kept the survivor's own May 2
    // would fail.
    QList<std::optional<QDateTime>> times;
    for (const QString& name : c.rooms)
        times.append(name == QStringLiteral("A") ? std::optional(at(9)) : std::optional(at(2)));
    const QList<SavedRoom> rooms = seed(c.rooms, times);
    // Falls back to the room called found for the row without an A, where the repair is asked for
    // a name the room already has.
    const qsizetype repaired = c.rooms.indexOf(QStringLiteral("A")) >= 0
                                   ? c.rooms.indexOf(QStringLiteral("A"))
                                   : c.rooms.indexOf(c.found);
    board.setSelection(rooms[repaired].id);
    board.setFileQuery(QStringLiteral("가"));
    QUuid result;
    // The lambda has to write the returned id to a variable outside, as the helper gives back just
    // the write count.
    const int stores = storeCount([&] { result = board.repairSavedRoom(rooms[repaired].id, c.found); });
    EXPECT_EQ(names(), c.expected);
    EXPECT_EQ(result, rooms[c.survivor].id);
    EXPECT_EQ(board.selection(), result);
    // The archive search belongs to the selected room: a merge that moves the selection clears it.
    EXPECT_EQ(board.fileQuery().isEmpty(), result != rooms[repaired].id);
    // A repair that changes nothing must not write; for the others one write or more will do.
    EXPECT_EQ(stores > 0, c.stores);
    // The survivor keeps the later of the two export times.
    for (const SavedRoom& room : board.rooms())
        if (room.id == result)
            EXPECT_EQ(room.lastExportedAt, repaired == c.survivor ? times[repaired] : at(9));
    expectStored();
}

TEST_F(BoardFixture, RepairOfAnUnknownRoomChangesNothing) {
    seed({"가족"});
    const QUuid stranger = QUuid::createUuid();
    // An unknown id comes back as it was given, even though a room with the requested name exists.
    EXPECT_EQ(board.repairSavedRoom(stranger, QStringLiteral("가족")), stranger);
    EXPECT_EQ(names(), QStringList{"가족"});
}

// Makes a listing entry without a file on disk. The url member gets a plain path made from the
// folder and the title.
SavedTranscript transcript(const QString& folder, const QString& title, std::optional<QDateTime> savedAt) {
    SavedTranscript t;
    t.url = folder + QStringLiteral("/") + title + QStringLiteral(".txt");
    t.title = title;
    t.savedAt = savedAt;
    return t;
}

TEST_F(BoardFixture, IndexRaisesExportTimesFromTheCurrentListingOnly) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들", "회사"}, {at(3), std::nullopt, at(1)});
    const QString folder = board.exportFolder();
    // Each entry tests one outcome: 가족 is offered an earlier time, 친구들 a first one, 회사 has an
    // undated entry ahead of a dated one, and the last title has no room.
    ExportListing listing{folder,
                          {transcript(folder, "가족", at(2)), transcript(folder, "친구들", at(7)),
                           transcript(folder, "회사", std::nullopt), transcript(folder, "회사", at(9)),
                           transcript(folder, "모르는 방", at(8))},
                          false};
    board.setExportListing(listing);
    // Of the three rooms just 친구들 changes, from no time to May 7, which makes one write.
    EXPECT_EQ(storeCount([&] { board.indexRoomExports(); }), 1);
    EXPECT_EQ(board.rooms()[0].lastExportedAt, at(3)); // never lowered
    EXPECT_EQ(board.rooms()[1].lastExportedAt, at(7));
    EXPECT_EQ(board.rooms()[2].lastExportedAt, at(1)); // the newest has no time: left alone
    // The undated transcript is grouped with the dated one, although it raises no time.
    EXPECT_EQ(board.exportsByRoom().value(rooms[2].id).size(), 2);
    EXPECT_FALSE(board.exportsByRoom().contains(QUuid()));
    expectStored();
    // The same listing again stores nothing.
    EXPECT_EQ(storeCount([&] { board.indexRoomExports(); }), 0);

    // A failed listing, or one of another folder, leaves no grouping.
    board.setExportListing(ExportListing{folder, {}, true});
    board.indexRoomExports();
    EXPECT_TRUE(board.exportsByRoom().isEmpty());
    board.setExportListing(listing);
    // A valid listing is in place again, so what empties the grouping here is that it was made for
    // another folder.
    board.setStoredExportFolder(dir.filePath(QStringLiteral("elsewhere")));
    board.indexRoomExports();
    EXPECT_TRUE(board.exportsByRoom().isEmpty());
    EXPECT_EQ(board.rooms()[1].lastExportedAt, at(7));
}

TEST_F(BoardFixture, SavingARoomWithSavedTranscriptsTakesTheirTimeAtOnce) {
    seed({});
    const QString folder = board.exportFolder();
    board.setExportListing(ExportListing{folder, {transcript(folder, "가족", at(4))}, false});
    board.beginNameEdit(std::nullopt);
    board.setDraft(QStringLiteral("가족"));
    // The listing was set before the room existed. Saving has to match it to the new name by
    // itself, and does so in two writes of the records.
    EXPECT_EQ(storeCount([&] { board.saveName(); }), 2);
    EXPECT_EQ(board.rooms()[0].lastExportedAt, at(4));
}

TEST_F(BoardFixture, AppearDropsASelectionThatNamesNoRoom) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들"});
    board.setSelection(rooms[1].id);
    // A second appear with unchanged records must leave a valid selection alone; the one after the
    // store call finds the selected room gone.
    board.appear();
    EXPECT_EQ(board.selection(), rooms[1].id);
    SavedRoom::store({rooms[0]}, prefs);
    board.appear();
    EXPECT_FALSE(board.selection());
    EXPECT_FALSE(board.selectedRoom());
}

TEST_F(BoardFixture, SelectionOrFolderChangeClearsTheSearchAndActivityFollowsItsRoom) {
    const QList<SavedRoom> rooms = seed({"가족", "친구들"});
    board.setFileQuery(QStringLiteral("가"));
    board.choose(rooms[0].id);
    EXPECT_TRUE(board.fileQuery().isEmpty());
    board.setActivity(RoomActivity{RoomActivity::Failed{QStringLiteral("실패")}}, rooms[0].id);
    EXPECT_TRUE(board.visibleActivity());
    // visibleActivity depends on the selection, while activity itself is kept: choosing the first
    // room again brings the same value back.
    board.choose(rooms[1].id);
    EXPECT_FALSE(board.visibleActivity());
    board.choose(std::nullopt);
    EXPECT_FALSE(board.visibleActivity());
    board.choose(rooms[0].id);
    EXPECT_EQ(board.visibleActivity(), board.activity());

    QSignalSpy request(&board, &RoomBoardState::exportListRequestChanged);
    board.setFileQuery(QStringLiteral("가"));
    board.setStoredExportFolder(dir.filePath(QStringLiteral("other")));
    EXPECT_TRUE(board.fileQuery().isEmpty());
    EXPECT_EQ(request.count(), 1);
    board.applicationBecameActive();
    // Neither the seeding nor the change of folder has left more than this one step. The revision
    // is part of the request, so a higher one makes a different request for the same folder.
    EXPECT_EQ(board.exportListRevision(), 1);
    EXPECT_EQ(board.exportListRequest(), (ExportListRequest{dir.filePath(QStringLiteral("other")), 1}));
}

TEST_F(BoardFixture, BusyReachesTheUpdaterOnceWithoutIdleBetweenHandOvers) {
    seed({"가족"});
    // One idle report is there right after the board appears, before any event loop pass.
    EXPECT_EQ(busyCalls, QList<bool>{false});
    board.setRunning(true);
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true}));

    // The action ends and a sheet opens in the same turn: no idle report in between.
    board.setRunning(false);
    // Both calls come before settle. The report looks at the state when it is finally made, finds
    // the window still busy and sends nothing new.
    board.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true}));

    // The sheet closes while a transcript read starts.
    board.dismissSheet();
    board.setReadingTranscript(true);
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true}));
    // Reading a transcript blocks file work and room actions alike, unlike the sheet at the end of
    // this test, which blocks file work alone.
    EXPECT_TRUE(board.busy());
    EXPECT_FALSE(board.canStartFileWork());
    EXPECT_FALSE(board.canStartRoomAction());

    board.setReadingTranscript(false);
    settle();
    EXPECT_EQ(busyCalls, (QList<bool>{false, true, false}));
    EXPECT_TRUE(board.canStartFileWork());

    // A sheet alone keeps the window busy, yet a room action may still start.
    board.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    settle();
    EXPECT_EQ(busyCalls.last(), true);
    EXPECT_TRUE(board.canStartRoomAction());
    EXPECT_FALSE(board.canStartFileWork());
}

TEST_F(BoardFixture, DismissingASheetReturnsFocusToTheOpenNameField) {
    seed({});
    board.beginNameEdit(std::nullopt);
    board.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    EXPECT_EQ(board.sheet()->identifier(), QStringLiteral("picker"));
    // Placed after the editor has opened, so that the single signal counted is the one from
    // dismissing the sheet.
    QSignalSpy focus(&board, &RoomBoardState::focusNameField);
    board.dismissSheet();
    EXPECT_FALSE(board.sheet());
    EXPECT_EQ(focus.count(), 1);
}

struct FolderCase {
    const char* label;
    QString stored;
    QString expected; // "" means the Downloads folder
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

// TestWithParam is enough here, since the function under test takes its two strings and needs no
// fixture.
class ExportFolderTest : public ::testing::TestWithParam<FolderCase> {};

// Text that is blank after trimming or is not an absolute path falls back to Downloads. Trimming
// serves that test alone: the path that ends in a space keeps it, while a slash at the end is cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFolderTest,
    ::testing::Values(FolderCase{"Empty", "", ""}, FolderCase{"Spaces", "   ", ""},
                      FolderCase{"LineEnd", "\n", ""}, FolderCase{"Relative", "exports/kakao", ""},
                      FolderCase{"Absolute", "/srv/exports", "/srv/exports"},
                      FolderCase{"TrailingSlash", "/srv/exports/", "/srv/exports"},
                      FolderCase{"SpacesInside", "/srv/my exports ", "/srv/my exports "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ExportFolderTest, BlankOrRelativeMeansDownloads) {
    const QString downloads = QStringLiteral("/home/user/Downloads");
    // Puts the Downloads path in for rows that stand for the fallback; the other rows are compared
    // as written.
    const QString expected = GetParam().expected.isEmpty() ? downloads : GetParam().expected;
    EXPECT_EQ(RoomBoardState::exportFolderFor(GetParam().stored, downloads), expected);
}

} // namespace
