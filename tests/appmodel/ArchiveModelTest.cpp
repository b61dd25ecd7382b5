/*
 * Tests the list model of the archive pane against a board of its own. The fixture puts listings
 * straight into the archive state and groups them by room, so no folder is read and no thread
 * runs. The model follows the chosen room, the search text and the listing; the tests read its
 * rows through the item roles and its overall state through contents(). Signal spies check how a
 * change is announced, because a needless reset would cost the view its place.
 */
#include "appmodel/archive/ArchiveModel.h"

#include "TemporaryBoard.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The folder is a parameter because a listing counts as current just for the board's present
// export folder.
SavedTranscript transcript(const QString& folder, const QString& fileName, const QString& title,
                           std::optional<QDateTime> savedAt = std::nullopt) {
    SavedTranscript t;
    t.path = folder + QLatin1Char('/') + fileName;
    t.title = title;
    t.savedAt = savedAt;
    return t;
}

QStringList titles(const ArchiveModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row).data().toString());
    return out;
}

// The archive's list over a board of its own, watched by the item model tester from its first row on.
class ArchiveModelTest : public ::testing::Test, protected fixtures::TemporaryBoard {
protected:
    // The members below are initialised before this body runs, so the model and its tester already
    // exist when the rooms are stored and the board appears. The model therefore has to pick up
    // rooms that come after it.
    ArchiveModelTest() {
        folder = board.archive.exportFolder();
        family = {QUuid::createUuid(), QStringLiteral("가족"), std::nullopt};
        SavedRoom::store({family, {QUuid::createUuid(), QStringLiteral("Café 모임"), std::nullopt}}, prefs);
        board.appear();
    }
    // Stands in for a finished run. The listing goes in first, because the grouping is made from
    // it.
    void list(const QList<SavedTranscript>& transcripts) {
        board.archive.setExportListing(ExportListing{folder, transcripts, false});
        board.archive.indexRoomExports();
    }

    QString folder;
    SavedRoom family;
    // Holds on to parts of the board. The board belongs to a base class and is destroyed after the
    // members, so it outlives the model.
    ArchiveModel model{board.rooms, board.archive, board.window};
    // Declared after the model, so it is destroyed first. In Fatal mode a broken model rule, such
    // as a row count that changes without its signals, aborts the test program.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ArchiveModelTest, RowsFollowTheListingTheRoomAndTheSearch) {
    const QList<SavedTranscript> listing{
        transcript(folder, QStringLiteral("Café 모임_2024-06-01_120000.txt"), QStringLiteral("Café 모임")),
        transcript(folder, QStringLiteral("가족_2024-05-02_090000_2.txt"), QStringLiteral("가족")),
        transcript(folder, QStringLiteral("가족_2024-05-01_120000.txt"), QStringLiteral("가족")),
        transcript(folder, QStringLiteral("받은 대화.txt"), QStringLiteral("동창회")),
    };
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.contents().body, ArchiveBody::nothingYet);
    list(listing);

    struct Case {
        const char* label;
        bool room; // the family room selected, else all rooms
        QString query;
        QStringList paths; // file names of the rows, in order
    };
    // The query 05-0 fits the two May file names but not 2024-06-01, and _2. fits just the name
    // with a number at its end. The transcript titled 동창회 has no room, so it appears under all
    // rooms alone.
    const Case cases[] = {
        {"all rooms, newest first",
         false,
         {},
         {"Café 모임_2024-06-01_120000.txt", "가족_2024-05-02_090000_2.txt", "가족_2024-05-01_120000.txt",
          "받은 대화.txt"}},
        {"by title, ignoring case and accents",
         false,
         QStringLiteral("CAFE"),
         {"Café 모임_2024-06-01_120000.txt"}},
        {"by a date in the file name",
         false,
         QStringLiteral("05-0"),
         {"가족_2024-05-02_090000_2.txt", "가족_2024-05-01_120000.txt"}},
        {"a decomposed query finds the composed title",
         false,
         QStringLiteral("cafe\u0301"),
         {"Café 모임_2024-06-01_120000.txt"}},
        {"the room's transcripts", true, {}, {"가족_2024-05-02_090000_2.txt", "가족_2024-05-01_120000.txt"}},
        {"searched within the room, by file name",
         true,
         QStringLiteral("_2."),
         {"가족_2024-05-02_090000_2.txt"}},
        {"a title of another room is not in the room", true, QStringLiteral("동창"), {}},
    };
    // One model goes through all cases, so each case also tests the change from the rows before
    // it, with the tester watching. Room and query are set one after the other, which takes the
    // model through a state in between.
    for (const Case& c : cases) {
        board.rooms.choose(c.room ? std::optional<QUuid>(family.id) : std::nullopt);
        board.archive.setFileQuery(c.query);
        QStringList paths;
        // File names tell the rows apart, where two of them share the title 가족.
        for (int row = 0; row < model.rowCount(); ++row)
            paths.append(model.index(row).data(ArchiveModel::FileNameRole).toString());
        EXPECT_EQ(paths, c.paths) << c.label;
        EXPECT_EQ(model.contents().shown.size(), model.rowCount()) << c.label;
    }
}

// A keystroke compares folded keys made once per listing; they must find what the search rule finds.
TEST_F(ArchiveModelTest, TheListingsSearchKeysAgreeWithTheSearchRule) {
    // Names that are hard to fold: composed and decomposed accents, a digraph letter, ß,
    // full-width letters and an emoji outside the basic plane. The titles all differ, so a list of
    // titles identifies the rows.
    const QStringList names = {QStringLiteral("Café 모임"), QStringLiteral("Cafe\u0301 decomposed"),
                               QStringLiteral("ÅNGSTRÖM"),  QStringLiteral("가족 🎉 여행"),
                               QStringLiteral("ǅemal"),     QStringLiteral("straße"),
                               QStringLiteral("ＡＢＣ")};
    QList<SavedTranscript> listing;
    for (const QString& name : names)
        listing.append(transcript(folder, name + QStringLiteral("_2024-05-01_120000.txt"), name));
    list(listing);
    for (const QString& query :
         {QStringLiteral("cafe"), QStringLiteral("CAFÉ"), QStringLiteral("angstrom"), QStringLiteral("🎉"),
          QStringLiteral("dže"), QStringLiteral("STRASSE"), QStringLiteral("abc"), QStringLiteral("05-01"),
          QStringLiteral(".TXT"), QStringLiteral(" 가족 ")}) {
        // The expectation comes from matches() and not from a fixed list, so a query may well find
        // nothing; what counts is that the stored keys and the rule agree, in listing order too.
        QStringList expected;
        for (const SavedTranscript& t : listing)
            if (ArchiveContents::matches(t, query))
                expected.append(t.title);
        board.archive.setFileQuery(query);
        EXPECT_EQ(titles(model), expected) << query.toStdString();
    }
}

TEST_F(ArchiveModelTest, RowsShowTheTranscriptAndTheBusyWindowStopsMakingPdfs) {
    const QDateTime at(QDate(2024, 5, 7), QTime(15, 4), Qt::UTC);
    list({transcript(folder, QStringLiteral("가족_2024-05-07_150400.txt"), QStringLiteral("가족"), at)});
    // This index is kept through the whole test, which works because the changes below touch the
    // data of the row and do not move or reset it.
    const QModelIndex row = model.index(0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("가족"));
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), QStringLiteral("가족_2024-05-07_150400.txt"));
    EXPECT_EQ(row.data(ArchiveModel::PathRole).toString(),
              folder + QStringLiteral("/가족_2024-05-07_150400.txt"));
    // Checks that the role passes on what savedLines() gives for this transcript; the text itself
    // is not tested here.
    EXPECT_EQ(row.data(ArchiveModel::SavedLinesRole).toStringList(),
              ArchiveModel::savedLines(model.transcript(0)));
    EXPECT_TRUE(row.data(ArchiveModel::MakesPdfRole).toBool());

    // Created after the listing is in place, so it counts the changes of the busy state alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    board.archive.setReadingTranscript(true);
    EXPECT_FALSE(row.data(ArchiveModel::MakesPdfRole).toBool());
    ASSERT_EQ(changed.size(), 1);
    // The third argument of dataChanged is the list of roles. Naming the one role spares the view
    // from refreshing the rest of the row.
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{ArchiveModel::MakesPdfRole});
    board.archive.setReadingTranscript(false);
    EXPECT_TRUE(row.data(ArchiveModel::MakesPdfRole).toBool());
    EXPECT_EQ(changed.size(), 2);
}

// Every return to the application lists the folder again: the same rows stay, and the view keeps its place.
TEST_F(ArchiveModelTest, ListingTheSameRowsAgainKeepsThemAndOtherRowsReplaceThem) {
    const SavedTranscript older =
        transcript(folder, QStringLiteral("가족_2024-05-01_120000.txt"), QStringLiteral("가족"));
    const SavedTranscript newer =
        transcript(folder, QStringLiteral("가족_2024-05-02_120000.txt"), QStringLiteral("가족"));
    list({older});
    // The first listing is in place before the spies start, so its own reset is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy contents(&model, &ArchiveModel::contentsChanged);
    list({older});
    // Loading on and off stands for the run that comes with each new listing; it may change the
    // contents but must leave the rows alone.
    board.archive.setExportListLoading(true);
    board.archive.setExportListLoading(false);
    EXPECT_EQ(resets.size(), 0);
    // A lower bound, since several steps above may announce new contents and their exact number is
    // not a rule.
    EXPECT_GE(contents.size(), 1);

    list({newer, older});
    // One reset, although list() changes the archive state in two steps.
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.rowCount(), 2);

    // The folder becomes unreadable: no rows, and the pane says so.
    board.archive.setExportListing(ExportListing{folder, {}, true});
    board.archive.indexRoomExports();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.contents().body, ArchiveBody::folderUnreadable);

    // Another export folder: its listing is not there yet.
    list({newer});
    // The listing just set still carries the former folder, so it stops being current although
    // nobody removed it.
    board.archive.setStoredExportFolder(dir.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.contents().body, ArchiveBody::nothingYet);
}

} // namespace
