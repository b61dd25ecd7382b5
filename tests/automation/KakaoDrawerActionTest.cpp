// openRoom's drawer and download actions end to end: search, open, drawer, batches, and where the files go.
#include "KakaoTestBed.h"

#include "core/PhotoDownloadOrder.h"

#include <QFile>
#include <QFileInfo>

#include <set>

using namespace std::chrono_literals;
using Kind = KakaoError::Kind;
using Tab = KakaoTalk::DrawerTab;

namespace {

// The index is the last part of the content, so a test can rebuild the bytes of an item and tell
// which one a file came from: bytesOf(true, 7) is "media-7", bytesOf(false, 1) is "file-1".
QByteArray bytesOf(bool media, int index) {
    return (media ? QByteArrayLiteral("media-") : QByteArrayLiteral("file-")) + QByteArray::number(index);
}

sim::MediaItem photo() {
    sim::MediaItem m;
    m.month = QStringLiteral("2024년 5월");
    return m;
}

sim::FileItem file(const QString& name) {
    sim::FileItem f;
    f.fileName = name;
    f.sizeText = QStringLiteral("3 KB");
    f.month = QStringLiteral("2024년 5월");
    return f;
}

// Each test starts a scenario, then goes through act or actFailure, which search by name and open
// one of the results, so the whole path of openRoom is exercised and not the drawer alone.
class KakaoDrawerActionTest : public testbed::Bed {
protected:
    // Rooms 1 and 4 share the name "가족"; each has photos, room 4 also files.
    sim::Scenario drawerScenario() {
        sim::Scenario s = testbed::scenario();
        for (sim::Room& r : s.rooms) {
            // 45 photos are more than the 40 that the drawer download tests see in a default
            // batch, so room 4 needs a second batch, while the other rooms are done in one with 3.
            for (int i = 0; i < (r.id == 4 ? 45 : 3); ++i)
                r.media.push_back(photo());
            if (r.id == 4)
                r.files = {file(QStringLiteral("회의록.pdf")), file(QStringLiteral("예산.xlsx"))};
        }
        // The room's id goes in front of the item's bytes, since two rooms with the same name also
        // have items with the same indices: item 0 is "4:media-0" in room 4 and "1:media-0" in
        // room 1.
        s.itemContent = [](const sim::Room& r, bool media, int index) {
            return QByteArray::number(r.id) + ':' + bytesOf(media, index);
        };
        return s;
    }
    // The index is a position in the search results, not a room id: with two rooms named "가족", 0
    // is the first and 1 the second.
    KakaoTalk::RoomResult act(const QString& name, int index, KakaoTalk::RoomAction action) {
        const auto results = run(kakao->searchRooms(name));
        return run(kakao->openRoom(results, index, std::move(action)));
    }
    // Only openRoom is inside failure; the search before it has to succeed and is not what the
    // expected kind describes. The result is empty when openRoom succeeds.
    std::optional<Kind> actFailure(const QString& name, int index, KakaoTalk::RoomAction action) {
        const auto results = run(kakao->searchRooms(name));
        return failure(kakao->openRoom(results, index, std::move(action)));
    }
    // QDir::Files without QDir::Hidden leaves out names that start with a dot, so the photo order
    // file does not add to the counts. A folder that does not exist gives an empty map, and so
    // does an empty one; tests that care about the difference ask for the folder's existence
    // themselves.
    static std::map<QString, QByteArray> filesIn(const QString& folder) {
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                out[name] = f.readAll();
        }
        return out;
    }
};

} // namespace

TEST_F(KakaoDrawerActionTest, TheSecondOfTwoSameNamedRoomsDownloadsIntoItsNumberedFolder) {
    start(drawerScenario());
    const QPointF pointer(300, 900);
    // A position of the test's own, compared again at the end, shows that the pointer was put back
    // and not merely left somewhere.
    desk->warpCursor({pointer.x(), pointer.y()});

    const auto result =
        act(QStringLiteral("가족"), 1, KakaoTalk::RoomAction::download(Tab::media, exportFolder));

    const auto* downloaded = std::get_if<KakaoTalk::RoomResult::Downloaded>(&result.value);
    ASSERT_TRUE(downloaded);
    const QString folder = exportFolder + QStringLiteral("/Quillary/가족 2/첨부");
    // The numbers are saved, failed, skipped and organized, then the folder: all 45 photos were
    // saved and all 45 moved into it.
    EXPECT_EQ(downloaded->result, (KakaoDrawer::DownloadResult{45, 0, 0, 45, folder}));
    // Room 4's bytes, every one of them, and none of room 1's.
    const auto placed = filesIn(folder);
    ASSERT_EQ(placed.size(), 45u);
    // The set merges equal contents. With 45 files and 45 different contents found below, no photo
    // can be missing or be there twice.
    std::set<QByteArray> contents;
    for (const auto& [name, bytes] : placed)
        contents.insert(bytes);
    for (int i = 0; i < 45; ++i)
        EXPECT_TRUE(contents.count("4:" + bytesOf(true, i))) << i;
    const auto order = PhotoDownloadOrder::read(folder);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->newestFirstRuns.size(), 1);
    EXPECT_EQ(order->newestFirstRuns.front().size(), 45);
    // The folder without a number would belong to the first room of that name, so its absence
    // shows that nothing was filed under the wrong room.
    EXPECT_FALSE(QDir(exportFolder + QStringLiteral("/Quillary/가족")).exists());
    // The search was ended, and the pointer put back while the messenger is frontmost.
    EXPECT_TRUE(messenger().searchText().isEmpty());
    EXPECT_EQ(desk->cursor().x, pointer.x());
    EXPECT_EQ(desk->cursor().y, pointer.y());
}

TEST_F(KakaoDrawerActionTest, ARoomNamedWithATrailingBlankDownloads) {
    sim::Scenario s = drawerScenario();
    // Replacing the rooms drops the photos drawerScenario gave them, so the new room gets its own
    // two. The content function still serves it, because it is handed the room on each call and
    // keeps none.
    s.rooms = {testbed::room(7, QStringLiteral("가족 "))};
    s.rooms.front().media = {photo(), photo()};
    start(s);
    const auto result =
        act(QStringLiteral("가족 "), 0, KakaoTalk::RoomAction::download(Tab::media, exportFolder));
    const auto* downloaded = std::get_if<KakaoTalk::RoomResult::Downloaded>(&result.value);
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(downloaded->result.saved, 2);
    EXPECT_EQ(downloaded->result.organized, 2);
    // The folder is taken from the result and not spelled out, so the test does not depend on how
    // the blank in the room's name is turned into a folder name.
    ASSERT_TRUE(downloaded->result.folder);
    EXPECT_EQ(filesIn(*downloaded->result.folder).size(), 2u);
}

// Hangul has no case, so the upper-case form changes just the extension here, as in "회의록.PDF"; the
// decomposed form splits the syllables into their letters. In both, the name on disk differs from
// the one shown, yet the file must be matched and moved.
TEST_F(KakaoDrawerActionTest, FilesMoveByTheirShownNamesWhateverCaseOrComposition) {
    for (const sim::DownloadName form :
         {sim::DownloadName::asShown, sim::DownloadName::upperCase, sim::DownloadName::decomposed}) {
        SCOPED_TRACE(int(form));
        sim::Scenario s = drawerScenario();
        s.faults.downloadName = form;
        start(s);
        // The export folder outlives the round. Without this, two files left by the round before
        // could satisfy the count below.
        QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
        const auto result =
            act(QStringLiteral("가족"), 1, KakaoTalk::RoomAction::download(Tab::files, exportFolder));
        const auto* downloaded = std::get_if<KakaoTalk::RoomResult::Downloaded>(&result.value);
        ASSERT_TRUE(downloaded);
        EXPECT_EQ(downloaded->result.saved, 2);
        EXPECT_EQ(downloaded->result.organized, 2);
        const auto placed = filesIn(exportFolder + QStringLiteral("/Quillary/가족 2/첨부"));
        EXPECT_EQ(placed.size(), 2u);
        EXPECT_TRUE(filesIn(services.downloads).empty());
        // No order file for the files tab.
        EXPECT_FALSE(QFileInfo::exists(exportFolder +
                                       QStringLiteral("/Quillary/가족 2/첨부/.quillary-photo-order.json")));
    }
}

TEST_F(KakaoDrawerActionTest, WithoutParentTheFilesStayInDownloads) {
    start(drawerScenario());
    const auto result =
        act(QStringLiteral("친구들"), 0, KakaoTalk::RoomAction::download(Tab::media, std::nullopt));
    const auto* downloaded = std::get_if<KakaoTalk::RoomResult::Downloaded>(&result.value);
    ASSERT_TRUE(downloaded);
    // With no parent there is nothing to organize: 3 saved, 0 moved and no folder, which is a
    // success and not a failure to move.
    EXPECT_EQ(downloaded->result, (KakaoDrawer::DownloadResult{3, 0, 0, 0, std::nullopt}));
    EXPECT_EQ(filesIn(services.downloads).size(), 3u);
    EXPECT_FALSE(QDir(exportFolder + QStringLiteral("/Quillary")).exists());
}

TEST_F(KakaoDrawerActionTest, TheParentFolderIsCheckedLikeTheExportFolder) {
    start(drawerScenario());
    const QString missing = dir.filePath(QStringLiteral("gone"));
    EXPECT_EQ(actFailure(QStringLiteral("친구들"), 0, KakaoTalk::RoomAction::download(Tab::media, missing)),
              Kind::exportFolderUnavailable);
    // A refused path must not be created on the way.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A relative path would depend on the working folder: refused, even where one of that name exists.
    const QString workingFolder = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back right after the call, before
    // the result is compared, so that later tests do not run in the wrong place.
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(exportFolder).path()));
    const auto relative =
        actFailure(QStringLiteral("친구들"), 0,
                   KakaoTalk::RoomAction::download(Tab::media, QFileInfo(exportFolder).fileName()));
    QDir::setCurrent(workingFolder);
    EXPECT_EQ(relative, Kind::exportFolderUnavailable);
    const QString tabbed = dir.filePath(QStringLiteral("a\tb"));
    // The folder has to exist, so that the refusal can only come from the tab in its name and not
    // from a missing folder.
    QDir().mkpath(tabbed);
    EXPECT_EQ(actFailure(QStringLiteral("친구들"), 0, KakaoTalk::RoomAction::download(Tab::media, tabbed)),
              Kind::exportFolderUnavailable);
    // All three refusals must come before the download: had one come after it, photos would be
    // lying here.
    EXPECT_TRUE(filesIn(services.downloads).empty());

    // A linked export folder is used where it really lies.
    const QString link = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(exportFolder, link));
    const auto result = act(QStringLiteral("친구들"), 0, KakaoTalk::RoomAction::download(Tab::media, link));
    const auto* downloaded = std::get_if<KakaoTalk::RoomResult::Downloaded>(&result.value);
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(downloaded->result.organized, 3);
    EXPECT_EQ(filesIn(exportFolder + QStringLiteral("/Quillary/친구들/첨부")).size(), 3u);
}

TEST_F(KakaoDrawerActionTest, TheDrawerActionOpensTheDrawerOnItsTab) {
    start(drawerScenario());
    const auto result = act(QStringLiteral("가족"), 1, KakaoTalk::RoomAction::drawer(Tab::files));
    EXPECT_TRUE(std::holds_alternative<KakaoTalk::RoomResult::DrawerShown>(result.value));
    ASSERT_TRUE(messenger().drawerWindow());
    EXPECT_EQ(desk->focusedWindow(*desk->messengerPid()), messenger().drawerWindow());
    // The entries are joined to search for part of one; contains on the list itself would match
    // whole entries only.
    EXPECT_TRUE(desk->logTexts().join('\n').contains(QStringLiteral("AXPress AXMenuItem '파일'")));
    EXPECT_TRUE(filesIn(services.downloads).empty());
}

TEST_F(KakaoDrawerActionTest, OpeningTheDrawerFailsWithItsOwnErrors) {
    struct Case {
        const char* name;
        std::function<void(sim::Faults&)> fault;
        std::optional<Kind> kind; // none: succeeds
        // Cases that need nothing done after the start leave this out and get the function that
        // does nothing.
        std::function<void(sim::SimDesktop&)> during = [](sim::SimDesktop&) {};
    };
    const std::vector<Case> cases{
        {"no drawer item", [](sim::Faults& f) { f.drawerItemMissing = true; }, Kind::drawerUnavailable},
        {"no tab item", [](sim::Faults& f) { f.tabItemMissing = true; }, Kind::drawerUnavailable},
        {"tab never selected", [](sim::Faults& f) { f.drawerTabNotSelected = true; },
         Kind::drawerUnavailable},
        {"no menu button", [](sim::Faults& f) { f.menuButtonMissing = true; }, Kind::openFailed},
        {"messenger loses the front for good", [](sim::Faults&) {}, Kind::interactionFailed,
         [](sim::SimDesktop& d) {
             // The focus is taken only once the room window is open, so that the search and the
             // opening have succeeded. Activation is refused first; otherwise the messenger could
             // simply be brought to the front again.
             d.on(sim::Hook::roomWindowOpened, [&d](const sim::HookEvent&) {
                 d.faults().activationRefused = true;
                 d.stealFocus();
             });
         }},
        {"menu opens only on a click", [](sim::Faults& f) { f.menuButtonAXPressUnsupported = true; },
         std::nullopt},
        {"drawer menu always open", [](sim::Faults& f) { f.drawerSubmenuAlwaysPresent = true; },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = drawerScenario();
        c.fault(s.faults);
        start(s);
        c.during(*desk);
        const auto results = run(kakao->searchRooms(QStringLiteral("친구들")));
        // failure gives no value on success, which equals the empty kind of the last two cases:
        // there openRoom must find another way and not fail.
        EXPECT_EQ(failure(kakao->openRoom(results, 0, KakaoTalk::RoomAction::drawer(Tab::media))), c.kind);
    }
}

TEST_F(KakaoDrawerActionTest, DownloadFailuresPassThroughOpenRoom) {
    struct Case {
        const char* name;
        // This takes the whole scenario and not just its faults, since an empty drawer and another
        // language are not faults. It runs before start, which is handed the scenario.
        std::function<void(sim::Scenario&)> change;
        Kind kind;
    };
    const std::vector<Case> cases{
        {"empty drawer", [](sim::Scenario& s) { s.rooms[1].media.clear(); }, Kind::drawerEmpty},
        {"no download button", [](sim::Scenario& s) { s.faults.downloadButtonMissing = true; },
         Kind::drawerDownloadUnavailable},
        {"no result window", [](sim::Scenario& s) { s.faults.resultMissing = true; },
         Kind::drawerDownloadUnconfirmed},
        {"messenger in English", [](sim::Scenario& s) { s.language = sim::Language::en; },
         Kind::drawerDownloadUnconfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario s = drawerScenario();
        c.change(s);
        start(s);
        EXPECT_EQ(actFailure(QStringLiteral("친구들"), 0,
                             KakaoTalk::RoomAction::download(Tab::media, exportFolder)),
                  c.kind);
        // A failed download must still end the search, or the next one would begin with the old
        // text in the field.
        EXPECT_TRUE(messenger().searchText().isEmpty());
    }
}
