/*
 * Runs the whole application through AppScene, from transcripts on disk to the widgets a person
 * clicks, and compares the models with what is shown. Files usually go into the downloads folder
 * before start(), which returns once the first listing is done; the board and its models can be
 * reached only after that. Sheets, alerts and choosers take turns over one window, so each step is
 * waited for through model state before the next begins. Whatever the application hands to the
 * desktop is read back from scene.opened.
 */
#include "AppScene.h"

#include "appmodel/archive/TranscriptOpener.h"
#include "archive/ArchiveFileRow.h"
#include "archive/ExportFolderBar.h"
#include "archive/SavedTranscriptsPane.h"
#include "archive/TranscriptChooser.h"
#include "kit/controls/ProductAlert.h"
#include "kit/controls/ProgressSpinner.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFViewer.h"
#include "pdf/ChatPDFWindow.h"
#include "rooms/RoomBoard.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Two people write here, and one of them is the own name that start() stores. The last message
// names memo.txt, which is what the export can link to a file on disk.
const QByteArray familyTranscript = "가족 카카오톡 대화\n"
                                    "저장한 날짜 : 2024-01-05 15:30:00\n"
                                    "\n"
                                    "--------------- 2024년 1월 5일 금요일 ---------------\n"
                                    "[엄마] [오후 3:04] 밥 먹자\n"
                                    "[나] [오후 3:05] 파일: memo.txt\n";

// Creates missing parent folders first, since QFile does not. A failed ASSERT_TRUE leaves only
// this helper, not the test.
void save(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Searches the whole subtree and gives nullptr when nothing of that type and name exists. Some
// tests rely on that nullptr to show that a widget was not created at all, not merely hidden.
template <typename T> T* find(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

// The application with its archive, on Downloads as the export folder.
class ArchivePaneTest : public ::testing::Test {
protected:
    // Rooms are seeded before the application starts, so they are there when the first listing is
    // grouped. Waiting for that listing gives every test settled rows to begin with. As in save(),
    // a failed assertion returns from this function only.
    void start() {
        scene.seedRooms();
        scene.start(QStringLiteral("나"));
        ASSERT_NE(scene.app->board(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().archive.exportListLoading(); }));
    }
    // The accessors below dereference what start() creates, so call them after it.
    RoomBoardModel& state() { return *scene.app->boardModel(); }
    RoomBoard& board() { return *scene.app->board(); }
    SavedTranscriptsPane* pane() {
        return find<SavedTranscriptsPane>(&board(), QStringLiteral("saved-transcripts"));
    }
    QWidget* window() { return scene.app->mainWindow(); }
    QString downloads() const { return scene.downloads(); }

    AppScene scene;
};

TEST_F(ArchivePaneTest, ATranscriptInTheExportFolderBecomesAPdfWhoseLinkedBubbleOpensTheFileBesideIt) {
    save(scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"), familyTranscript);
    // memo.txt has the extension of a transcript too, yet the pane shows a single row: a file
    // deeper in the tree is not listed as one.
    save(scene.downloads() + QStringLiteral("/Quillary/가족/첨부/memo.txt"), "memo");
    start();

    // The archive lists it, newest first, and groups it under its room.
    ASSERT_EQ(pane()->rows().size(), 1);
    ArchiveFileRow* row = pane()->rows().first();
    EXPECT_EQ(row->transcript().title, QStringLiteral("가족"));
    EXPECT_EQ(state().archive.exportsByRoom().size(), 1);

    // The pane's title is read as a heading.
    QAccessibleInterface* heading =
        QAccessible::queryAccessibleInterface(find<QWidget>(pane(), QStringLiteral("archive-heading")));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("저장한 대화"));

    // "PDF 만들기…" reads it off the main thread and opens the sheet with the stored name chosen.
    auto* progress = find<QWidget>(pane(), QStringLiteral("archive-progress"));
    EXPECT_TRUE(progress->isHidden());
    // The checks after the click run without returning to the event loop, so they see the reading
    // in progress however fast the file is read.
    find<QPushButton>(row, QStringLiteral("archive-row-pdf"))->click();
    EXPECT_TRUE(state().archive.readingTranscript());
    EXPECT_FALSE(progress->isHidden());
    EXPECT_EQ(progress->accessibleName(), QStringLiteral("대화 파일 읽는 중"));
    // A small spinning indicator, turning while it shows and still once the reading is done.
    auto* spinner = qobject_cast<ProgressSpinner*>(progress);
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(find<QPushButton>(row, QStringLiteral("archive-row-pdf"))->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().window.sheet().has_value(); }));
    EXPECT_FALSE(state().archive.readingTranscript());
    EXPECT_FALSE(spinner->isAnimating());
    // The host returns a general sheet, so the cast also verifies that the PDF sheet, and not
    // another one, was opened.
    auto* sheet = qobject_cast<ChatPDFSheet*>(scene.app->board()->findChild<BoardSheetHost*>()->shownSheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->selectedOwnName(), QStringLiteral("나"));
    EXPECT_EQ(sheet->exportFolder(), downloads());
    // A shown sheet makes the window busy, and that state is what the next click runs into.
    EXPECT_TRUE(state().window.busy());

    // While the sheet is shown, nothing else reads a transcript.
    find<QPushButton>(row, QStringLiteral("archive-row-pdf"))->click();
    EXPECT_FALSE(state().archive.readingTranscript());

    find<QPushButton>(sheet, QStringLiteral("pdf-sheet-export"))->click();
    // This export really writes a PDF, so it gets 20 seconds instead of the default wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); }, 20000));
    // Copied rather than referenced, because the result is needed after the sheet has closed.
    const ChatExport::Result result = std::get<ChatPDFSheet::Saved>(sheet->phase()).result;
    EXPECT_EQ(result.folder, downloads() + QStringLiteral("/Quillary/가족"));
    EXPECT_TRUE(QFile::exists(result.pdf));
    EXPECT_TRUE(result.hasAttachmentLinks);

    // "PDF 열기" opens the application's own window; the sheet closes and the window is free again.
    QPointer<ChatPDFSheet> closing(sheet);
    find<QPushButton>(sheet, QStringLiteral("pdf-sheet-open-pdf"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().window.sheet().has_value(); }));
    // Viewer windows are looked up by the path of their PDF, so this also shows that the exported
    // file was the one opened.
    ChatPDFWindow* viewerWindow = scene.app->pdfWindows().window(result.pdf);
    ASSERT_NE(viewerWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewerWindow));
    ChatPDFViewer* viewer = viewerWindow->viewer();
    // Page images arrive later than the window; until then the image is null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->pages().image(0).isNull(); }));

    // A click on the linked bubble opens the copy in "파일" beside the PDF.
    std::optional<QPoint> at;
    // Stops at the first page that has a link, since setting at ends the loop.
    for (int page = 0; page < viewer->pages().pageCount() && !at; ++page) {
        const QList<PdfLink>& links = viewer->pages().links(page);
        if (links.isEmpty())
            continue;
        // pageRect is relative to the viewport, so adding its top to the scroll value brings that
        // page to the top edge: scrolled to 0 with the page at 900, the bar moves to 900. The end
        // of the range may stop it earlier, so the rectangle is read again afterwards.
        viewer->verticalScrollBar()->setValue(viewer->verticalScrollBar()->value() +
                                              viewer->pageRect(page).top());
        const QRect rect = viewer->pageRect(page);
        const QPointF centre = links.first().area.center();
        // Link areas are fractions of the page. A centre of (0.5, 0.25) on a page at (10, 0) that
        // is 800 by 1000 pixels gives the point (410, 250).
        at = QPoint(rect.x() + int(centre.x() * rect.width()), rect.y() + int(centre.y() * rect.height()));
    }
    ASSERT_TRUE(at.has_value());
    // Emptied so that the first entry can only come from the click on the bubble.
    scene.opened.clear();
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, *at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.opened.isEmpty(); }));
    EXPECT_EQ(scene.opened.first(), QUrl::fromLocalFile(result.folder + QStringLiteral("/파일/memo.txt")));
    delete viewerWindow;
}

// Two files fail for different reasons, one in decoding and one in parsing. Both go straight to
// the opener because they lie outside the listed folder and have no row to click.
TEST_F(ArchivePaneTest, AnUnreadableTranscriptShowsTheAlertWithItsMessageAndNoSheet) {
    save(scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"), familyTranscript);
    start();
    const QString broken = scene.dir.filePath(QStringLiteral("broken.txt"));
    // In UTF-8 the byte c3 must be followed by a continuation byte, which 28 is not, and ff never
    // occurs. The text fails before any message is looked for.
    save(broken, "\xc3\x28 \xff");
    ArchiveFeature* feature = board().findChild<ArchiveFeature*>();
    ASSERT_NE(feature, nullptr);
    feature->opener().preparePDF(broken, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().archive.transcriptError().has_value(); }));
    EXPECT_FALSE(state().window.sheet().has_value());
    ProductAlert* alert = scene.app->sheets()->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("TXT 파일을 열 수 없어요"));
    EXPECT_EQ(alert->message(), QStringLiteral("TXT 파일의 문자 인코딩을 읽을 수 없어요."));
    // The message may carry a file's path: it is shown as plain text, never as markup with live links.
    auto* detail = alert->findChild<QLabel*>(QStringLiteral("alert-message"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    // Dismissing the alert has to clear the stored error. If it stayed, the wait after the second
    // file would succeed at once on the old error.
    alert->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().archive.transcriptError().has_value(); }));

    // The next unreadable file shows the alert again, with its own text.
    const QString empty = scene.dir.filePath(QStringLiteral("empty.txt"));
    // These bytes are valid UTF-8, so decoding succeeds and the failure comes from finding no
    // message.
    save(empty, "아무 내용\n");
    feature->opener().preparePDF(empty, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().archive.transcriptError().has_value(); }));
    ASSERT_NE(scene.app->sheets()->alert(), nullptr);
    EXPECT_EQ(scene.app->sheets()->alert()->message(),
              QStringLiteral("카카오톡에서 내보낸 대화 메시지를 찾을 수 없어요."));
}

TEST_F(ArchivePaneTest, SearchCountAndEmptyStatesFollowTheBoard) {
    save(scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"), familyTranscript);
    // The names differ only in the month, so the query 02-05 picks exactly one of the two.
    save(scene.downloads() + QStringLiteral("/가족_2024-02-05_153000.txt"), familyTranscript);
    start();
    ASSERT_EQ(pane()->rows().size(), 2);
    // This label and the search field are held through all the changes below, so the pane has to
    // update them in place; replacing them while filtering would leave these pointers dangling.
    auto* count = find<QLabel>(pane(), QStringLiteral("archive-count"));
    EXPECT_EQ(count->text(), QStringLiteral("2개"));
    auto* search = find<QLineEdit>(pane(), QStringLiteral("archive-search"));
    ASSERT_FALSE(search->parentWidget()->isHidden());
    QTest::keyClicks(search, QStringLiteral("02-05"));
    EXPECT_EQ(state().archive.fileQuery(), QStringLiteral("02-05"));
    EXPECT_EQ(pane()->rows().size(), 1);
    EXPECT_EQ(count->text(), QStringLiteral("1개"));
    // Keys append to the text already there, making the query 02-05x. Nothing matches it, and the
    // count stays on show at 0.
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_EQ(pane()->contents().body, ArchiveBody::noMatch);
    EXPECT_EQ(count->text(), QStringLiteral("0개"));
    find<QPushButton>(pane(), QStringLiteral("archive-search-clear"))->click();
    EXPECT_EQ(pane()->rows().size(), 2);

    // A room without transcripts shows the room card without the add button.
    const QUuid other = state().rooms.rooms().at(1).id;
    state().rooms.choose(other);
    EXPECT_EQ(pane()->contents().body, ArchiveBody::emptyArchive);
    EXPECT_EQ(find<QLabel>(pane(), QStringLiteral("empty-archive-text"))->text(),
              QStringLiteral("위의 TXT 저장으로 이 채팅방의 대화를 내보낼 수 있어요."));
    EXPECT_EQ(find<QPushButton>(pane(), QStringLiteral("empty-archive-add")), nullptr);
}

TEST_F(ArchivePaneTest, TheFolderBarChoosesAnotherFolderAndTheArchiveListsIt) {
    start();
    auto* bar = find<ExportFolderBar>(&board(), QStringLiteral("export-folder-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->folderButton()->toolTip(), QStringLiteral("파일 관리자에서 보기 · ") + downloads());
    EXPECT_EQ(pane()->contents().body, ArchiveBody::emptyArchive);

    const QString chosen = scene.dir.filePath(QStringLiteral("보관 폴더 2024"));
    // Written before the folder is chosen, because the change of folder starts the listing that
    // has to find it.
    save(chosen + QStringLiteral("/가족_2024-01-05_153000.txt"), familyTranscript);
    // The chooser must open without blocking, since the test continues right after the click and
    // operates it from outside.
    bar->changeButton()->click();
    auto* chooser = find<QFileDialog>(window(), QStringLiteral("export-folder-chooser"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), QStringLiteral("이 폴더 사용"));
    // A second chooser does not open over the first.
    bar->changeButton()->click();
    EXPECT_EQ(window()->findChildren<QFileDialog*>().size(), 1);
    chooser->selectFile(chosen);
    // QFileDialog declares accept() protected, so it is invoked by name through the meta-object,
    // with the folder selected just before.
    QMetaObject::invokeMethod(chooser, "accept");

    EXPECT_EQ(scene.prefs.value(QStringLiteral("chatExportFolder")).toString(), chosen);
    EXPECT_EQ(bar->folderButton()->toolTip(), QStringLiteral("파일 관리자에서 보기 · ") + chosen);
    // The preference and the tool tip change at once, but the rows come from a background listing
    // and have to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->rows().size() == 1; }));

    // Opening the folder hands it to the desktop.
    scene.opened.clear();
    bar->folderButton()->click();
    EXPECT_EQ(scene.opened, QList<QUrl>{QUrl::fromLocalFile(chosen)});

    // The transcript chooser offers comma-separated files too, and is one sheet at a time.
    ArchiveFeature* feature = board().findChild<ArchiveFeature*>();
    feature->chooser().chooseTranscript();
    auto* files = find<QFileDialog>(window(), QStringLiteral("transcript-chooser"));
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->nameFilters().first().contains(QStringLiteral("*.csv")));
    EXPECT_TRUE(files->nameFilters().first().contains(QStringLiteral("*.txt")));
    // A closed dialog may remain a child of the window until its deferred deletion is delivered.
    // Without this flush the search for a folder chooser below could find the earlier one and fail
    // for the wrong reason.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bar->changeButton()->click();
    EXPECT_EQ(find<QFileDialog>(window(), QStringLiteral("export-folder-chooser")), nullptr);
    files->reject();
    // Clears away the rejected transcript chooser, which the last check would otherwise still find
    // by its name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Nor does the transcript chooser open over the folder chooser.
    bar->changeButton()->click();
    auto* folders = find<QFileDialog>(window(), QStringLiteral("export-folder-chooser"));
    ASSERT_NE(folders, nullptr);
    feature->chooser().chooseTranscript();
    EXPECT_EQ(find<QFileDialog>(window(), QStringLiteral("transcript-chooser")), nullptr);
    folders->reject();
}

} // namespace

namespace {

// Covers how the sheet and the window share state: the folder is fixed when the sheet opens, and
// closing the sheet by any route clears window.sheet() and with it the busy flag.
TEST_F(ArchivePaneTest, TheSheetKeepsTheExportFolderItOpenedWithAndClosingItFreesTheWindow) {
    save(scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"), familyTranscript);
    start();
    // The size is set before the sheet is opened. ChatPDFSheetTest finds the sheet 584 wide
    // without it; 584 × 1.2 = 700.8, which rounds to the 701 expected below.
    scene.setLook(ProductAppearance::light, 120);
    ArchiveFeature* feature = board().findChild<ArchiveFeature*>();
    feature->opener().preparePDF(scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"),
                                 std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.app->sheets()->shownSheet() != nullptr; }));
    auto* sheet = qobject_cast<ChatPDFSheet*>(scene.app->sheets()->shownSheet());
    ASSERT_NE(sheet, nullptr);

    // The sheet takes the window's interface size.
    EXPECT_EQ(sheet->width(), 701);

    // Another folder chosen elsewhere (the settings page) while the sheet is open does not move the export.
    state().archive.setStoredExportFolder(scene.dir.filePath(QStringLiteral("other")));
    EXPECT_EQ(sheet->exportFolder(), downloads());

    // Escape closes the sheet: the sheet state clears once, and the window is no longer busy.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().window.sheet().has_value(); }));
    EXPECT_EQ(scene.app->sheets()->shownSheet(), nullptr);
    EXPECT_FALSE(state().window.busy());

    // The room picker stands over the window the same way, and closing it frees the window.
    state().window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    ASSERT_NE(scene.app->sheets()->shownSheet(), nullptr);
    scene.app->sheets()->shownSheet()->reject();
    EXPECT_FALSE(state().window.sheet().has_value());
    EXPECT_EQ(scene.app->sheets()->shownSheet(), nullptr);
}

} // namespace
