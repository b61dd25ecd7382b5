/*
 * Starts the application in an AppScene and checks when the action row of the main window can be
 * used, and how a room name picked in a sheet reaches the add pane. The tests change the board
 * model directly and read the result from the widgets, so what they cover is the wiring between
 * the two. Rooms and the permission are set on the scene before it starts, and AppScene::settle
 * lets pending work finish before a result is read.
 */
#include "AppScene.h"

#include "actions/WorkspaceActions.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "picker/ChatPicker.h"
#include "rooms/MainPane.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomEditorPane.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

class WorkspaceActionsTest : public ::testing::Test {
protected:
    void SetUp() override { QuillaryApp::setUpApplication(); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }
    // Null when the main pane holds no row of this type, hence the ASSERT_TRUE before first use.
    // It is looked up on each call because the pane may swap its row when the chosen room changes.
    WorkspaceActions* controls() {
        return qobject_cast<WorkspaceActions*>(scene.app->board()->mainPane()->actions());
    }
    AppScene scene;
};

TEST_F(WorkspaceActionsTest, TheRoomRowNeedsThePermissionAndAFreeWindowButOpeningATranscriptOnlyAFreeWindow) {
    scene.seedRooms();
    scene.trusted = false;
    scene.start(QStringLiteral("김민수"));
    ASSERT_TRUE(controls());
    ASSERT_TRUE(controls()->chooseButton());
    EXPECT_EQ(controls()->chooseButton()->text(), WorkspaceActions::chooseTitle);
    EXPECT_TRUE(controls()->chooseButton()->isEnabled());
    board().archive.setReadingTranscript(true);
    EXPECT_FALSE(controls()->chooseButton()->isEnabled());
    board().archive.setReadingTranscript(false);

    board().rooms.choose(board().rooms.rooms().first().id);
    ASSERT_TRUE(controls()->exportButton());
    // Nothing is running at this point, so the missing permission alone disables the row.
    EXPECT_FALSE(controls()->isEnabled());
    MainPane* pane = scene.app->board()->mainPane();
    // isVisibleTo asks whether the guide would show if the pane did, so the answer does not depend
    // on the window being on screen.
    EXPECT_TRUE(pane->permissionGuide()->isVisibleTo(pane));
    // Granted meanwhile: returning to the application removes the guide and enables the row.
    scene.trusted = true;
    board().applicationBecameActive();
    EXPECT_FALSE(pane->permissionGuide()->isVisibleTo(pane));
    EXPECT_TRUE(controls()->isEnabled());
    // With the permission granted, a running action must disable the row by itself.
    board().action.setRunning(true);
    EXPECT_FALSE(controls()->isEnabled());
    board().action.setRunning(false);
    EXPECT_TRUE(controls()->isEnabled());

    // The empty string stands for the separator, so the comparison also fixes its place between
    // the open and download items.
    const QStringList items{WorkspaceActions::openMediaTitle, WorkspaceActions::openFilesTitle, QString(),
                            WorkspaceActions::downloadMediaTitle, WorkspaceActions::downloadFilesTitle};
    QStringList shown;
    for (QAction* a : controls()->drawerMenu()->actions()) {
        shown.append(a->isSeparator() ? QString() : a->text());
        EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_EQ(shown, items);
}

TEST_F(WorkspaceActionsTest, APickedRoomNameFillsTheAddPaneAndCancellingKeepsIt) {
    scene.start(QStringLiteral("김민수"));
    board().rooms.beginNameEdit(std::nullopt);
    AppScene::settle();
    RoomEditorPane* editor = scene.app->board()->editorPane();
    ASSERT_TRUE(editor->pickButton()->isVisibleTo(editor));
    // A draft that exists before the picker opens gives cancelling something it could lose.
    board().rooms.setDraft(QStringLiteral("처음"));

    editor->pickButton()->click();
    auto* picker = scene.app->mainWindow()->findChild<ChatPicker*>();
    ASSERT_TRUE(picker);
    picker->cancelButton()->click();
    AppScene::settle();
    EXPECT_FALSE(board().window.sheet());
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("처음"));
    EXPECT_TRUE(board().rooms.nameFocused());

    editor->pickButton()->click();
    AppScene::settle();
    ChatPicker* second = nullptr;
    // The cancelled picker may still be a child of the window, so the visible one is taken.
    for (ChatPicker* p : scene.app->mainWindow()->findChildren<ChatPicker*>())
        if (p->isVisible())
            second = p;
    ASSERT_TRUE(second);
    // The scene's messenger has no rooms; a name is put in the list the way a listing would.
    auto* item = new QListWidgetItem(QStringLiteral("가족"), second->list());
    item->setData(Qt::UserRole, QStringLiteral("가족"));
    emit second->list()->itemClicked(item);
    AppScene::settle();
    EXPECT_FALSE(board().window.sheet());
    EXPECT_EQ(board().rooms.draft(), QStringLiteral("가족"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("가족"));
    EXPECT_FALSE(board().rooms.addError());
}

} // namespace
