/*
 * Checks the folder bar of a window: when its buttons respond, what a cancelled choice leaves
 * behind, and what assistive technology reads. Each test sets state on a temporary board, presses
 * the bar's buttons and looks at the result in the buttons, the board or the recording desktop.
 * The window is shown first, and the folder chooser is looked up as its child.
 */
#include "archive/ExportFolderBar.h"

#include "TemporaryBoard.h"
#include "appmodel/Desktop.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Notes each URL instead of handing it to the system, so a test can compare what would have been
// opened.
struct RecordingDesktop : Desktop {
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    void reveal(const QString&) override {}
};

// The bar at the foot of a window, over a board of its own.
class ExportFolderBarTest : public ::testing::Test, protected fixtures::TemporaryBoard {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        bar = new ExportFolderBar(board.archive, board.window, desktop);
        // The layout makes the window the bar's parent, so the window deletes it and the fixture
        // keeps a plain pointer.
        layout->addWidget(bar);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QFileDialog* chooser() { return window.findChild<QFileDialog*>(QStringLiteral("export-folder-chooser")); }

    // Declared before the window, so it is destroyed after it: the bar holds on to no desktop that
    // has already gone.
    RecordingDesktop desktop;
    QWidget window;
    ExportFolderBar* bar = nullptr;
};

TEST_F(ExportFolderBarTest, BusyDisablesBothButtonsAndASheetOrACancelLeavesTheFolderAlone) {
    EXPECT_EQ(bar->folderButton()->text(), QStringLiteral("Downloads"));
    // Each busy state is switched on and off by itself, which shows that either one alone disables
    // both buttons.
    for (const auto& [set, label] : std::initializer_list<std::pair<std::function<void(bool)>, const char*>>{
             {[&](bool on) { board.action.setRunning(on); }, "a room action runs"},
             {[&](bool on) { board.archive.setReadingTranscript(on); }, "a transcript is read"}}) {
        set(true);
        EXPECT_FALSE(bar->folderButton()->isEnabled()) << label;
        EXPECT_FALSE(bar->changeButton()->isEnabled()) << label;
        set(false);
        EXPECT_TRUE(bar->folderButton()->isEnabled()) << label;
        EXPECT_TRUE(bar->changeButton()->isEnabled()) << label;
    }

    // While a sheet is shown the buttons stay enabled, yet choosing a folder does nothing.
    board.window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    bar->changeButton()->click();
    EXPECT_EQ(chooser(), nullptr);
    board.window.setSheet(std::nullopt);

    // Cancelling stores nothing and lists nothing anew.
    QSignalSpy relist(&board.archive, &ArchiveState::exportListRequestChanged);
    bar->changeButton()->click();
    // click() has returned with the chooser still open, so the dialog must not block in an event
    // loop of its own; the test could not reject it otherwise.
    ASSERT_NE(chooser(), nullptr);
    chooser()->reject();
    EXPECT_TRUE(board.archive.storedExportFolder().isEmpty());
    EXPECT_EQ(relist.count(), 0);

    // The root folder is named by its path.
    board.archive.setStoredExportFolder(QStringLiteral("/"));
    // Other folders show their last path part, as Downloads does above; the root has none.
    EXPECT_EQ(bar->folderButton()->text(), QStringLiteral("/"));
    EXPECT_EQ(bar->folderButton()->toolTip(), QStringLiteral("파일 관리자에서 보기 · /"));
    bar->folderButton()->click();
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/"))});
}

// Assistive technology reads what the folder button does as its name and the folder as its value, and can
// press it.
TEST_F(ExportFolderBarTest, TheFolderButtonGivesItsFolderAsItsValue) {
    const QString folder = dir.filePath(QStringLiteral("내 보관함"));
    board.archive.setStoredExportFolder(folder);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar->folderButton());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("기본 저장 폴더를 파일 관리자에서 보기"));
    EXPECT_EQ(iface->text(QAccessible::Value), folder);
    // The path is already given as the value and should not be read out a second time.
    EXPECT_FALSE(iface->text(QAccessible::Description).contains(folder));
    EXPECT_EQ(iface->text(QAccessible::Help), QStringLiteral("파일 관리자에서 보기 · ") + folder);

    // An empty setting means the default Downloads folder. The same interface must give the new
    // value without being queried again.
    board.archive.setStoredExportFolder(QString());
    EXPECT_EQ(iface->text(QAccessible::Value), dir.filePath(QStringLiteral("Downloads")));

    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("Downloads")))});
}

} // namespace
