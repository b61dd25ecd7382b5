// Every pop-up list of the application, at every interface size, shows all its entries whole and at that size
// beside its control, and a click on an entry chooses it: the PDF sheet's own-name pop-up and the pop-ups of
// the file chooser.
#include "AppScene.h"

#include "archive/TranscriptChooser.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "pdf/ChatPDFSheet.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

ChatTranscript family() {
    ChatTranscript t;
    t.title = QStringLiteral("가족");
    t.participants = {QStringLiteral("김민수"), QStringLiteral("엄마"), QStringLiteral("아빠")};
    t.entries.push_back(ChatTranscript::Message{
        QStringLiteral("엄마"), QStringLiteral("오후 3:04"), QStringLiteral("밥 먹었니"), {}});
    t.messageCount = 1;
    return t;
}

// Opens `combo`'s list and reads it as a person sees it, then clicks the entry in `row`. Gives the height of
// the list's rows; every fault is reported under `name`.
int openAndChoose(QComboBox* combo, int row, const char* name) {
    SCOPED_TRACE(name);
    if (!combo) {
        ADD_FAILURE() << "no pop-up";
        return -1;
    }
    QSignalSpy chosen(combo, &QComboBox::activated);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    if (!QTest::qWaitFor([&] { return list->window()->isVisible(); })) {
        ADD_FAILURE() << "the list does not open";
        return -1;
    }
    const int count = list->model()->rowCount(list->rootIndex());
    EXPECT_GT(count, row);
    const int height = list->visualRect(list->model()->index(0, 0, list->rootIndex())).height();
    // One row after the other from the top, each as high as the first and none cut off.
    int top = 0;
    for (int i = 0; i < count; ++i) {
        const QRect shown = list->visualRect(list->model()->index(i, 0, list->rootIndex()));
        EXPECT_EQ(shown.top(), top) << "row " << i;
        EXPECT_EQ(shown.height(), height) << "row " << i;
        EXPECT_LE(shown.bottom(), list->viewport()->height() - 1) << "row " << i << " is cut off";
        top = shown.bottom() + 1;
    }
    // Beside its control: over it, or touching it.
    const QRect popup = list->window()->geometry();
    const QRect control(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    const int gap = S(combo, 4);
    EXPECT_TRUE(popup.adjusted(-gap, -gap, gap, gap).intersects(control))
        << "the list at " << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height()
        << ", its control at " << control.x() << "," << control.y();

    const QRect target = list->visualRect(list->model()->index(row, 0, list->rootIndex()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->window()->isVisible(); })) << "the click closes the list";
    EXPECT_EQ(chosen.size(), 1) << "the click chooses an entry";
    if (!chosen.isEmpty()) {
        EXPECT_EQ(chosen.constFirst().constFirst().toInt(), row);
    }
    return height;
}

TEST(PopUpListsTest, EveryPopUpListsItsEntriesAtTheInterfaceSizeAndTakesAClick) {
    QuillaryApp::setUpApplication();
    struct Size {
        int stored;
        double factor;
    };
    // 140 is no size of the preference and reads as 100.
    const Size sizes[] = {{100, 1.0}, {80, 0.8}, {120, 1.2}, {130, 1.3}, {140, 1.0}};
    std::map<std::string, int> natural;
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.stored);
        AppScene scene;
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, size.stored);
        scene.start(QStringLiteral("김민수"));
        std::map<std::string, int> rows;

        RoomBoardModel& board = *scene.app->boardModel();
        board.window.setSheet(RoomBoardSheet{RoomBoardSheet::Pdf{family(), QStringLiteral("/x.txt")}});
        AppScene::settle();
        auto* sheet = qobject_cast<ChatPDFSheet*>(scene.app->sheets()->shownSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        auto* names = sheet->findChild<QComboBox*>(QStringLiteral("own-name-picker"));
        rows["own name"] = openAndChoose(names, 3, "own name");
        EXPECT_EQ(sheet->selectedOwnName(), QStringLiteral("아빠"));
        rows["own name again"] = openAndChoose(names, 0, "own name again");
        EXPECT_EQ(sheet->selectedOwnName(), std::nullopt);
        board.window.setSheet(std::nullopt);
        AppScene::settle();

        scene.app->board()->findChild<ArchiveFeature*>()->chooser().chooseTranscript();
        auto* chooser =
            scene.app->mainWindow()->findChild<QFileDialog*>(QStringLiteral("transcript-chooser"));
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        rows["file type"] =
            openAndChoose(chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")), 0, "file type");
        // The folders above the one shown: the first is its parent.
        rows["look in"] =
            openAndChoose(chooser->findChild<QComboBox*>(QStringLiteral("lookInCombo")), 1, "look in");
        chooser->reject();
        AppScene::settle();

        if (size.stored == 100)
            natural = rows;
        for (const auto& [name, height] : rows)
            EXPECT_NEAR(height, natural[name] * size.factor, 2) << name << " rows";
    }
}

// A sheet that is open while the size changes: its pop-up's list takes the new size of text and rows.
TEST(PopUpListsTest, AnOpenSheetsPopUpFollowsALiveChangeOfSize) {
    QuillaryApp::setUpApplication();
    struct Change {
        int from;
        int to;
    };
    for (const Change change : {Change{80, 130}, Change{130, 80}}) {
        SCOPED_TRACE(::testing::Message() << change.from << " to " << change.to);
        AppScene scene;
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, change.from);
        scene.start(QStringLiteral("김민수"));
        scene.app->boardModel()->window.setSheet(
            RoomBoardSheet{RoomBoardSheet::Pdf{family(), QStringLiteral("/x.txt")}});
        AppScene::settle();
        QWidget* sheet = scene.app->sheets()->shownSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        auto* names = sheet->findChild<QComboBox*>(QStringLiteral("own-name-picker"));
        const int before = openAndChoose(names, 1, "before");

        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, change.to);
        AppScene::settle();
        EXPECT_EQ(QFontInfo(names->font()).pixelSize(), qRound(13 * change.to / 100.0)) << "the pop-up";
        const int after = openAndChoose(names, 2, "after");
        EXPECT_EQ(QFontInfo(names->view()->font()).pixelSize(), qRound(13 * change.to / 100.0)) << "its list";
        EXPECT_NEAR(after, before * change.to / double(change.from), 2) << "its rows";
        scene.app->boardModel()->window.setSheet(std::nullopt);
        AppScene::settle();
    }
}

} // namespace
