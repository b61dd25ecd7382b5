/*
 * Tests how a room board ends a messenger search that is held while the user chooses between rooms
 * of one name. The fixture puts two such rooms into a simulated messenger; holdSearch runs a
 * search there and stores its results both as the action's pending search and in the sheet. The
 * tests then dismiss the sheet with and without that pending search and read the messenger's
 * search text to see whether the search was ended.
 */
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "platform/Preferences.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

sim::Room room(int id, const QString& name, int recency) {
    sim::Room r;
    r.id = id;
    r.displayName = name;
    r.recency = recency;
    r.participants = {QStringLiteral("엄마")};
    r.messages = {
        {QDate(2024, 5, 1), QStringLiteral("오후 3:04"), QStringLiteral("엄마"), QStringLiteral("안녕"), 0}};
    return r;
}

// A board whose automation drives the simulated messenger on virtual time; two rooms share the name "가족".
class HeldSearchTest : public ::testing::Test {
protected:
    HeldSearchTest() {
        services.home = dir.path();
        services.downloads = dir.filePath(QStringLiteral("Downloads"));
        sim::Scenario scenario;
        scenario.running = true;
        scenario.rooms = {room(1, QStringLiteral("가족"), 0), room(2, QStringLiteral("친구들"), 1),
                          room(3, QStringLiteral("가족"), 2)};
        desk = std::make_unique<sim::SimDesktop>(clock, services, std::move(scenario));
        board = std::make_unique<RoomBoardModel>(
            showingAdd.binding(), QStringLiteral("김민수"), [] {}, [](bool) {}, prefs, services.downloads,
            access, KakaoPlatform::of(*desk, clock, services));
    }

    // Holds a fresh search for "가족" behind the number sheet, as a room action does.
    void holdSearch() {
        const KakaoTalk::SearchResults results =
            clock.run(board->action.kakao()->searchRooms(QStringLiteral("가족")));
        // Rooms 1 and 3 share the name, so the search must give two rows; a single match would
        // need no number sheet.
        ASSERT_EQ(results.rows.size(), 2u);
        ASSERT_EQ(desk->messenger().searchText(), QStringLiteral("가족"));
        board->action.setPendingNumberSearch(results);
        board->window.setSheet(RoomBoardSheet{RoomBoardSheet::SearchResults{
            results, QUuid::createUuid(), KakaoTalk::RoomAction::exportTo(dir.path())}});
    }

    // The order of these members matters: prefs builds its path from dir, and board comes last so
    // that it is destroyed before the desktop, clock, preferences and access object it was built
    // on.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    os::Services services;
    VirtualClock clock;
    std::unique_ptr<sim::SimDesktop> desk;
    State<bool> showingAdd{false};
    QuillAccessibilityAccess access{[] { return true; }};
    std::unique_ptr<RoomBoardModel> board;
};

TEST_F(HeldSearchTest, DismissingTheNumberSheetEndsTheHeldSearchOnce) {
    holdSearch();
    EXPECT_EQ(board->window.sheet()->identifier(), QStringLiteral("searchResults"));
    board->window.dismissSheet();
    EXPECT_FALSE(board->window.sheet());
    EXPECT_FALSE(board->action.pendingNumberSearch());
    EXPECT_TRUE(desk->messenger().searchText().isEmpty());

    // A later dismissal finds nothing held and leaves the messenger alone.
    clock.run(board->action.kakao()->searchRooms(QStringLiteral("친구들")));
    // The first dismissal cleared the pending search, so this one must not wipe the text of a
    // search that no sheet holds.
    board->window.dismissSheet();
    EXPECT_EQ(desk->messenger().searchText(), QStringLiteral("친구들"));
}

TEST_F(HeldSearchTest, APickTakesTheHeldSearchBeforeTheSheetCloses) {
    holdSearch();
    const KakaoTalk::SearchResults picked = *board->action.pendingNumberSearch();
    // Clearing the pending search first marks it as taken; otherwise the dismissal below would
    // empty the messenger's search text. picked is a copy and outlives the clearing.
    board->action.setPendingNumberSearch(std::nullopt);
    board->window.dismissSheet();
    // The search stays for the room action that goes on with the pick.
    EXPECT_EQ(desk->messenger().searchText(), picked.name);
}

} // namespace
