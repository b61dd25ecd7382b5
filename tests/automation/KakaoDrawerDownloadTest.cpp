// The drawer download loop against the simulated messenger: batches, counts, placed files and the photo
// download order, the user's own selection, the pointer, and the failures the loop must not hide.
#include "DrawerFixture.h"
#include "Tmpfs.h"

#include "automation/KakaoError.h"
#include "core/PhotoDownloadOrder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using fixtures::DrawerFixture;
using fixtures::itemBytes;

namespace {

// The helpers turn file contents back into item indices, because the saved names come from the
// messenger and do not tell which tile a file was. Tests compare those indices with what each
// batch should have held.
class KakaoDrawerDownloadTest : public DrawerFixture {
protected:
    // The item indices whose bytes a folder holds, by file name.
    std::map<QString, int> itemsIn(const QString& folder, bool media = true) const {
        std::map<QString, int> out;
        // The content of item 0 without its last character, the digit 0, is what all items of that
        // kind begin with. The rest of a file is then its index. Files with other content, such as
        // the order record, are passed over.
        const QByteArray prefix = itemBytes(media, 0).chopped(1);
        for (const auto& [name, bytes] : filesIn(folder))
            if (bytes.startsWith(prefix))
                out[name] = bytes.mid(prefix.size()).toInt();
        return out;
    }
    // Equal indices merge here, so a tile saved twice goes unseen; a test that must rule that out
    // also compares the number of files.
    std::set<int> indices(const std::map<QString, int>& named) const {
        std::set<int> out;
        for (const auto& [name, index] : named)
            out.insert(index);
        return out;
    }
    // This gives 1 when a KakaoError was thrown, even of another kind, which is already recorded
    // as a failure, and 0 when the download went through. Callers that compare with 1 therefore
    // check that it threw, not the kind. Exceptions of other types are not caught.
    int expectKakaoError(const KakaoDrawer& d, KakaoError::Kind kind) {
        try {
            download(d);
        } catch (const KakaoError& e) {
            EXPECT_EQ(int(e.kind()), int(kind)) << e.what();
            return 1;
        }
        ADD_FAILURE() << "no error";
        return 0;
    }
};

} // namespace

TEST_F(KakaoDrawerDownloadTest, MediaOverSeveralBatchesCountsPlacesAndOrdersExactly) {
    // 46 tiles over two months, newest first: a video at 5 and 43, tile 10 expired, tile 30 fails.
    for (int i = 0; i < 46; ++i) {
        // The first batch takes 40 tiles that can be selected: 0 to 40 without the expired 10.
        // Tile 30 fails, which leaves 39. The second takes 41 to 45, all 5 saved. That makes 44
        // saved, 1 failed and 1 skipped.
        sim::MediaItem m =
            fixtures::photo(i < 24 ? QStringLiteral("2024년 5월") : QStringLiteral("2024년 4월"));
        m.kind = (i == 5 || i == 43) ? sim::MediaKind::video : sim::MediaKind::photo;
        m.expired = i == 10;
        m.failDownload = i == 30;
        room.media.push_back(m);
    }
    openDrawer(true);
    // An earlier download's record: replaced, not merged.
    QDir().mkpath(attachments());
    PhotoDownloadOrder{{{QStringLiteral("old.jpeg")}}}.write(attachments());
    // This must differ from the place where the loop parks the pointer, or the check at the end
    // could not tell a restored pointer from a parked one.
    const QPointF pointer(700, 500);
    desk->warpCursor({pointer.x(), pointer.y()});

    const KakaoDrawer::DownloadResult result = download(drawer(true));

    EXPECT_EQ(result.saved, 44);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.organized, 44);
    EXPECT_EQ(result.folder, attachments());

    // Every saved tile's bytes arrived once, nothing stayed in Downloads.
    const auto placed = itemsIn(attachments());
    std::set<int> expected;
    for (int i = 0; i < 46; ++i)
        if (i != 10 && i != 30)
            expected.insert(i);
    EXPECT_EQ(placed.size(), 44u);
    // The count rules out a tile saved twice, the set a missing or an unwanted one; neither check
    // is enough alone.
    EXPECT_EQ(indices(placed), expected);
    EXPECT_TRUE(filesIn(services.downloads).empty());

    // The first batch met the expired tile and a failure: out of the runs. The second (41-45) forms the run,
    // photos only, in the drawer's order.
    const auto order = PhotoDownloadOrder::read(attachments());
    ASSERT_TRUE(order);
    ASSERT_EQ(order->newestFirstRuns.size(), 1);
    std::vector<int> runItems;
    // The run holds file names, and the map turns them back into tiles. A name that is not in the
    // folder makes at throw, so a run that names a file never placed fails the test.
    for (const QString& name : order->newestFirstRuns.front())
        runItems.push_back(placed.at(name));
    // Video 43 was saved and moved like the others but has no place in a run, so 42 is followed by
    // 44.
    EXPECT_EQ(runItems, (std::vector<int>{41, 42, 44, 45}));

    // The pointer was parked on the header while it ran and is back where it was.
    EXPECT_TRUE(desk->logTexts().contains(QStringLiteral("mouse moved (1016, 83)")));
    EXPECT_EQ(desk->cursor().x, pointer.x());
    EXPECT_EQ(desk->cursor().y, pointer.y());
}

TEST_F(KakaoDrawerDownloadTest, ConsecutiveCleanBatchesFormOneRunAndLargeBatchesFollowTheVersion) {
    for (int i = 0; i < 60; ++i)
        room.media.push_back(fixtures::photo());
    // With this version a batch holds 50 tiles instead of 40, so 60 photos are split into 50 and
    // 10.
    scenario.bundleVersion = QStringLiteral("2010");
    openDrawer(true);
    int batches = 0;
    std::vector<int> sizes;
    desk->on(sim::Hook::downloadStarted, [&](const sim::HookEvent&) {
        ++batches;
        // The selection is read as the download starts, when it is exactly the batch; later it may
        // have been cleared.
        sizes.push_back(int(desk->messenger().drawerSelection().size()));
    });

    const auto result = download(drawer(true));

    EXPECT_EQ(result.saved, 60);
    EXPECT_EQ(sizes, (std::vector<int>{50, 10}));
    const auto order = PhotoDownloadOrder::read(attachments());
    ASSERT_TRUE(order);
    ASSERT_EQ(order->newestFirstRuns.size(), 1);
    const auto placed = itemsIn(attachments());
    std::vector<int> runItems;
    for (const QString& name : order->newestFirstRuns.front())
        runItems.push_back(placed.at(name));
    std::vector<int> all(60);
    std::iota(all.begin(), all.end(), 0);
    // The run goes from 0 to 59 without a break at 50: two clean batches in a row are joined, and
    // in the drawer's order.
    EXPECT_EQ(runItems, all);
}

TEST_F(KakaoDrawerDownloadTest, ABatchInDoubtClosesTheRunAndTheNextCleanBatchesStartAnother) {
    struct Case {
        const char* name;
        int items;
        int expired;     // -1: none
        bool coverThird; // tile 3 cannot be selected until the first result shows
        std::vector<std::vector<int>> runs;
    };
    // Both ends are included: range(81, 129) has 49 tiles, and range(0, 49, {3}) has 49 as well,
    // going from 2 straight to 4.
    const auto range = [](int from, int to, std::vector<int> skip = {}) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            if (std::find(skip.begin(), skip.end(), i) == skip.end())
                out.push_back(i);
        return out;
    };
    const std::vector<Case> cases{
        // Batches 0-39, 40-80 (with the expired 50), 81-120, 121-129.
        {"an expired tile in the second batch", 130, 50, false, {range(0, 39), range(81, 129)}},
        // Tile 3 is taken only in the second sweep, above the last tile of the first: its batch is left out.
        {"a tile taken in the second sweep above the last", 50, -1, true, {range(0, 49, {3})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room.media.clear();
        for (int i = 0; i < c.items; ++i) {
            sim::MediaItem m = fixtures::photo();
            m.expired = i == c.expired;
            room.media.push_back(m);
        }
        // With checkbox presses working, the loop could select the tile under the cover without a
        // click, and the second sweep would never be needed.
        scenario.faults.checkboxAXPressUnsupported = c.coverThird;
        openDrawer(true);
        if (c.coverThird) {
            // The cover is as large as one tile and lies over tile 3 only, so its neighbours can
            // still be clicked in the first sweep.
            sim::SimElement* cover = desk->cover(QRectF(1280, 218, 118, 118));
            desk->on(sim::Hook::resultShown, [this, cover](const sim::HookEvent& e) {
                // Only the first result lifts the cover; the hook runs again for each later batch,
                // when there is nothing left to lift.
                if (e.number == 1)
                    desk->uncover(cover);
            });
        }
        // Photos and order record of the case before would otherwise be read as this one's.
        QDir(attachments()).removeRecursively();

        const auto result = download(drawer(true));

        // An expired tile is never saved, so the first case expects 129 of 130; the covered tile
        // of the second is only late, so all 50 arrive.
        EXPECT_EQ(result.saved, c.items - (c.expired >= 0 ? 1 : 0));
        const auto placed = itemsIn(attachments());
        const auto order = PhotoDownloadOrder::read(attachments());
        ASSERT_TRUE(order);
        std::vector<std::vector<int>> runs;
        for (const QStringList& run : order->newestFirstRuns) {
            // The runs are compared as lists of lists, so the place where one run ends and the
            // next begins counts as much as the tiles in them.
            runs.emplace_back();
            for (const QString& name : run)
                runs.back().push_back(placed.at(name));
        }
        EXPECT_EQ(runs, c.runs);
        QDir(services.downloads).removeRecursively();
        // The folder itself was removed with its content, and the next case needs it to save into.
        QDir().mkpath(services.downloads);
    }
}

TEST_F(KakaoDrawerDownloadTest, TheLoopClearsTheSelectionBetweenBatches) {
    // This messenger keeps a downloaded batch selected: the loop must clear it before the next one.
    for (int i = 0; i < 45; ++i)
        room.media.push_back(fixtures::photo());
    scenario.faults.selectionKeptAfterDownload = true;
    openDrawer(true);
    std::vector<std::vector<int>> batches;
    desk->on(sim::Hook::downloadStarted,
             [&](const sim::HookEvent&) { batches.push_back(desk->messenger().drawerSelection()); });
    const auto result = download(drawer(true));
    EXPECT_EQ(result.saved, 45);
    ASSERT_EQ(batches.size(), 2u);
    // Had the first 40 stayed selected, the second batch would hold 45 tiles and begin with tile
    // 0.
    EXPECT_EQ(batches[1].size(), 5u);
    EXPECT_EQ(batches[1].front(), 40);

    // A clear button that does nothing stops the run before a batch is downloaded twice.
    QDir(services.downloads).removeRecursively();
    QDir().mkpath(services.downloads);
    // The selection is still kept after a download, as set above; only both faults together leave
    // the loop with a batch it cannot get rid of.
    scenario.faults.clearIneffective = true;
    openDrawer(true);
    int presses = 0;
    desk->on(sim::Hook::downloadStarted, [&](const sim::HookEvent&) { ++presses; });
    EXPECT_EQ(expectKakaoError(drawer(true), KakaoError::Kind::drawerDownloadUnavailable), 1);
    // One press for the first batch and none after it: the loop has to notice that the selection
    // is still there before it presses download again.
    EXPECT_EQ(presses, 1);
}

TEST_F(KakaoDrawerDownloadTest, WithoutParentTheFilesStayInDownloads) {
    for (int i = 0; i < 3; ++i)
        room.media.push_back(fixtures::photo());
    openDrawer(true);
    // The second argument asks for a drawer without a parent folder, so nothing is organized and
    // no folder is reported.
    const auto result = download(drawer(true, false));
    EXPECT_EQ(result, (KakaoDrawer::DownloadResult{3, 0, 0, 0, std::nullopt}));
    EXPECT_EQ(indices(itemsIn(services.downloads)), (std::set<int>{0, 1, 2}));
    EXPECT_FALSE(QDir(exportFolder() + QStringLiteral("/Quillary")).exists());
}

TEST_F(KakaoDrawerDownloadTest, EveryItemExpiredSucceedsWithNothingSaved) {
    for (int i = 0; i < 3; ++i) {
        sim::MediaItem m = fixtures::photo();
        m.expired = true;
        room.media.push_back(m);
    }
    // The expiry mark on the tile itself, or one level further down in an overlay.
    for (const bool overlay : {false, true}) {
        SCOPED_TRACE(overlay);
        scenario.faults.expiredInOverlay = overlay;
        openDrawer(true);
        QDir().mkpath(attachments());
        PhotoDownloadOrder{{{QStringLiteral("old.jpeg")}}}.write(attachments());
        const auto result = download(drawer(true));
        // All three count as skipped and none as failed. No folder is reported although a parent
        // was given, because no file was moved into one.
        EXPECT_EQ(result, (KakaoDrawer::DownloadResult{0, 0, 3, 0, std::nullopt}));
        // Nothing moved: the earlier record stays.
        EXPECT_TRUE(PhotoDownloadOrder::read(attachments()));
    }
}

TEST_F(KakaoDrawerDownloadTest, FilesTabSelectsAllAndMovesTheShownNames) {
    const QStringList names{QStringLiteral("회의록.pdf"), QStringLiteral("예산.xlsx"),
                            QStringLiteral("memo.txt")};
    // The position in the list is also the item's index, which the contents are compared by below.
    for (const QString& n : names)
        room.files.push_back(fixtures::file(n));
    openDrawer(false);
    int presses = 0;
    desk->on(sim::Hook::downloadStarted, [&](const sim::HookEvent&) { ++presses; });

    const auto result = download(drawer(false));

    EXPECT_EQ(result, (KakaoDrawer::DownloadResult{3, 0, 0, 3, attachments()}));
    // Three files fit into one batch, so a second press would mean that the loop went over them
    // again.
    EXPECT_EQ(presses, 1);
    const auto placed = filesIn(attachments());
    ASSERT_EQ(placed.size(), 3u);
    // Name and content are checked as a pair: three right names with their contents swapped would
    // fail.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(placed.at(names[i]), itemBytes(false, i)) << names[i].toStdString();
    // The names alone would also come out right if the files had been selected one by one; the log
    // shows that the button was used.
    EXPECT_TRUE(desk->logTexts().contains(QStringLiteral("AXPress AXButton '전체 선택' in '채팅방 서랍'")));
}

TEST_F(KakaoDrawerDownloadTest, TheUsersSelectionIsAdoptedOrCleared) {
    struct Case {
        const char* name;
        bool media;
        int items;
        std::vector<int> selected;
        std::vector<int> firstBatch; // positions in selection order
    };
    std::vector<int> adopted{3, 7, 9, 12, 15};
    std::vector<int> firstForty = adopted;
    // The five adopted files keep their places at the front, and the free positions follow from
    // the top: 3, 7, 9, 12, 15, then 0, 1, 2, 4 and so on. It ends with 39, when 35 have been
    // added and the batch is full.
    for (int p = 0; int(firstForty.size()) < 40; ++p)
        if (std::find(adopted.begin(), adopted.end(), p) == adopted.end())
            firstForty.push_back(p);
    // 45 selected files are more than one batch can hold, so they cannot be adopted as they are;
    // the selection is cleared and the batch starts at 0.
    std::vector<int> many(45);
    std::iota(many.begin(), many.end(), 0);
    std::vector<int> fresh(40);
    std::iota(fresh.begin(), fresh.end(), 0);
    const std::vector<Case> cases{
        {"files: five adopted, then filled from the top", false, 60, adopted, firstForty},
        {"files: more than a batch is cleared", false, 60, many, fresh},
        {"media: always cleared", true, 20, {4, 2}, fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room.media.clear();
        room.files.clear();
        for (int i = 0; i < c.items; ++i) {
            if (c.media)
                room.media.push_back(fixtures::photo());
            else
                room.files.push_back(fixtures::file(QStringLiteral("파일 %1.txt").arg(i)));
        }
        openDrawer(c.media);
        // The selection is made after the drawer is open and before the download, as a user's
        // would be.
        desk->messenger().userSelect(c.media, c.selected);
        std::vector<int> first;
        desk->on(sim::Hook::downloadStarted, [&](const sim::HookEvent& e) {
            // Later batches are the loop's own choice; only the first can show what became of the
            // user's selection.
            if (e.number == 1)
                first = desk->messenger().drawerSelection();
        });
        const auto result = download(drawer(c.media, false));
        EXPECT_EQ(result.saved, c.items);
        // The expected list is written for a full batch of 40. The media case has just 20 tiles,
        // so it is cut to 0 to 19.
        const std::vector<int> expectedFirst(
            c.firstBatch.begin(), c.firstBatch.begin() + std::min<std::size_t>(c.firstBatch.size(), c.items));
        EXPECT_EQ(first, expectedFirst);
        QDir(services.downloads).removeRecursively();
        QDir().mkpath(services.downloads);
    }
}

TEST_F(KakaoDrawerDownloadTest, AFailureAfterMovedBatchesLeavesNoStaleOrderFile) {
    for (int i = 0; i < 50; ++i)
        room.media.push_back(fixtures::photo());
    // The first batch of 40 is confirmed and moved; the result of the remaining 10 never shows, so
    // the failure comes with files already in place.
    scenario.faults.resultMissingFrom = 2;
    openDrawer(true);
    QDir().mkpath(attachments());
    PhotoDownloadOrder{{{QStringLiteral("old.jpeg")}}}.write(attachments());

    EXPECT_EQ(expectKakaoError(drawer(true), KakaoError::Kind::drawerDownloadUnconfirmed), 1);

    const auto placed = itemsIn(attachments());
    // The error does not undo the first batch: its 40 photos stay where they were moved.
    EXPECT_EQ(placed.size(), 40u);
    // The record now names the first batch's photos only, in the drawer's order.
    const auto order = PhotoDownloadOrder::read(attachments());
    ASSERT_TRUE(order);
    ASSERT_EQ(order->newestFirstRuns.size(), 1);
    EXPECT_EQ(order->newestFirstRuns.front().size(), 40);
    EXPECT_EQ(placed.at(order->newestFirstRuns.front().front()), 0);
    // Three minutes of waiting for the second result, on the virtual clock.
    EXPECT_GE(clock.elapsed(), std::chrono::seconds(180));
}

TEST_F(KakaoDrawerDownloadTest, FailuresTheLoopMustReport) {
    // The fault is part of the scenario and set before the drawer opens; during works on the
    // running desktop and can cover it or set hooks. The number of items matters too: 30 make the
    // grid scroll, and 45 need a second batch, for faults that tell only after the first.
    struct Case {
        const char* name;
        int items;
        std::function<void(sim::Faults&)> fault;
        std::function<void(sim::SimDesktop&)> during;
        KakaoError::Kind kind;
    };
    using K = KakaoError::Kind;
    const auto none = [](sim::SimDesktop&) {};
    const std::vector<Case> cases{
        {"no item count", 3, [](sim::Faults& f) { f.itemCountMissing = true; }, none,
         K::drawerDownloadUnavailable},
        {"no header", 3, [](sim::Faults& f) { f.headerMissing = true; }, none, K::drawerDownloadUnavailable},
        {"no grid", 3, [](sim::Faults& f) { f.gridMissing = true; }, none, K::drawerDownloadUnavailable},
        {"empty drawer", 0, [](sim::Faults&) {}, none, K::drawerEmpty},
        {"grid refuses to scroll", 30, [](sim::Faults& f) { f.gridScrollRejects = true; }, none,
         K::drawerDownloadUnavailable},
        {"one click selects two", 3, [](sim::Faults& f) { f.clickSelectsTwo = true; }, none,
         K::drawerDownloadUnavailable},
        {"no download button", 3, [](sim::Faults& f) { f.downloadButtonMissing = true; }, none,
         K::drawerDownloadUnavailable},
        {"download button disabled", 3, [](sim::Faults& f) { f.downloadButtonDisabled = true; }, none,
         K::drawerDownloadUnavailable},
        {"every tile looks selected", 3, [](sim::Faults& f) { f.checkboxAlwaysShown = true; }, none,
         K::drawerDownloadUnavailable},
        {"frames are not finite", 3, [](sim::Faults& f) { f.nonFiniteFrames = true; }, none,
         K::drawerDownloadUnavailable},
        {"covered grid without checkbox presses", 3,
         [](sim::Faults& f) { f.checkboxAXPressUnsupported = true; },
         [](sim::SimDesktop& d) { d.cover(QRectF(900, 190, 520, 620)); }, K::drawerDownloadUnavailable},
        {"no result window", 3, [](sim::Faults& f) { f.resultMissing = true; }, none,
         K::drawerDownloadUnconfirmed},
        {"result in English", 3, [](sim::Faults& f) { f.resultEnglish = true; }, none,
         K::drawerDownloadUnconfirmed},
        {"result with a thousands separator", 3, [](sim::Faults& f) { f.resultThousands = true; }, none,
         K::drawerDownloadUnconfirmed},
        {"result not focused", 3, [](sim::Faults& f) { f.resultNotFocused = true; }, none,
         K::drawerDownloadUnconfirmed},
        {"result without close button, two batches", 45, [](sim::Faults& f) { f.resultNoCloseButton = true; },
         none, K::drawerDownloadUnavailable},
        {"a new item arrives", 45, [](sim::Faults&) {},
         [](sim::SimDesktop& d) {
             // The photo is added once the first tile is selected, when the loop has begun to rely
             // on the item count. Limiting it to that first selection adds one photo, not one for
             // each tile.
             d.on(sim::Hook::tileSelected, [&d](const sim::HookEvent& e) {
                 if (e.number == 1)
                     d.messenger().addItem(roomId, true);
             });
         },
         K::drawerDownloadUnavailable},
        {"focus stolen after the first result", 45, [](sim::Faults&) {},
         [](sim::SimDesktop& d) {
             // The first batch has been confirmed by then; the loop must notice before the second
             // that the messenger is no longer in front.
             d.on(sim::Hook::resultShown, [&d](const sim::HookEvent& e) {
                 if (e.number == 1)
                     d.stealFocus();
             });
         },
         K::drawerDownloadUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room.media.clear();
        for (int i = 0; i < c.items; ++i)
            room.media.push_back(fixtures::photo());
        // Faults would otherwise pile up from case to case, and a failure could come from an
        // earlier one.
        scenario.faults = sim::Faults{};
        c.fault(scenario.faults);
        openDrawer(true);
        c.during(*desk);
        // Read after during, so that whatever this case did to the desktop is not taken for a move
        // made by the loop.
        const QPointF before(desk->cursor().x, desk->cursor().y);
        expectKakaoError(drawer(true, false), c.kind);
        // An empty drawer is found out before the pointer is parked, so there must be neither a
        // logged move nor a changed position. For the other kinds the pointer is not checked.
        if (c.kind == K::drawerEmpty) {
            // Failures before the run starts leave the pointer alone.
            EXPECT_FALSE(desk->logTexts().join('\n').contains(QStringLiteral("mouse moved")));
            EXPECT_EQ(QPointF(desk->cursor().x, desk->cursor().y), before);
        }
        QDir(services.downloads).removeRecursively();
        QDir().mkpath(services.downloads);
    }
}

TEST_F(KakaoDrawerDownloadTest, ADrawerResizedMidRunNeverReportsSuccess) {
    // Rebuilt, or the same elements laid out in three columns: either way the recorded positions no longer
    // name the same tiles.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        room.media.clear();
        for (int i = 0; i < 50; ++i)
            room.media.push_back(fixtures::photo());
        scenario.faults.resizeInPlace = inPlace;
        openDrawer(true);
        desk->on(sim::Hook::tileSelected, [this](const sim::HookEvent& e) {
            // Five tiles are selected and the batch is not yet full, so the change comes between
            // two selections of the same batch.
            if (e.number == 5)
                desk->messenger().resizeDrawer(400);
        });
        expectKakaoError(drawer(true), KakaoError::Kind::drawerDownloadUnavailable);
        QDir(services.downloads).removeRecursively();
        QDir().mkpath(services.downloads);
        // Between two batches, wider.
        openDrawer(true);
        desk->on(sim::Hook::resultShown, [this](const sim::HookEvent& e) {
            // Here the first batch is complete, and the loop would go on from its recorded
            // positions into the second one.
            if (e.number == 1)
                desk->messenger().resizeDrawer(644);
        });
        expectKakaoError(drawer(true), KakaoError::Kind::drawerDownloadUnavailable);
        QDir(services.downloads).removeRecursively();
        QDir().mkpath(services.downloads);
    }
}

TEST_F(KakaoDrawerDownloadTest, SlowCheckboxesAndAVirtualizedGridStillDownloadEverything) {
    for (int i = 0; i < 70; ++i)
        room.media.push_back(
            fixtures::photo(i < 35 ? QStringLiteral("2024년 5월") : QStringLiteral("2024년 4월")));
    // The grid is virtualized, so the loop cannot count on an element for each of the 70 tiles at
    // all times. The longer hover time makes a checkbox appear late. Neither may cost a tile, and
    // the change of month at 35 falls within the first batch.
    scenario.faults.virtualizedGrid = true;
    scenario.timing.hover = 40ms;
    openDrawer(true);
    const auto result = download(drawer(true));
    EXPECT_EQ(result.saved, 70);
    // 70 files moved and, below, 70 different indices: no tile was lost or taken twice while
    // scrolling.
    EXPECT_EQ(result.organized, 70);
    std::set<int> all;
    for (int i = 0; i < 70; ++i)
        all.insert(i);
    EXPECT_EQ(indices(itemsIn(attachments())), all);
}

TEST_F(KakaoDrawerDownloadTest, ANameTakenInDownloadsKeepsTheBatchOutOfTheRuns) {
    for (int i = 0; i < 2; ++i)
        room.media.push_back(fixtures::photo());
    openDrawer(true);
    // The batch's first name is taken already (whatever second the batch starts in), so the messenger saves
    // it with " (1)": it is still moved, but the batch's order can no longer be told.
    for (int second = 0; second < 5; ++second) {
        // The number is padded to two digits, so the names run from 12-00-00-001 to 12-00-04-001.
        // Just the first photo of the batch meets a taken name; the second is saved under its
        // usual one, and still the whole batch stays out of the runs.
        QFile f(QStringLiteral("%1/KakaoTalk_Photo_2024-05-01-12-00-%2-001.jpeg")
                    .arg(services.downloads)
                    .arg(second, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(attachments());
    PhotoDownloadOrder{{{QStringLiteral("old.jpeg")}}}.write(attachments());
    const auto result = download(drawer(true));
    EXPECT_EQ(result.saved, 2);
    // The renamed photo counts as organized like the other: losing the order does not keep files
    // from being moved.
    EXPECT_EQ(result.organized, 2);
    // No order could be told: no run, and the earlier record is gone with nothing in its place.
    EXPECT_FALSE(QFileInfo::exists(attachments() + QLatin1Char('/') + PhotoDownloadOrder::fileName));
}

TEST_F(KakaoDrawerDownloadTest, ThePointerStaysWhenTheMessengerIsNoLongerActive) {
    for (int i = 0; i < 2; ++i)
        room.media.push_back(fixtures::photo());
    openDrawer(true);
    desk->warpCursor({700, 500});
    // The result window closes after the batch is saved, so the download still succeeds, but
    // another application is in front when the pointer would be put back.
    desk->on(sim::Hook::resultClosed, [this](const sim::HookEvent&) { desk->stealFocus(); });
    const auto result = download(drawer(true));
    EXPECT_EQ(result.saved, 2);
    // This is the parking place on the header. Moving the pointer back now would disturb whoever
    // is using the other application.
    EXPECT_EQ(desk->cursor().x, 1016);
    EXPECT_EQ(desk->cursor().y, 83);
}

TEST_F(KakaoDrawerDownloadTest, AThousandPhotosDownloadOnTheVirtualClock) {
    for (int i = 0; i < 1000; ++i)
        room.media.push_back(fixtures::photo(QStringLiteral("2024년 %1월").arg(12 - i / 100)));
    openDrawer(true);
    QElapsedTimer wall;
    wall.start();
    const auto result = download(drawer(true));
    const qint64 ms = wall.elapsed();
    // The real time is recorded and printed but not checked, since it depends on the machine; the
    // virtual time is what the messenger's waits add up to.
    RecordProperty("wallMilliseconds", int(ms));
    std::printf(
        "1000-photo drawer download: %lld ms wall, %lld s virtual\n", static_cast<long long>(ms),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(clock.elapsed()).count()));
    EXPECT_EQ(result.saved, 1000);
    EXPECT_EQ(result.organized, 1000);
    const auto order = PhotoDownloadOrder::read(attachments());
    ASSERT_TRUE(order);
    ASSERT_EQ(order->newestFirstRuns.size(), 1);
    // At 40 a batch these are 25 batches. One run of 1000 means that none of them broke the order,
    // not even where a batch spans two months.
    EXPECT_EQ(order->newestFirstRuns.front().size(), 1000);
}

// The Downloads folder on another file system than the export folder (tmpfs against the disk): every file is
// copied, on a worker, while the main thread goes on handling events; the result window waits meanwhile.
TEST_F(KakaoDrawerDownloadTest, AcrossFileSystemsTheBatchIsCopiedOnAWorkerWhileTheMainThreadGoesOn) {
    // As root (as CI runs) a file system of the test's own; otherwise the shared-memory one most systems
    // have.
    QTemporaryDir place;
    // Mounting needs root. The three folders are declared from the outside in, and C++ destroys
    // them in reverse: the directory on the mount goes first, then the mount, then the place it
    // was mounted on.
    std::optional<fixtures::Tmpfs> own;
    if (::geteuid() == 0)
        own.emplace(place.filePath(QStringLiteral("disk")), "size=64m");
    // If the mount did not succeed, the shared-memory folder is tried as well. The X's are
    // replaced, so runs at the same time do not meet.
    QTemporaryDir other((own && own->mounted() ? own->path() : QStringLiteral("/dev/shm")) +
                        QStringLiteral("/quillary-XXXXXX"));
    struct stat downloadsDisk {};
    struct stat exportDisk {};
    // The device numbers tell whether the two folders share a file system. If they do, a move is a
    // plain rename and nothing would be copied, so the test is skipped instead of passing without
    // having tested anything.
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &downloadsDisk) != 0 ||
        ::stat(QFile::encodeName(exportFolder()).constData(), &exportDisk) != 0 ||
        downloadsDisk.st_dev == exportDisk.st_dev)
        GTEST_SKIP() << "no second file system: not root, and /dev/shm is missing or on the export folder's";
    services.downloads = other.filePath(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(services.downloads));
    // Videos of a few hundred kilobytes, so that each copy takes several reads.
    scenario.itemContent = [](const sim::Room&, bool, int index) {
        // Each item is one byte longer than the one before, apart from its own number, so the
        // length alone identifies it and shows a copy that was cut short. itemsIn is of no use
        // here: filler follows the index, and the rest no longer reads as a number.
        return itemBytes(true, index) + QByteArray(300 * 1024 + index, char('a' + index % 26));
    };
    for (int i = 0; i < 45; ++i) {
        sim::MediaItem m = fixtures::photo();
        // Every third item, from 0 on, is a video: 15 of the 45.
        m.kind = i % 3 ? sim::MediaKind::photo : sim::MediaKind::video;
        room.media.push_back(m);
    }
    openDrawer(true);
    KakaoDrawer d = drawer(true);

    const Qt::HANDLE mainThread = QThread::currentThreadId();
    int placings = 0;
    int onMainThread = 0;
    int unanswered = 0;
    // The hook runs just before a batch is moved, on the thread that will do it, which is how the
    // test learns where the copying takes place.
    d.beforeMoves = [&] {
        ++placings;
        if (QThread::currentThreadId() == mainThread) {
            ++onMainThread;
            // On the main thread the wait below could never be answered, as it would block the
            // very thread it waits for; this is counted as wrong and left at once.
            return;
        }
        // The main thread answers while the files wait to be copied.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        // A queued call runs only when the main thread gets back to its event loop, so an answer
        // proves that it was handling events and not waiting for the copy.
        QMetaObject::invokeMethod(
            qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
        // The limit turns a blocked main thread into a counted failure instead of a test that
        // never ends.
        QDeadlineTimer deadline(10000);
        while (!*answered && !deadline.hasExpired())
            QThread::msleep(1);
        if (!*answered)
            ++unanswered;
    };

    const KakaoDrawer::DownloadResult result = download(d);
    // One placing for the batch of 40 and one for the remaining 5; the two zeros below then hold
    // for both.
    EXPECT_EQ(placings, 2);
    EXPECT_EQ(onMainThread, 0);
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(result.saved, 45);
    EXPECT_EQ(result.organized, 45);
    EXPECT_TRUE(filesIn(services.downloads).empty());
    // Every item arrived whole, each once.
    std::set<int> sizes;
    for (const auto& [name, bytes] : filesIn(attachments()))
        if (!name.startsWith(QLatin1Char('.')))
            sizes.insert(int(bytes.size()));
    std::set<int> expected;
    // For item 0 this is 307200 bytes and its own content, for item 44 it is 307244 and its own.
    // The 45 lengths all differ, so equal sets mean that each item is there in full.
    for (int i = 0; i < 45; ++i)
        expected.insert(int(itemBytes(true, i).size()) + 300 * 1024 + i);
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(PhotoDownloadOrder::read(attachments()).has_value());
}
