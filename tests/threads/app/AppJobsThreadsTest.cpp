// The application's own background jobs, started by their widgets as a user starts them, so that the thread
// check sees what each widget hands to its job and takes back: the room picker's listing, switched to another
// tab while the reader walks the list and closed while one runs; the own-name search, one of whose setups
// goes while it searches; and the PDF sheet's export, one of whose sheets closes while it writes.
#include "MessengerBoard.h"
#include "TranscriptFiles.h"

#include "pdf/ChatPDFSheet.h"
#include "picker/ChatPicker.h"
#include "platform/WorkerPools.h"
#include "setup/OwnNameSetup.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// Waits at most 20 seconds (20000 ms) for the worker pools to finish and returns false when the
// time runs out. Each test below calls it near its end, so that a job left behind by a closed
// owner is over before the test's locals go.
bool poolsIdle() {
    return workerPools::waitForDone(QDeadlineTimer(20000));
}

QStringList namesOf(const std::vector<ChatNameOption>& rooms) {
    QStringList out;
    for (const ChatNameOption& r : rooms)
        out.append(r.name);
    return out;
}

class PickerThreads : public messengerboard::Board {};

TEST_F(PickerThreads, TheListingIsSwitchedAndClosedWhileTheReaderWalksTheList) {
    sim::Scenario s = messengerboard::scenario();
    // Odd numbers get the folder 친구, so 20 of these 40 rooms belong to it. The 21 expected below
    // are those 20 and 친구들, which this loop does not name and which therefore comes from the base
    // scenario.
    for (int i = 0; i < 40; ++i)
        s.rooms.push_back(messengerboard::room(10 + i, QStringLiteral("방 %1").arg(i), 10 + i,
                                               i % 2 ? QStringList{QStringLiteral("친구")} : QStringList{}));
    start({}, s);
    auto picker = std::make_unique<ChatPicker>(
        board->action.connection(), *access, [](const QString&) {}, [] {});
    // Waits only for the first rooms, not for the end of the listing, so the switch of folder can
    // arrive while the reader is still at work.
    clock.runUntil([&] { return !picker->rooms().empty(); });
    picker->pressFolder(ChatFolder::tab(QStringLiteral("친구"), 0));
    clock.runUntil([&] { return !picker->loading(); });
    EXPECT_FALSE(picker->error());
    EXPECT_EQ(picker->rooms().size(), 21u);
    EXPECT_TRUE(namesOf(picker->rooms()).contains(QStringLiteral("친구들")));

    // Closed while its listing runs: the reader ends by itself.
    picker->pressFolder(ChatFolder::tab(QStringLiteral("전체"), 0));
    clock.runUntil([&] { return !picker->rooms().empty(); });
    picker.reset();
    clock.settle();
    EXPECT_TRUE(poolsIdle());
    // Settles once more because a job may have handed something back just before the pools fell
    // idle; that is to run while the board still stands.
    clock.settle();
}

TEST(OwnNameThreads, SearchesRunWhileAnotherSetupGoesDuringItsOwn) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("defaults.ini")));
    const QString folder = dir.filePath(QStringLiteral("exports"));
    prefs.setValue(ArchiveState::exportFolderKey, folder);
    for (int i = 0; i < 20; ++i)
        fixtures::writeTranscript(folder,
                                  fixtures::chatRoom(QStringLiteral("방%1").arg(i),
                                                     {QStringLiteral("엄마"), QStringLiteral("김민수")}),
                                  QDateTime(QDate(2024, 5, 1), QTime(9, i)));
    const QString downloads = dir.filePath(QStringLiteral("Downloads"));
    // Declared after dir and prefs, so the setups are destroyed before the folder and the settings
    // they were given.
    std::vector<std::unique_ptr<OwnNameSetup>> setups;
    for (int i = 0; i < 3; ++i) {
        setups.push_back(std::make_unique<OwnNameSetup>([](const QString&) {}, prefs, downloads));
        setups.back()->findRecentNames();
    }
    // The test runs no event loop between the three starts and this line, so the middle setup goes
    // before a queued result can reach it.
    setups[1].reset();
    for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !setups[i]->findingRecentNames(); }, 20000));
        // Both names belong to all 20 rooms yet are expected once each, and 김민수 comes first
        // although the rooms list 엄마 first.
        EXPECT_EQ(setups[i]->recent(), (QStringList{QStringLiteral("김민수"), QStringLiteral("엄마")}));
    }
    EXPECT_TRUE(poolsIdle());
    QTest::qWait(10);
}

TEST(PdfSheetThreads, ExportsRunFromTheirSheetsAndOneSheetClosesWhileItWrites) {
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    const sim::Room room =
        fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("엄마"), QStringLiteral("나")}, 40);
    const QString source =
        fixtures::writeTranscript(exportFolder, room, QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    const ChatTranscript transcript = ChatTranscript::read(source, std::nullopt);
    std::vector<std::unique_ptr<ChatPDFSheet>> sheets;
    for (int i = 0; i < 3; ++i) {
        sheets.push_back(std::make_unique<ChatPDFSheet>(transcript, source, exportFolder,
                                                        QStringLiteral("나"), [](const QString&) {}));
        // All three sheets export the same source into the same folder at once, so their jobs meet
        // on disk as well as in memory.
        sheets.back()->save();
    }
    sheets[1].reset();
    for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !std::holds_alternative<ChatPDFSheet::Writing>(sheets[i]->phase()); }, 60000));
        // A sheet can leave Writing by failing too, so the end of the wait proves nothing; only
        // the Saved alternative carries the path of a PDF.
        const auto* saved = std::get_if<ChatPDFSheet::Saved>(&sheets[i]->phase());
        ASSERT_TRUE(saved);
        EXPECT_TRUE(QFileInfo(saved->result.pdf).isFile());
    }
    EXPECT_TRUE(poolsIdle());
    QTest::qWait(10);
}

} // namespace
