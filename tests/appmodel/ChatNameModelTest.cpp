/*
 * Tests the model that collects chat names arriving in batches and shows those that match a search
 * text. One model runs through a table of steps, and the signal counts tell the two kinds of
 * change apart: a batch inserts rows at the end, while a new search resets the list. Names hidden
 * by the search are still kept, so a later search can bring them back.
 */
#include "appmodel/picker/ChatNameModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Every option gets a new id, so options are told apart even if two names are equal.
std::vector<ChatNameOption> batch(std::initializer_list<const char*> names) {
    std::vector<ChatNameOption> out;
    for (const char* name : names)
        out.push_back({QUuid::createUuid(), QString::fromUtf8(name)});
    return out;
}

QStringList rows(const ChatNameModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row).data().toString());
    return out;
}

// The rows a listing adds while a search text is typed: only the batch's matching names, after the others.
TEST(ChatNameModelTest, BatchesAppendTheirMatchingNamesAndASearchLaysTheRowsOutAnew) {
    ChatNameModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    struct Step {
        const char* label;
        std::vector<ChatNameOption> batch;
        const char* query; // set before the batch; null keeps it
        QStringList rows;
        // The spies are not cleared between steps, so both counts are running totals.
        int inserted; // insertions so far
        int resets;   // resets so far
    };
    // Batches of 3, 1, 2 and 1 names make the 7 rows that return once the query is blank. Going
    // from three spaces to an empty text leaves the trimmed query as it was, so the resets stay at
    // 3.
    const Step steps[] = {
        {"a first batch",
         batch({"가족", "Book Club", "Café 모임"}),
         nullptr,
         {"가족", "Book Club", "Café 모임"},
         1,
         0},
        {"another batch goes after it",
         batch({"가족 여행"}),
         nullptr,
         {"가족", "Book Club", "Café 모임", "가족 여행"},
         2,
         0},
        {"a search keeps the matches in arrival order", {}, " 가족 ", {"가족", "가족 여행"}, 2, 1},
        {"a batch under a search adds its matches only",
         batch({"회사", "우리 가족"}),
         nullptr,
         {"가족", "가족 여행", "우리 가족"},
         3,
         1},
        {"a batch without matches adds nothing",
         batch({"동창회"}),
         nullptr,
         {"가족", "가족 여행", "우리 가족"},
         3,
         1},
        {"case and accents are ignored", {}, "CAFE", {"Café 모임"}, 3, 2},
        {"spaces only filter nothing",
         {},
         "   ",
         {"가족", "Book Club", "Café 모임", "가족 여행", "회사", "우리 가족", "동창회"},
         3,
         3},
        {"the same search trimmed alike lays nothing out again",
         {},
         "",
         {"가족", "Book Club", "Café 모임", "가족 여행", "회사", "우리 가족", "동창회"},
         3,
         3},
    };
    for (const Step& s : steps) {
        // A null query skips the call, whereas an empty string is a real query and is passed on.
        if (s.query)
            model.setQuery(QString::fromUtf8(s.query));
        if (!s.batch.empty())
            model.append(s.batch);
        EXPECT_EQ(rows(model), s.rows) << s.label;
        EXPECT_EQ(inserted.size(), s.inserted) << s.label;
        EXPECT_EQ(resets.size(), s.resets) << s.label;
    }
    // Counts the names received, 3 + 1 + 2 + 1, whatever the search shows.
    EXPECT_EQ(model.rooms().size(), 7u);
    // The last queries were blank, and the model reports the trimmed text.
    EXPECT_EQ(model.query(), QString());

    // A new load starts from no names, keeping the search text.
    model.setQuery(QStringLiteral("가족"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.rooms().empty());
    model.append(batch({"가족", "친구"}));
    // Just one of the two new names is shown, which proves that the query outlived clear().
    EXPECT_EQ(rows(model), QStringList{QStringLiteral("가족")});
}

} // namespace
