// The number sheet in the main window, on the demo account whose two rooms are both named "가족": the sheet
// asks which one, Escape ends the held search in the messenger, and a pick goes on with the held search.
#include "AppScene.h"

#include "actions/WorkspaceActions.h"
#include "appmodel/actions/RoomActions.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "picker/ChatNumberPicker.h"
#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"
#include "rooms/MainPane.h"
#include "rooms/RoomBoard.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class NumberSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuillaryApp::setUpApplication();
        services = demoUser(scene);
        exportFolder = scene.dir.filePath(QStringLiteral("export"));
        QDir().mkpath(exportFolder);
        desk = std::make_unique<sim::SimDesktop>(clock, services, sim::DemoAccount::generate());
        scene.messenger = KakaoPlatform::of(*desk, clock, services);
        scene.prefs.setValue(ArchiveState::exportFolderKey, exportFolder);
        room = QUuid::createUuid();
        SavedRoom::store({{room, QStringLiteral("가족"), std::nullopt}}, scene.prefs);
        scene.start(QStringLiteral("김민수"));
        board().rooms.choose(room);
        AppScene::settle();
    }
    void TearDown() override { scene.app.reset(); }

    bool until(const std::function<bool()>& done) { return clock.runUntil(done, std::chrono::minutes(5)); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }
    WorkspaceActions* controls() {
        return qobject_cast<WorkspaceActions*>(scene.app->board()->mainPane()->actions());
    }
    ChatNumberPicker* shownSheet() {
        for (ChatNumberPicker* p : scene.app->mainWindow()->findChildren<ChatNumberPicker*>())
            if (p->isVisible())
                return p;
        return nullptr;
    }
    // Presses "TXT 저장" and waits for the number sheet.
    ChatNumberPicker* askForNumber() {
        EXPECT_TRUE(until([&] { return controls() && controls()->isEnabled(); }));
        controls()->exportButton()->click();
        ChatNumberPicker* sheet = nullptr;
        EXPECT_TRUE(until([&] { return (sheet = shownSheet()) != nullptr; }));
        return sheet;
    }

    AppScene scene;
    VirtualClock clock;
    os::Services services;
    std::unique_ptr<sim::SimDesktop> desk;
    QString exportFolder;
    QUuid room;
};

TEST_F(NumberSheetTest, EscapeEndsTheHeldSearchAndAPickSavesThePickedRoom) {
    ChatNumberPicker* sheet = askForNumber();
    ASSERT_TRUE(sheet);
    auto* message = sheet->findChild<QLabel*>(QStringLiteral("number-picker-message"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("‘가족’ 검색 결과가 2개예요."));
    EXPECT_FALSE(sheet->numberButton(2));
    EXPECT_EQ(desk->messenger().searchText(), QStringLiteral("가족"));
    EXPECT_FALSE(board().action.running());
    EXPECT_FALSE(board().action.activity());

    QTest::keyClick(sheet, Qt::Key_Escape);
    AppScene::settle();
    EXPECT_FALSE(board().window.sheet());
    EXPECT_FALSE(board().action.pendingNumberSearch());
    EXPECT_TRUE(desk->messenger().searchText().isEmpty());
    EXPECT_FALSE(board().action.activity());
    EXPECT_FALSE(board().window.busy());
    EXPECT_TRUE(QDir(exportFolder).entryList(QDir::Files).isEmpty());

    sheet = askForNumber();
    ASSERT_TRUE(sheet);
    sheet->numberButton(1)->click();
    EXPECT_FALSE(board().window.sheet());
    ASSERT_TRUE(board().action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Working>(board().action.activity()->value));
    EXPECT_TRUE(board().action.running());
    // The pick keeps the search it goes on with.
    EXPECT_EQ(desk->messenger().searchText(), QStringLiteral("가족"));

    ASSERT_TRUE(until([&] { return !board().action.running(); }));
    ASSERT_TRUE(board().action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Exported>(board().action.activity()->value));
    const QStringList saved = QDir(exportFolder).entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().startsWith(QStringLiteral("가족_")));
    // The second "가족" of the list is the one of the grandmother.
    QFile file(QDir(exportFolder).filePath(saved.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("할머니")));
    EXPECT_FALSE(text.contains(QStringLiteral("김수민")));
}

} // namespace
