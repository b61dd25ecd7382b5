/*
 * Runs the whole application in a test scene and checks its main window from first-run setup to
 * room board, menus, scaling and colours. Most tests seed preferences, call start, act through
 * widgets or the board model, and then compare the two, since the widgets are expected to follow
 * the model. Seeding has to come before start for the window to open with those rooms. Where a
 * widget reacts later, settle runs between the action and the check. A few tests only feed values
 * to static text functions and need no window.
 */
#include "AppScene.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/rooms/RoomListModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductMenu.h"
#include "kit/controls/QuillAccessibilityGuide.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "rooms/MainPane.h"
#include "rooms/PaneTitle.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomEditorPane.h"
#include "rooms/RoomSidebar.h"
#include "setup/OwnNameSetup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

class QuillaryAppTest : public ::testing::Test {
protected:
    // The scene member is already constructed when this runs, but a test has not yet called start,
    // so the application-wide setup is in place before the window comes up.
    void SetUp() override { QuillaryApp::setUpApplication(); }
    AppScene scene;

    // Asks for the model on each call instead of keeping a reference, because a test may start
    // with the setup and get its board only later.
    RoomBoardModel& board() { return *scene.app->boardModel(); }
};

TEST_F(QuillaryAppTest, ABlankOwnNameShowsTheSetupAndStoringOneSwapsInTheBoard) {
    // A name made only of white space counts as no name, so start without an argument must lead to
    // the setup and not to the board.
    scene.prefs.setValue(QuillaryApp::ownNameKey, QStringLiteral(" \n\t"));
    scene.start();
    QMainWindow* window = scene.app->mainWindow();
    EXPECT_EQ(window->objectName(), QStringLiteral("rooms"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillary"));
    EXPECT_EQ(window->size(), QSize(980, 640));
    EXPECT_EQ(window->minimumSize(), QSize(760, 500));
    ASSERT_TRUE(scene.app->setup());
    EXPECT_FALSE(scene.app->board());
    // There is no board to add a room to yet, so the command exists with its shortcut but is
    // disabled.
    EXPECT_FALSE(scene.app->addRoomAction()->isEnabled());
    EXPECT_EQ(scene.app->addRoomAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));

    scene.app->setup()->nameField()->setText(QStringLiteral("  김민수 "));
    // Storing the name is what brings the board: the text is trimmed, written to the preferences,
    // and the same main window gets a new central widget.
    scene.app->setup()->startButton()->click();
    AppScene::settle();
    EXPECT_EQ(scene.prefs.value(QuillaryApp::ownNameKey).toString(), QStringLiteral("김민수"));
    ASSERT_TRUE(scene.app->board());
    EXPECT_EQ(window->centralWidget(), scene.app->board());
    EXPECT_TRUE(scene.app->addRoomAction()->isEnabled());
    EXPECT_EQ(board().ownName(), QStringLiteral("김민수"));
}

TEST_F(QuillaryAppTest, TheAddCommandOnlySetsTheFlagAndThePaneWaitsForARunningAction) {
    scene.start(QStringLiteral("김민수"));
    RoomBoard* roomBoard = scene.app->board();
    // With an action running, the command may raise the flag but the editor must stay closed;
    // ending the action is then enough to open it, with no second trigger.
    board().action.setRunning(true);
    scene.app->addRoomAction()->trigger();
    AppScene::settle();
    EXPECT_TRUE(scene.app->showingAdd().value());
    EXPECT_FALSE(roomBoard->showsEditor());
    board().action.setRunning(false);
    AppScene::settle();
    EXPECT_TRUE(roomBoard->showsEditor());
    EXPECT_EQ(roomBoard->editorPane()->title()->text(), RoomEditorPane::addTitle);
    EXPECT_TRUE(roomBoard->editorPane()->nameField()->text().isEmpty());
    // The pane that shows late takes the keyboard as one shown at once does: typing goes into its field.
    EXPECT_TRUE(roomBoard->editorPane()->nameField()->hasFocus());
    ASSERT_TRUE(QApplication::focusWidget());
    // Types into whatever widget has the focus, not into the name field directly, so the draft in
    // the model fills only if the keyboard really went there.
    typeText(QApplication::focusWidget(), QStringLiteral("가족"));
    EXPECT_EQ(board().rooms.draft(), QStringLiteral("가족"));
}

TEST_F(QuillaryAppTest, EditorAddsRenamesAndCancels) {
    scene.seedRooms();
    scene.start(QStringLiteral("김민수"));
    RoomBoard* roomBoard = scene.app->board();
    RoomEditorPane* editor = roomBoard->editorPane();
    RoomSidebar* sidebar = roomBoard->sidebar();
    ASSERT_EQ(board().rooms.rooms().size(), 3);

    static_cast<QAbstractButton*>(sidebar->addButton())->click();
    AppScene::settle();
    ASSERT_TRUE(roomBoard->showsEditor());
    EXPECT_TRUE(editor->nameField()->hasFocus());
    EXPECT_FALSE(editor->primaryButton()->isEnabled());
    EXPECT_EQ(editor->primaryButton()->text(), RoomEditorPane::addButtonTitle);
    // The blanks matter: the trimmed name equals a seeded room, while the untrimmed text does not.
    // The button is enabled all the same, because duplicates are found only on submitting.
    typeText(editor->nameField(), QStringLiteral(" 가족 "));
    EXPECT_TRUE(editor->primaryButton()->isEnabled());
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    EXPECT_TRUE(editor->errorLine()->isVisibleTo(editor));
    EXPECT_EQ(editor->errorLine()->text(), RoomsState::duplicateName);
    // Removes the trailing blank, not a letter. Any edit clears the message, even though the
    // trimmed name is still the duplicate.
    QTest::keyClick(editor->nameField(), Qt::Key_Backspace);
    EXPECT_FALSE(editor->errorLine()->isVisibleTo(editor));
    // The field now holds a leading blank, the old name and these letters, which is saved trimmed
    // as one new name.
    typeText(editor->nameField(), QStringLiteral("여행"));
    editor->primaryButton()->click();
    AppScene::settle();
    EXPECT_FALSE(roomBoard->showsEditor());
    // A new room goes to the front of the list and becomes the selection, so the seeded rooms each
    // move down by one.
    EXPECT_EQ(board().rooms.rooms().first().name, QStringLiteral("가족여행"));
    EXPECT_EQ(board().rooms.selection(), board().rooms.rooms().first().id);
    EXPECT_EQ(roomBoard->mainPane()->title()->text(), QStringLiteral("가족여행"));
    // Screen readers get the title as a heading, not as plain text, and under the room's name.
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(roomBoard->mainPane()->title());
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("가족여행"));
    // A room that has not been exported has no subtitle, so the label is hidden instead of left
    // blank.
    EXPECT_FALSE(roomBoard->mainPane()->subtitleLabel()->isVisibleTo(roomBoard->mainPane()));

    // Renaming opens filled; Escape closes without saving.
    board().rooms.beginNameEdit(board().rooms.rooms()[1]);
    AppScene::settle();
    EXPECT_EQ(editor->title()->text(), RoomEditorPane::renameTitle);
    EXPECT_EQ(editor->primaryButton()->text(), RoomEditorPane::saveButtonTitle);
    EXPECT_EQ(editor->nameField()->text(), board().rooms.rooms()[1].name);
    // Changes the draft first, so that Escape has something to throw away; index 1 is the room
    // that stood first before the addition.
    typeText(editor->nameField(), QStringLiteral("!"));
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    AppScene::settle();
    EXPECT_FALSE(roomBoard->showsEditor());
    EXPECT_EQ(board().rooms.rooms()[1].name, QStringLiteral("가족"));
}

// A refused name leaves the keyboard in the field, whether "추가" was clicked or Return pressed: the next
// keys go on from where the typing stopped, and the first of them clears the message.
TEST_F(QuillaryAppTest, ARefusedNameKeepsTheKeyboardInTheNameField) {
    scene.seedRooms();
    scene.start(QStringLiteral("김민수"));
    RoomBoard* roomBoard = scene.app->board();
    RoomEditorPane* editor = roomBoard->editorPane();
    // Keyboard focus is only dependable in a shown, active window, and the rest of the test sends
    // its keys to the application's focus widget.
    roomBoard->window()->show();
    QApplication::setActiveWindow(roomBoard->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(roomBoard->window()));

    // The two ways of submitting differ in focus: a mouse click could move it to the button, while
    // Return is sent from the field itself.
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"clicked", [&] { QTest::mouseClick(editor->primaryButton(), Qt::LeftButton); }},
        {"Return", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
    };
    for (const auto& [road, send] : roads) {
        SCOPED_TRACE(road);
        // Without a room the editor opens for adding, and each round begins with an empty draft.
        board().rooms.beginNameEdit(std::nullopt);
        AppScene::settle();
        ASSERT_TRUE(editor->nameField()->hasFocus());
        typeText(QApplication::focusWidget(), QStringLiteral("가족"));
        send();
        AppScene::settle();
        EXPECT_EQ(editor->errorLine()->text(), RoomsState::duplicateName);
        EXPECT_TRUE(editor->errorLine()->isVisibleTo(editor));
        EXPECT_EQ(QApplication::focusWidget(), editor->nameField());
        // A selection would let the next key replace the name. Without one, the following two
        // characters are appended and the draft becomes the refused name plus \" 2\".
        EXPECT_FALSE(editor->nameField()->hasSelectedText());

        typeText(QApplication::focusWidget(), QStringLiteral(" 2"));
        EXPECT_EQ(board().rooms.draft(), QStringLiteral("가족 2"));
        EXPECT_FALSE(editor->errorLine()->isVisibleTo(editor));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        AppScene::settle();
        ASSERT_EQ(board().rooms.rooms().first().name, QStringLiteral("가족 2"));
        // Takes the added room away again, so that in the second round the same name is free and
        // the list is as it was.
        board().rooms.remove(board().rooms.rooms().first().id);
    }
}

TEST_F(QuillaryAppTest, SidebarSelectsRowsIgnoresEmptySpaceAndLocksDuringAnAction) {
    scene.seedRooms();
    scene.start(QStringLiteral("김민수"));
    RoomSidebar* sidebar = scene.app->board()->sidebar();
    QListView* list = sidebar->list();
    // Kept for the whole test: the same spot is clicked while the list is enabled and again while
    // it is locked.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(board().rooms.selection(), board().rooms.rooms()[1].id);
    EXPECT_TRUE(list->model()->index(1, 0).data(RoomListModel::SelectedRole).toBool());
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::ToolTipRole).toString(), board().rooms.rooms()[1].name);

    // Below the last row: the selection stays.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
    EXPECT_EQ(board().rooms.selection(), board().rooms.rooms()[1].id);

    // The editor takes the highlight away, the all-rooms row closes it.
    board().rooms.beginNameEdit(std::nullopt);
    // The highlight depends on the editor as well as on the selection, so the row loses it as soon
    // as the editor opens.
    EXPECT_FALSE(list->model()->index(1, 0).data(RoomListModel::SelectedRole).toBool());
    QAccessibleInterface* allRooms = QAccessible::queryAccessibleInterface(sidebar->allRoomsRow());
    ASSERT_TRUE(allRooms);
    EXPECT_FALSE(allRooms->state().selected);
    // One click does two things: it clears the selection, which stands for all rooms, and it
    // closes the editor.
    static_cast<QAbstractButton*>(sidebar->allRoomsRow())->click();
    EXPECT_FALSE(board().rooms.selection());
    EXPECT_FALSE(board().rooms.showingAdd());
    // Read aloud as selected while all rooms are shown.
    EXPECT_EQ(allRooms->role(), QAccessible::Button);
    EXPECT_EQ(allRooms->text(QAccessible::Name), RoomSidebar::allRoomsTitle);
    EXPECT_TRUE(allRooms->state().selected);

    board().action.setRunning(true);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(sidebar->addButton()->isEnabled());
    EXPECT_FALSE(sidebar->allRoomsRow()->isEnabled());
    // The click lands on a row that would be chosen if the list were enabled; the selection stays
    // at none.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_FALSE(board().rooms.selection());
    board().action.setRunning(false);
    EXPECT_TRUE(list->isEnabled());
}

// The row menu shows removal as destructive, and a long room list scrolls with a thin bar over its rows,
// without arrow buttons.
TEST_F(QuillaryAppTest, TheRoomListsMenuAndScrollBarLookAsTheRestOfTheApplication) {
    // Forty rooms are more than the window can show, which the scroll bar checks further down rely
    // on. They are stored before start so that the list opens with them.
    QList<SavedRoom> many;
    for (int i = 0; i < 40; ++i)
        many.append({QUuid::createUuid(), QStringLiteral("채팅방 %1").arg(i), std::nullopt});
    SavedRoom::store(many, scene.prefs);
    scene.start(QStringLiteral("김민수"));
    RoomSidebar* sidebar = scene.app->board()->sidebar();
    QListView* list = sidebar->list();

    QStringList items;
    bool removeIsDestructive = false;
    // Has to be scheduled before the menu opens: showRowMenu returns only after the menu closes,
    // so this runs inside the menu's own event loop, reads the entries and closes it. If no menu
    // is up, the list of items stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            items << action->text();
            if (action->text() == RoomSidebar::removeTitle)
                removeIsDestructive = ProductMenu::isDestructive(action);
        }
        menu->close();
    });
    sidebar->showRowMenu(list->model()->index(0, 0), list->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(items, QStringList({RoomSidebar::renameTitle, RoomSidebar::removeTitle}));
    EXPECT_TRUE(removeIsDestructive);
    EXPECT_EQ(board().rooms.rooms().size(), 40) << "closing the menu removes nothing";

    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list overflows";
    // The viewport is as wide as the list's contents, so the bar lies over the rows instead of
    // beside them.
    EXPECT_EQ(list->viewport()->width(), list->contentsRect().width())
        << "the bar takes no room from the rows";
    // The option is filled by hand because the scroll bar's own initStyleOption is protected; the
    // style needs range, position and page step to lay out the parts.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    // An empty rectangle for a part means the style gives it no room, so there is no arrow button
    // to draw or click.
    for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
    EXPECT_LE(bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, bar), 14);
}

// The keys of a list choose rooms the way a click does, starting from the room the sidebar shows.
TEST_F(QuillaryAppTest, SidebarKeysChooseRoomsAsAClickDoes) {
    scene.seedRooms();
    scene.start(QStringLiteral("김민수"));
    RoomSidebar* sidebar = scene.app->board()->sidebar();
    QListView* list = sidebar->list();
    // A copy taken once, so that the steps can name rooms by row; none of them adds, removes or
    // reorders a room.
    const QList<SavedRoom> rooms = board().rooms.rooms();
    ASSERT_EQ(rooms.size(), 3);
    // The list gets the keyboard before the first step, while all rooms are still shown and no row
    // is selected.
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());

    // A step prepares the state with before, if it has one, then sends its key and expects the
    // room in row chosen.
    struct Step {
        const char* what;
        Qt::Key key;
        int chosen; // the room then selected, -1 for all rooms
        std::function<void()> before = {};
    };
    // The order matters, as each step starts from the room the last one left. With three rooms,
    // down goes from none to row 0 and then 1, and end goes to 2. Page down from row 0 reaches 2
    // because the short list fits on one page.
    const Step steps[] = {
        {"down from all rooms takes the first", Qt::Key_Down, 0},
        {"down", Qt::Key_Down, 1},
        {"end", Qt::Key_End, 2},
        {"down at the end stays", Qt::Key_Down, 2},
        {"home", Qt::Key_Home, 0},
        {"up at the top stays", Qt::Key_Up, 0},
        {"page down", Qt::Key_PageDown, 2},
        {"a click elsewhere moves where the keys start", Qt::Key_Up, 0,
         [&] {
             // The click moves the selection from row 2 to row 1, so up gives row 0; had the keys
             // kept their old start, up would give row 1.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(list->model()->index(1, 0)).center());
         }},
        {"return chooses the room the list is on, closing the editor", Qt::Key_Return, 0,
         [&] { board().rooms.beginNameEdit(std::nullopt); }},
        {"space too", Qt::Key_Space, 0, [&] { board().rooms.beginNameEdit(rooms[2]); }},
        {"from all rooms again, down takes the first", Qt::Key_Down, 0,
         [&] { static_cast<QAbstractButton*>(sidebar->allRoomsRow())->click(); }},
        {"nothing while a room action runs", Qt::Key_End, 0, [&] { board().action.setRunning(true); }},
        {"and again once it ends", Qt::Key_End, 2,
         [&] {
             // A widget that is disabled while it has the keyboard loses it, so the list takes the
             // focus again once the action has ended.
             board().action.setRunning(false);
             list->setFocus();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Preparation runs before the key, so what it changes is already in force when the list
        // handles it.
        if (step.before)
            step.before();
        QTest::keyClick(list, step.key);
        const std::optional<QUuid> expected =
            step.chosen < 0 ? std::nullopt : std::optional<QUuid>(rooms[step.chosen].id);
        EXPECT_EQ(board().rooms.selection(), expected);
        // Choosing a room by key also closes the editor, as a click does; the step in which an
        // action runs is left out.
        if (!board().action.running()) {
            EXPECT_FALSE(board().rooms.showingAdd());
        }
        // Checks the highlight besides the selection in the model, since the row could be chosen
        // and yet not be shown as such.
        if (step.chosen >= 0) {
            EXPECT_TRUE(list->model()->index(step.chosen, 0).data(RoomListModel::SelectedRole).toBool());
        }
    }
}

TEST_F(QuillaryAppTest, DetailLineShowsMonthDayAndTime) {
    // The locale is passed in explicitly, so the expected texts do not depend on the machine that
    // runs the test.
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    EXPECT_EQ(RoomListModel::detailText(std::nullopt, korean), QStringLiteral("내보낸 기록 없음"));
    // Month and day have two digits and the year is left out: 15:04 on 2 May becomes 3:04 with the
    // afternoon marker in front.
    EXPECT_EQ(RoomListModel::detailText(QDateTime(QDate(2024, 5, 2), QTime(15, 4), Qt::UTC), korean),
              QStringLiteral("05. 02. 오후 3:04"));
    EXPECT_EQ(RoomListModel::detailText(QDateTime(QDate(2024, 12, 31), QTime(9, 30), Qt::UTC), korean),
              QStringLiteral("12. 31. 오전 9:30"));
    // Elsewhere the hour follows the locale's clock: an AM/PM marker only where the locale uses one.
    const QDateTime afternoon(QDate(2024, 5, 2), QTime(15, 4), Qt::UTC);
    EXPECT_EQ(RoomListModel::detailText(afternoon, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("05/02 3:04 PM"));
    // The date keeps month before day even for German, which would itself put the day first; only
    // the clock changes, to 24 hours.
    EXPECT_EQ(RoomListModel::detailText(afternoon, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("05/02 15:04"));
}

TEST_F(QuillaryAppTest, HeadingSubtitleAndActivityTexts) {
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    // Without a room the subtitle counts the registered rooms, with the locale's digit grouping,
    // and zero is written out as well.
    EXPECT_EQ(MainPane::subtitle(std::nullopt, 0, korean), QStringLiteral("등록한 채팅방 0개"));
    EXPECT_EQ(MainPane::subtitle(std::nullopt, 1234, korean), QStringLiteral("등록한 채팅방 1,234개"));
    SavedRoom room{QUuid::createUuid(), QStringLiteral("가족"), std::nullopt};
    // With a room the count is ignored: no export date means no subtitle at all, and with a date
    // the text speaks only of the last export.
    EXPECT_EQ(MainPane::subtitle(room, 3, korean), std::nullopt);
    room.lastExportedAt = QDateTime(QDate(2024, 5, 2), QTime(15, 4), Qt::UTC);
    EXPECT_EQ(MainPane::subtitle(room, 3, korean), QStringLiteral("최근 저장 · 2024년 5월 2일 오후 3:04"));
    EXPECT_EQ(MainPane::subtitle(room, 3, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("최근 저장 · May 2, 2024, 3:04 PM"));

    using A = RoomActivity;
    // In a download the first number is the files done, the second the failures and the third the
    // expired ones. The expired part is left out at zero, while failures are shown even as 0. The
    // download count is not grouped, so 1200 has no comma, unlike the room count above.
    const std::pair<RoomActivity, QString> cases[] = {
        {{A::Working{QStringLiteral("카카오톡에서 채팅방을 찾는 중…")}},
         QStringLiteral("카카오톡에서 채팅방을 찾는 중…")},
        {{A::Downloaded{12, 1, 0, 12, std::nullopt}}, QStringLiteral("다운로드 12개 완료 · 저장 실패 1개")},
        {{A::Downloaded{1200, 0, 2, 3, QStringLiteral("/x")}},
         QStringLiteral("다운로드 1200개 완료 · 저장 실패 0개 · 만료 표시 2개 건너뜀")},
        {{A::Failed{QStringLiteral("오류")}}, QStringLiteral("오류")},
        {{A::Opened{}}, QStringLiteral("카카오톡에서 채팅방을 열었어요.")},
        {{A::OpenedDrawer{}}, QStringLiteral("카카오톡에서 첨부 서랍을 열었어요.")},
        {{A::Exported{}}, QStringLiteral("TXT 저장 완료")},
    };
    for (const auto& [activity, text] : cases)
        EXPECT_EQ(MainPane::activityText(activity), text);
}

TEST_F(QuillaryAppTest, ActivityLineBelongsToItsRoomAndOpensTheRoomFolder) {
    scene.seedRooms();
    scene.start(QStringLiteral("김민수"));
    MainPane* pane = scene.app->board()->mainPane();
    const QUuid first = board().rooms.rooms()[0].id;
    // The room is chosen first, because the line shows only while the room that the activity was
    // recorded for is the selected one.
    board().rooms.choose(first);
    // Three files were downloaded but the fourth number is 2, and that is the one the folder
    // button shows, so the two cannot be mixed up.
    board().action.setActivity(
        RoomActivity{RoomActivity::Downloaded{3, 0, 0, 2, scene.dir.filePath("folder")}}, first);
    ASSERT_TRUE(pane->activityLine());
    auto* open = pane->activityLine()->findChild<ArchiveButton*>(QStringLiteral("open-room-folder"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("채팅방 폴더 열기 · 2개"));
    open->click();
    // The scene records the URL that the button asks to open, so the exact folder can be compared.
    EXPECT_EQ(scene.opened, QList<QUrl>{QUrl::fromLocalFile(scene.dir.filePath("folder"))});

    // Another room hides the line without discarding the activity: going back to the first room
    // brings it up again.
    board().rooms.choose(board().rooms.rooms()[1].id);
    EXPECT_FALSE(pane->activityLine());
    board().rooms.choose(first);
    EXPECT_TRUE(pane->activityLine());
}

TEST_F(QuillaryAppTest, PermissionGuideStandsInWhileThePermissionIsMissing) {
    // Set before start, so the application comes up with the permission already missing.
    scene.trusted = false;
    scene.start(QStringLiteral("김민수"));
    RoomBoard* roomBoard = scene.app->board();
    // The picker is made available so that the missing permission is the one reason left for the
    // pick button to be hidden.
    roomBoard->editorPane()->setPickerAvailable(true);
    EXPECT_TRUE(roomBoard->mainPane()->permissionGuide()->isVisibleTo(roomBoard->mainPane()));
    board().rooms.beginNameEdit(std::nullopt);
    AppScene::settle();
    EXPECT_FALSE(roomBoard->editorPane()->pickButton()->isVisibleTo(roomBoard->editorPane()));
    // The card under the field gets the height its wrapped text needs at its width, and the editor stands
    // on the column's canvas.
    auto* card = roomBoard->editorPane()->findChild<QuillAccessibilityGuide*>();
    ASSERT_TRUE(card);
    const QImage image = scene.grab();
    // The label text wraps, so the height needed depends on the width; a card lower than that
    // would cut off its last lines. The minimum size hint is a second lower bound, also for a
    // layout without such a dependence.
    if (card->hasHeightForWidth())
        EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    EXPECT_GE(card->height(), card->minimumSizeHint().height());
    // A point 4 pixels inside the bottom right corner of the board, mapped to the window because
    // the image shows the whole window.
    const QPoint corner =
        roomBoard->mapTo(scene.app->mainWindow(), QPoint(roomBoard->width() - 4, roomBoard->height() - 4));
    EXPECT_EQ(image.pixelColor(corner).rgb(), ArchivePalette::of(roomBoard).canvas.rgb());

    // Setting the flag alone changes nothing on screen; the click on check-again makes the
    // application look. The guide of the main pane goes too, although the button pressed belongs
    // to the editor.
    scene.trusted = true;
    auto* again =
        roomBoard->editorPane()->findChild<ArchiveButton*>(QStringLiteral("permission-check-again"));
    ASSERT_TRUE(again);
    again->click();
    EXPECT_TRUE(roomBoard->editorPane()->pickButton()->isVisibleTo(roomBoard->editorPane()));
    EXPECT_FALSE(roomBoard->mainPane()->permissionGuide()->isVisibleTo(roomBoard->mainPane()));

    // The pick button asks for the picker sheet (a pane of its own, with no sheet host to answer).
    State<bool> showingAdd(true);
    // A board model of its own, sharing only the preferences and the permission object with the
    // application. As nothing takes up its sheet request, the request is still there to be read
    // after the click.
    RoomBoardModel alone(
        showingAdd.binding(), QString(), [] {}, [](bool) {}, scene.prefs, scene.downloads(),
        scene.app->accessibility());
    RoomEditorPane pane(alone.rooms, alone.window, alone.accessibility());
    pane.setPickerAvailable(true);
    pane.pickButton()->click();
    ASSERT_TRUE(alone.window.sheet());
    EXPECT_EQ(alone.window.sheet()->kind(), RoomBoardSheet::Kind::picker);
    // A requested sheet already counts as busy, whether or not anything shows it.
    EXPECT_TRUE(alone.window.busy());
}

TEST_F(QuillaryAppTest, OneInterfaceFaceAndOnlyTheMainWindowScales) {
    scene.prefs.setValue(ProductInterfaceSize::preferenceKey, 130);
    scene.start(QStringLiteral("김민수"));
    scene.app->showSettings();
    AppScene::settle();
    QMainWindow* settings = scene.app->settingsWindow().window();
    ASSERT_TRUE(settings);
    // The stored 130 is a percentage and reads back as a factor of 1.3, while the settings window
    // stays at 1.0 however the size is set.
    EXPECT_DOUBLE_EQ(interfaceScaleOf(scene.app->board()), 1.3);
    EXPECT_DOUBLE_EQ(interfaceScaleOf(settings), 1.0);
    // QFontInfo tells the family really used, not the one asked for, so a label that fell back to
    // another font is caught.
    for (QWidget* window : {static_cast<QWidget*>(scene.app->mainWindow()), static_cast<QWidget*>(settings)})
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_EQ(QFontInfo(label->font()).family(), QuillaryApp::interfaceFamily)
                << label->text().toStdString();
    // Changing the size while running rescales the main window only.
    scene.prefs.setValue(ProductInterfaceSize::preferenceKey, 90);
    // Read straight after the change without settling: the new factor is in force as soon as the
    // preference is stored.
    EXPECT_DOUBLE_EQ(interfaceScaleOf(scene.app->board()), 0.9);
    EXPECT_DOUBLE_EQ(interfaceScaleOf(settings), 1.0);
}

TEST_F(QuillaryAppTest, DisplayModeIsApplicationWideAndItsRestoreLeavesTheRest) {
    scene.start(QStringLiteral("김민수"));
    // Both values differ from what the restore brings back or must leave alone, so the checks at
    // the end can tell a reset from an untouched value.
    scene.setLook(ProductAppearance::dark, 120);
    EXPECT_EQ(scene.app->theme().scheme(), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(scene.app->board()), ColorScheme::dark);
    scene.app->showSettings();
    AppScene::settle();
    QMainWindow* settings = scene.app->settingsWindow().window();
    ASSERT_TRUE(settings);
    // The settings window opens after the mode was set and still gets it: unlike the size, the
    // mode holds for all windows.
    EXPECT_EQ(colorSchemeOf(settings), ColorScheme::dark);
    auto* view = settings->findChild<ProductSettingsView*>();
    ASSERT_TRUE(view);
    view->settings().open(ProductSettings::generalId);
    AppScene::settle();
    ASSERT_TRUE(view->restoreButton());
    // Restoring on the general page resets the mode in the preferences and in the running theme;
    // the interface size of 120 and the own name have to survive.
    view->restoreButton()->click();
    AppScene::settle();
    EXPECT_EQ(scene.prefs.value(QuillaryApp::appearanceKey).toString(),
              ProductAppearance(ProductAppearance::system).rawValue());
    EXPECT_EQ(scene.app->theme().appearance().rawValue(),
              ProductAppearance(ProductAppearance::system).rawValue());
    EXPECT_EQ(scene.prefs.value(ProductInterfaceSize::preferenceKey).toInt(), 120);
    EXPECT_EQ(scene.prefs.value(QuillaryApp::ownNameKey).toString(), QStringLiteral("김민수"));
}

// The menu bar and its menus are drawn in the mode in force, also after it changes while they exist.
TEST_F(QuillaryAppTest, TheMenuBarAndItsMenusFollowTheModeAsItChanges) {
    scene.start(QStringLiteral("김민수"));
    QMenuBar* bar = scene.app->mainWindow()->menuBar();
    // The menu is fetched once, before any change, so the same object must be redrawn in every
    // mode.
    QMenu* menu = bar->actions().first()->menu();
    ASSERT_TRUE(menu);
    // Dark comes twice, so the change is tried in both directions and not only on the way from the
    // first mode.
    for (ProductAppearance mode :
         {ProductAppearance::dark, ProductAppearance::light, ProductAppearance::dark}) {
        SCOPED_TRACE(mode.rawValue().toStdString());
        scene.setLook(mode, 100);
        // Unlike a modal call, popup returns at once; settling gives the menu time to appear
        // before it is captured.
        menu->popup(bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).bottomLeft()));
        AppScene::settle();
        const bool dark = mode == ProductAppearance::dark;
        const QImage barImage = bar->grab().toImage();
        const QImage menuImage = menu->grab().toImage();
        // The bar's empty right end and the menu's margin left of its items.
        for (const QColor& drawn : {barImage.pixelColor(barImage.width() - 4, barImage.height() / 2),
                                    menuImage.pixelColor(3, menuImage.height() / 2)}) {
            // Grey values run from 0 to 255. The wide gap between 80 and 200 tells a dark ground
            // from a light one without fixing the exact colour.
            if (dark)
                EXPECT_LT(qGray(drawn.rgb()), 80) << drawn.name().toStdString();
            else
                EXPECT_GT(qGray(drawn.rgb()), 200) << drawn.name().toStdString();
        }
        // Closed before the next mode is set, so each round opens the menu anew and the change
        // reaches it while hidden.
        menu->hide();
    }
}

// The first-run setup and the main window with three rooms, in both schemes and two sizes: each draws its
// background in the palette of its scheme, and the larger size draws larger.
TEST_F(QuillaryAppTest, ScreenshotsInLightAndDarkAtTwoSizes) {
    for (bool named : {false, true}) {
        // Each state needs its own scene, because whether the setup or the board appears is
        // settled by the name given to start.
        AppScene shot;
        if (named)
            shot.seedRooms();
        shot.start(named ? QStringLiteral("김민수") : QString());
        for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
            // Starts again for each mode, so a height is compared only with the one measured at
            // 100 in the same mode.
            int titleHeight = 0;
            for (int percent : {100, 130}) {
                SCOPED_TRACE(::testing::Message() << named << mode.rawValue().toStdString() << percent);
                shot.setLook(mode, percent);
                const QImage image = shot.grab();
                ASSERT_FALSE(image.isNull());
                // The expected colours are built from the mode alone and not read from the window,
                // which would only compare it with itself.
                const ArchivePalette palette(mode == ProductAppearance::dark ? ColorScheme::dark
                                                                             : ColorScheme::light);
                const QWidget* content = shot.app->mainWindow()->centralWidget();
                const QPoint corner = content->mapTo(shot.app->mainWindow(),
                                                     QPoint(content->width() - 4, content->height() - 4));
                EXPECT_EQ(image.pixelColor(corner).rgb(), palette.canvas.rgb());
                // The hint text in the name field has to change with the scheme too; only the
                // setup has that field.
                if (!named)
                    EXPECT_EQ(shot.app->setup()->nameField()->palette().color(QPalette::PlaceholderText),
                              palette.secondary);
                // The board is measured by its title and the setup by its start button, as each
                // stands for text that should grow with the size.
                const QWidget* title = named ? static_cast<QWidget*>(shot.app->board()->mainPane()->title())
                                             : static_cast<QWidget*>(shot.app->setup()->startButton());
                // The sizes must run from small to large: the height kept from 100 is what the one
                // at 130 has to exceed.
                if (percent == 130)
                    EXPECT_GT(title->height(), titleHeight);
                titleHeight = title->height();
            }
        }
    }
}

} // namespace

// Only the neutral C locale, which names no language, is replaced by Korean; a real locale such as
// en_US is kept. The system's locale is passed in as a value, so the test does not have to change
// that of the process.
TEST(QuillaryAppLocaleTest, AProcessWithoutALanguageShowsDatesTheKoreanWay) {
    const struct {
        QLocale system;
        QString shown;
    } cases[] = {
        {QLocale::c(), QStringLiteral("ko_KR")},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("ko_KR")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("en_US")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuillaryApp::interfaceLocale(c.system).name(), c.shown) << c.system.name().toStdString();
}
