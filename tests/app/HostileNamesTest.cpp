// Names come from other people: any member of a group chat names the room, the messenger names its folders,
// a transcript names its speakers and files are named by whoever saved them. Each surface that shows such a
// name shows it as written, and none of them reads markup into it: a name's <img> never loads its image.

#include "HostileNames.h"
#include "AppScene.h"
#include "MessengerBoard.h"

#include "appmodel/archive/TranscriptOpener.h"
#include "archive/ArchiveFileList.h"
#include "archive/ExportFolderBar.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFWindow.h"
#include "picker/ChatNumberPicker.h"
#include "picker/ChatPicker.h"
#include "rooms/MainPane.h"
#include "rooms/PaneTitle.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomSidebar.h"
#include "settings/QuillSettings.h"
#include "setup/OwnNameSetup.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Runs the whole application once per hostile name and reads back what each surface does with it.
// `start()` plants the name in a simulated messenger, the stored rooms and a transcript file. The
// tests then bring up one surface after another and compare its text, painted pixels, tooltip and
// accessible name with the planted values. After each group of surfaces the shared `watch` tells
// whether the bait image was opened. The bait lasts for the whole test, while the scene is
// replaced for each name, so pointers taken from `model()` or `board()` hold only until the next
// `start()`.
const QString savedAt = QStringLiteral("_2024-01-05_153000");

// What a one-line painting of `text` must hold: its first line.
QString sample(const QString& text) {
    // A name "a\nb" yields "a"; a name without a line break comes back whole.
    return text.section(QLatin1Char('\n'), 0, 0);
}

// Asks the accessibility interface, as a screen reader would. `QWidget::accessibleName()` returns
// only a name set explicitly and would miss one that the interface derives from the text.
QString accessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The application with a hostile name wherever it can stand: a registered room, a room of the messenger and
// one of its folder tabs, and a transcript in Downloads titled and named after it, in which it speaks.
class HostileNamesTest : public ::testing::Test {
protected:
    HostileNamesTest() {
        // The current directory belongs to the whole process, so it is kept here and put back in
        // the destructor for the tests that follow.
        previous = QDir::currentPath();
        bait = baitDir.filePath(hostile::baitName);
        // A constructor cannot use `ASSERT_*`, so the result is stored and every test asserts it
        // first.
        baited = hostile::writeBait(bait);
        // A name's image by relative name is looked for here.
        QDir::setCurrent(baitDir.path());
        watch = std::make_unique<hostile::OpenWatch>(bait);
    }
    ~HostileNamesTest() override {
        // The application goes first, while the bait directory is still the current one. The
        // directory is then left before `baitDir`, destroyed after this body, removes it; some
        // platforms refuse to delete a current directory.
        scene.reset();
        QDir::setCurrent(previous);
    }

    // Builds a fresh application around one name and returns once the archive has listed the
    // transcript. Everything the application reads at its start, the messenger, the stored room
    // and the file, must be in place before `scene->start()`. It also sets `fileName`, `title`,
    // `speaker` and `transcript`, which the tests use as expected values.
    void start(const hostile::Name& name) {
        // Reset before the new scene is made: a plain assignment would construct the second scene
        // while the first was still alive.
        scene.reset();
        scene = std::make_unique<AppScene>();
        const QString& text = name.text;
        sim::Scenario s;
        s.running = true;
        s.folders = {QStringLiteral("전체"), text};
        s.rooms = {messengerboard::room(1, text, 0, {text}),
                   messengerboard::room(2, QStringLiteral("가족"), 1)};
        const os::Services services = demoUser(*scene);
        // The desk comes before the messenger, which is built from it.
        scene->desk = std::make_unique<sim::SimDesktop>(scene->clock, services, std::move(s));
        scene->messenger = KakaoPlatform::of(*scene->desk, scene->clock, services);
        // Exactly one room is stored, under a new id. `roomID()` and the checks of sidebar row 0
        // rely on that.
        SavedRoom::store({{QUuid::createUuid(), text, std::nullopt}}, scene->prefs);

        fileName = hostile::asFileName(text);
        // The title stands in the transcript's first line, so a line break would split the header.
        // A name "a\nb" therefore gets the title "가족", while the file name is still made from the
        // name itself.
        title = text.contains(QLatin1Char('\n')) ? QStringLiteral("가족") : text;
        // A name not marked as a participant is never written as a speaker; "엄마" speaks in its
        // place.
        speaker = name.participant ? text : QStringLiteral("엄마");
        transcript = scene->downloads() + QLatin1Char('/') + fileName + savedAt + QStringLiteral(".txt");
        QDir().mkpath(scene->downloads());
        QFile file(transcript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // `arg()` applies to the literal alone, before the title is put in front, so a "%1" inside
        // a title is left as it is. The second speaker, "나", is the own name the scene is started
        // with.
        file.write((title + QStringLiteral(" 카카오톡 대화\n"
                                           "저장한 날짜 : 2024-01-05 15:30:00\n\n"
                                           "--------------- 2024년 1월 5일 금요일 ---------------\n"
                                           "[%1] [오후 3:04] 밥 먹자\n"
                                           "[나] [오후 3:05] 응\n")
                                .arg(speaker))
                       .toUtf8());
        // Closing flushes the buffered bytes, so the listing begun by the start finds the complete
        // transcript.
        file.close();

        scene->start(QStringLiteral("나"));
        ASSERT_NE(scene->app->board(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().archive.exportListLoading(); }));
        // The listing that ends the wait may change the rooms (their export times): the sidebar lays its
        // rows out again on a later turn of the event loop, and paints none until then.
        AppScene::settle();
        // The answer is dropped, so an open during the start fails nothing here; the checks are
        // made by `expectNothingLoaded`.
        watch->opened();
    }

    RoomBoardModel& model() { return *scene->app->boardModel(); }
    RoomBoard& board() { return *scene->app->board(); }
    QUuid roomID() const { return scene->app->boardModel()->rooms.rooms().first().id; }

    // The tooltip `widget` shows at `at`, as shown.
    static QString toolTip(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
        // A missing tooltip becomes a visible marker, so a comparison fails with a readable
        // message and is not mistaken for an empty tooltip.
        const std::optional<QString> tip = hostile::toolTipAt(widget, at);
        return tip ? hostile::asShown(*tip) : QStringLiteral("(no tooltip)");
    }
    // A label that shows `text` as written.
    static void expectLabel(QLabel* label, const QString& text) {
        ASSERT_NE(label, nullptr);
        // Both checks are needed. `text()` returns the source string even when the label renders
        // it as rich text, and a label left at Qt's default format decides by itself whether a
        // string such as "<img ...>" is markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), text);
    }
    static void expectPaints(QWidget* widget, const QString& text) {
        // Compares what is really drawn, and only the first line of it, since a one-line surface
        // need not show the rest of a name with line breaks.
        const QString painted = hostile::paintedText(widget);
        EXPECT_TRUE(hostile::paints(painted, sample(text))) << painted.toStdString();
    }
    // Call it after the surface has been painted and its tooltip asked for: markup loads its image
    // only when something lays it out. `surface` only labels the failure.
    void expectNothingLoaded(const char* surface) {
        EXPECT_FALSE(watch->opened()) << surface << " loaded the image a name points at";
    }

    // Declared before the watch and the scene, so it is destroyed after both and the bait outlives
    // everything that may look at it.
    QTemporaryDir baitDir;
    QString previous;
    QString bait;
    bool baited = false;
    std::unique_ptr<hostile::OpenWatch> watch;
    std::unique_ptr<AppScene> scene;
    QString fileName, title, speaker, transcript;
};

TEST_F(HostileNamesTest, ARoomsNameShowsAsWrittenInTheMainWindow) {
    // Without a written bait and a working watch, every "nothing loaded" check would pass without
    // proving anything.
    ASSERT_TRUE(baited && watch->valid());
    for (const hostile::Name& name : hostile::names(bait)) {
        SCOPED_TRACE(name.what);
        const QString& text = name.text;
        start(name);

        // The sidebar row.
        QListView* list = board().sidebar()->list();
        const QModelIndex row = list->model()->index(0, 0);
        EXPECT_EQ(row.data().toString(), text);
        expectPaints(list->viewport(), text);
        // The tooltip is asked for at the middle of the row, in the viewport's coordinates,
        // because one list serves different tooltips for different rows. `EXPECT_PRED2` prints
        // both strings when they differ.
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(list->viewport(), list->visualRect(row).center()),
                     text);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->child(0)->text(QAccessible::Name), text);
        expectNothingLoaded("sidebar row");

        // The pane's title.
        model().rooms.setSelection(roomID());
        AppScene::settle();
        // Fetched after the selection has settled, so that it is the title of the pane now shown.
        PaneTitle* heading = board().mainPane()->title();
        expectPaints(heading, text);
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(heading), text);
        EXPECT_EQ(accessibleName(heading), text);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(heading)->text(QAccessible::Description), text);
        expectNothingLoaded("pane title");

        // The activity line and the alert, with a message that carries the name.
        const QString message = QStringLiteral("열 수 없어요: ") + text;
        // Set for the room selected above, whose pane is on screen; the label is looked up only
        // after the event loop has run.
        model().action.setActivity(RoomActivity{RoomActivity::Failed{message}}, roomID());
        AppScene::settle();
        expectLabel(board().mainPane()->findChild<QLabel*>(QStringLiteral("activity-text")), message);
        model().archive.setTranscriptError(message);
        AppScene::settle();
        ProductAlert* alert = scene->app->sheets()->alert();
        ASSERT_NE(alert, nullptr);
        expectLabel(alert->findChild<QLabel*>(QStringLiteral("alert-message")), message);
        expectNothingLoaded("activity line or alert");
        // Clearing the error takes the alert away before the next surface is examined.
        model().archive.setTranscriptError(std::nullopt);
        AppScene::settle();

        // The number sheet asks which room of that name is meant; the sentence after the name keeps its
        // order whatever direction the name takes.
        ChatNumberPicker numbers(text, 2, {}, {});
        numbers.show();
        auto* question = numbers.findChild<QLabel*>(QStringLiteral("number-picker-message"));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->textFormat(), Qt::PlainText);
        EXPECT_TRUE(question->text().contains(QStringLiteral("‘") + text + QStringLiteral("’")));
        expectPaints(question, text);
        // The painted text is compared, because `text()` keeps its logical order even when a
        // direction mark in the name turns the drawn sentence around. The count 2 passed above
        // gives the "2개" expected here.
        EXPECT_TRUE(hostile::inked(hostile::paintedText(question))
                        .endsWith(hostile::inked(QStringLiteral("검색 결과가 2개예요."))))
            << hostile::paintedText(question).toStdString();
        expectNothingLoaded("number sheet");
    }
}

TEST_F(HostileNamesTest, TheMessengersNamesShowAsWrittenInTheRoomPicker) {
    ASSERT_TRUE(baited && watch->valid());
    for (const hostile::Name& name : hostile::names(bait)) {
        SCOPED_TRACE(name.what);
        const QString& text = name.text;
        start(name);
        model().window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
        AppScene::settle();
        auto* picker = qobject_cast<ChatPicker*>(scene->app->sheets()->shownSheet());
        ASSERT_NE(picker, nullptr);
        // The picker's listing runs on the scene's virtual clock, so the wait must drive that
        // clock; the archive's wait in `start()` uses the ordinary event loop.
        ASSERT_TRUE(scene->clock.runUntil([&] { return !picker->loading(); }));
        AppScene::settle();

        // The room's row.
        auto* rows = picker->findChild<QAbstractItemView*>(QStringLiteral("chat-picker-rooms"));
        ASSERT_NE(rows, nullptr);
        QModelIndex row;
        // The messenger has two rooms and their order is not assumed, so the row is found by its
        // text. The index stays invalid if none matches.
        for (int i = 0; i < rows->model()->rowCount(); ++i)
            if (rows->model()->index(i, 0).data().toString() == text)
                row = rows->model()->index(i, 0);
        ASSERT_TRUE(row.isValid());
        expectPaints(rows->viewport(), text);
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(rows->viewport(), rows->visualRect(row).center()),
                     text);
        expectNothingLoaded("picker row");

        // The folder tab the messenger names so: drawn as written, with no mnemonic taken from it.
        QAbstractButton* tab = nullptr;
        for (auto* button : picker->findChildren<QAbstractButton*>(QStringLiteral("folder-tab")))
            if (button->accessibleName() == text)
                tab = button;
        ASSERT_NE(tab, nullptr);
        expectPaints(tab, text);
        // A raw "R&D" would give the tab the shortcut Alt+D and hide the ampersand; escaped as
        // "R&&D" it has no mnemonic and is drawn with one "&".
        EXPECT_TRUE(QKeySequence::mnemonic(tab->text()).isEmpty());
        expectNothingLoaded("folder tab");
        model().window.setSheet(std::nullopt);
        AppScene::settle();
    }
}

TEST_F(HostileNamesTest, AFileAndItsTranscriptShowAsWritten) {
    ASSERT_TRUE(baited && watch->valid());
    for (const hostile::Name& name : hostile::names(bait)) {
        SCOPED_TRACE(name.what);
        start(name);

        // The archive's row: the transcript's title, the file's whole name in its tooltip.
        auto* list = board().findChild<ArchiveFileList*>(QStringLiteral("archive-list"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 1);
        expectPaints(list->viewport(), title);
        // The row paints the title, but its tooltip is the file name with the time suffix and
        // ".txt", so the two expected strings differ.
        EXPECT_PRED2(hostile::showsAsWritten,
                     toolTip(list->viewport(), list->partRect(0, ArchiveFileList::Part::title).center()),
                     QFileInfo(transcript).fileName());
        expectNothingLoaded("archive row");

        // The PDF sheet: the transcript's title and its speakers.
        board().findChild<ArchiveFeature*>()->opener().preparePDF(transcript, std::nullopt);
        // The sheet is not expected at once: the event loop runs until it is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scene->app->sheets()->shownSheet() != nullptr; }));
        auto* sheet = qobject_cast<ChatPDFSheet*>(scene->app->sheets()->shownSheet());
        ASSERT_NE(sheet, nullptr);
        auto* sheetTitle = sheet->findChild<QLabel*>(QStringLiteral("pdf-sheet-title"));
        ASSERT_NE(sheetTitle, nullptr);
        EXPECT_EQ(sheetTitle->textFormat(), Qt::PlainText);
        expectPaints(sheetTitle, title);
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(sheetTitle), title);
        auto* speakers = sheet->findChild<QComboBox*>(QStringLiteral("own-name-picker"));
        ASSERT_NE(speakers, nullptr);
        // `findText` returns -1 when no entry equals the speaker exactly. The entry is then
        // selected because a closed combo box paints only its current one.
        const int spoken = speakers->findText(speaker, Qt::MatchExactly);
        ASSERT_GE(spoken, 0);
        speakers->setCurrentIndex(spoken);
        expectPaints(speakers, speaker);
        bool bubbled = false;
        // One matching bubble is enough. The space after the speaker keeps a longer name that
        // merely begins the same way from counting.
        for (QWidget* bubble : sheet->findChildren<QWidget*>(QStringLiteral("preview-bubble")))
            bubbled = bubbled || accessibleName(bubble).startsWith(speaker + QLatin1Char(' '));
        EXPECT_TRUE(bubbled);
        // Saved: the room folder, named after the title.
        const QString folder = scene->downloads() + QStringLiteral("/Quillary/") + fileName;
        // Stands in for the real export: it writes nothing and returns a result at once, which is
        // enough to reach the saved phase and show the folder. `folder` is captured by value, so
        // the function does not depend on this scope.
        sheet->setExporter([folder](const ChatTranscript&, const std::optional<QString>&, const QString&,
                                    const QString&, const ChatExport::Options&, const CancelToken&) {
            return ChatExport::Result{folder + QStringLiteral("/x.pdf"), folder, 0, 0, 0, false};
        });
        sheet->save();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); }));
        auto* savedFolder = sheet->findChild<QLabel*>(QStringLiteral("saved-folder"));
        ASSERT_NE(savedFolder, nullptr);
        EXPECT_EQ(savedFolder->textFormat(), Qt::PlainText);
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(savedFolder), folder);
        expectNothingLoaded("PDF sheet");
        model().window.setSheet(std::nullopt);
        AppScene::settle();

        // A PDF window is titled by the file's name.
        ChatPDFWindow* window = scene->app->pdfWindows().open(scene->downloads() + QLatin1Char('/') +
                                                              fileName + QStringLiteral(".pdf"));
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->title(), fileName);
        window->close();
        expectNothingLoaded("PDF window");

        // A folder of that name as the export folder: the bar and the settings page.
        const QString exportFolder = scene->dir.filePath(fileName);
        ASSERT_TRUE(QDir().mkpath(exportFolder));
        // The running application must follow the stored value by itself; the bar is read after
        // the event loop has settled.
        scene->prefs.setValue(ArchiveState::exportFolderKey, exportFolder);
        AppScene::settle();
        QPushButton* folderButton = board().findChild<ExportFolderBar*>()->folderButton();
        expectPaints(folderButton, fileName);
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(folderButton),
                     QStringLiteral("파일 관리자에서 보기 · ") + exportFolder);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(folderButton)->text(QAccessible::Value),
                  exportFolder);
        EXPECT_TRUE(QKeySequence::mnemonic(folderButton->text()).isEmpty());
        // A local object, so it is gone before the next `start()` replaces the scene whose
        // preferences it was given.
        QuillExportSettings settings(scene->prefs, QuillaryApp::ownNameKey, ArchiveState::exportFolderKey,
                                     scene->downloads(), [](const QUrl&) { return true; });
        settings.show();
        EXPECT_EQ(settings.pathLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(accessibleName(settings.pathLabel()), exportFolder);
        EXPECT_PRED2(hostile::showsAsWritten, toolTip(settings.pathLabel()), exportFolder);
        expectNothingLoaded("export folder");
    }
}

TEST_F(HostileNamesTest, ASpeakersNameShowsAsWrittenInTheOwnNameMenu) {
    ASSERT_TRUE(baited && watch->valid());
    for (const hostile::Name& name : hostile::names(bait)) {
        // Such names never speak in the transcript, so the search for recent names could not find
        // them.
        if (!name.participant)
            continue;
        SCOPED_TRACE(name.what);
        start(name);
        OwnNameSetup setup([](const QString&) {}, scene->prefs, scene->downloads());
        setup.show();
        QSignalSpy found(&setup, &OwnNameSetup::recentNamesFound);
        setup.findRecentNames();
        // The spy is connected before the search starts, and its count is read first: `wait()`
        // sees only signals that arrive after it is called and would time out on one already
        // emitted.
        ASSERT_TRUE(found.count() > 0 || found.wait(20000));
        QMenu* menu = setup.pickButton()->menu();
        ASSERT_NE(menu, nullptr);
        // The menu is never popped up, so it is given its natural size here before it is painted.
        menu->adjustSize();
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu);
        bool named = false;
        for (int i = 0; i < items->childCount(); ++i)
            named = named || items->child(i)->text(QAccessible::Name) == name.text;
        EXPECT_TRUE(named);
        expectPaints(menu, name.text);
        for (QAction* action : menu->actions())
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        expectNothingLoaded("own-name menu");
    }
}

} // namespace
