// Every window of the application opens within the work area of the screen it opens on, its frame included,
// at 100 % and at 130 %, and stays there as the interface size changes live; Page Down and Page Up in a PDF
// window move by what is on the screen. ctest runs this suite on the screens laptops commonly have, offscreen
// (sizes) and under a window manager (frames and its placement), besides the default offscreen screen.
#include "AppScene.h"
#include "PdfFixtures.h"
#include "WindowManagerWait.h"

#include "kit/controls/QuillExportFolder.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "pdf/ChatPDFViewer.h"
#include "pdf/ChatPDFWindow.h"
#include "updater/UpdateWindow.h"
#include "window/BoardSheetHost.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Formats a rectangle for failure messages, for example "40,10 760x600" for x, y, width and
// height.
std::string rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Names the work area, which leaves out panels and task bars, so a failure tells which of the
// screens it happened on.
QString sizeName(const QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    return QStringLiteral("%1x%2").arg(area.width()).arg(area.height());
}

// `window`, once shown and framed, stands wholly within its screen's work area.
void expectWithinScreen(QWidget* window, const std::string& what) {
    // The assertions leave this function but not the calling test, so callers that go on to use
    // the window have to allow for null themselves.
    ASSERT_NE(window, nullptr) << what;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
    // The frame belongs to the window manager and arrives after the window is exposed. Measuring
    // earlier could miss its borders or catch the window before its final position.
    EXPECT_TRUE(fixtures::waitUntilFramed(window)) << what << " framed and at rest";
    AppScene::settle();
    // Read after settling, because the window may by then be on another screen. A frame that
    // exactly touches the edges of the area still counts as inside.
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(frameGeometryOf(window)))
        << what << ": " << rectText(frameGeometryOf(window)) << " on " << rectText(area);
}

// The application on the demo's defaults at `percent`, a PDF of numbered pages beside it.
struct ScreenScene {
    // The size and the PDF are in place before the application starts. An empty own name leads to
    // the first-run setup, which one test uses; the default name skips it.
    explicit ScreenScene(int percent, const QString& ownName = QStringLiteral("김민수")) {
        QuillaryApp::setUpApplication();
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        pdf = scene.dir.filePath(QStringLiteral("가족.pdf"));
        // Twelve pages make the document far taller than a window, which the page key test needs
        // in order to scroll.
        fixtures::writeNumberedPdf(pdf, 12);
        scene.start(ownName);
    }
    // Ends the application first, while the preferences and the folder it works with still exist.
    ~ScreenScene() { scene.app.reset(); }

    QWidget* window() { return scene.app->mainWindow(); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }

    // Sets the sheet in the board's model and lets the host react, then returns the dialog the
    // host shows. The dialog is not the caller's to delete, and the pointer must not be used after
    // closeSheet.
    QDialog* sheet(RoomBoardSheet sheet) {
        board().window.setSheet(std::move(sheet));
        AppScene::settle();
        return scene.app->sheets()->shownSheet();
    }
    void closeSheet() {
        board().window.dismissSheet();
        AppScene::settle();
        // Processing events by hand does not reliably carry out deleteLater, so pending deletions
        // are delivered here. Otherwise a closed dialog could linger while the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds a transcript with a single message in memory, so the sheet can be opened without
    // importing a file.
    static RoomBoardSheet pdfSheet() {
        ChatTranscript transcript;
        transcript.title = QStringLiteral("가족");
        transcript.participants = {QStringLiteral("김민수"), QStringLiteral("엄마")};
        transcript.entries.push_back(ChatTranscript::Message{
            QStringLiteral("엄마"), QStringLiteral("오후 3:04"), QStringLiteral("밥 먹자"), {}});
        transcript.messageCount = 1;
        return {RoomBoardSheet::Pdf{transcript, QStringLiteral("/가족.txt")}};
    }
    static RoomBoardSheet numberSheet() {
        // Three blank nodes give the picker several results to choose from; their content does not
        // matter for the window's size check.
        KakaoTalk::SearchResults results{QStringLiteral("가족"), {}, {}, {AXNode(), AXNode(), AXNode()}};
        return {RoomBoardSheet::SearchResults{results, QUuid::createUuid(), KakaoTalk::RoomAction::open()}};
    }

    AppScene scene;
    QString pdf;
};

// A window the application opens: opened on the scene, checked, then closed.
struct Opened {
    // Goes into the failure message together with the interface size and the work area.
    const char* name;
    std::function<QWidget*(ScreenScene&)> open;
    // May be empty, as for the main window, which has to stay open because the later entries are
    // opened on it.
    std::function<void(ScreenScene&, QWidget*)> close;
};

void closeWindow(ScreenScene&, QWidget* window) {
    window->close();
    AppScene::settle();
}

void closeSheet(ScreenScene& s, QWidget*) {
    s.closeSheet();
}

// Long release notes, as a feed may carry them.
QString longNotes() {
    // Sixty numbered lines, meant to exceed the height of the window so that the notes have to
    // scroll.
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("• %1. 채팅 PDF와 대화 보관함의 고친 점과 새 기능을 자세히 적은 줄입니다.")
                     .arg(i);
    return lines.join(QLatin1Char('\n'));
}

// The entries run in this order on one scene, and each closes what it opened before the next
// begins. The functions capture nothing and receive the scene as an argument, so the same table
// serves every interface size.
const Opened windows[] = {
    {"the main window", [](ScreenScene& s) { return s.window(); }, nullptr},
    {"the settings window",
     [](ScreenScene& s) -> QWidget* {
         s.scene.app->showSettings();
         return s.scene.app->settingsWindow().window();
     },
     closeWindow},
    {"a PDF window", [](ScreenScene& s) -> QWidget* { return s.scene.app->pdfWindows().open(s.pdf); },
     closeWindow},
    {"the PDF sheet", [](ScreenScene& s) -> QWidget* { return s.sheet(ScreenScene::pdfSheet()); },
     closeSheet},
    {"the room picker",
     [](ScreenScene& s) -> QWidget* { return s.sheet(RoomBoardSheet{RoomBoardSheet::Picker{}}); },
     closeSheet},
    {"the number picker", [](ScreenScene& s) -> QWidget* { return s.sheet(ScreenScene::numberSheet()); },
     closeSheet},
    {"the transcript alert",
     [](ScreenScene& s) -> QWidget* {
         // The alert is raised through the model, as a failed import would be, and taken down
         // again by clearing the error rather than by pressing its button.
         s.board().archive.setTranscriptError(
             QStringLiteral("카카오톡에서 내보낸 대화 메시지를 찾을 수 없어요."));
         AppScene::settle();
         return s.scene.app->sheets()->alert();
     },
     [](ScreenScene& s, QWidget*) {
         s.board().archive.setTranscriptError(std::nullopt);
         AppScene::settle();
     }},
    {"the folder chooser",
     [](ScreenScene& s) -> QWidget* {
         // The chooser is looked up by type alone, so no earlier file dialog may be left under the
         // main window; the close function therefore delivers pending deletions too.
         QuillExportFolder::choose(s.window(), s.scene.downloads(), [](const QString&) {});
         AppScene::settle();
         return s.window()->findChild<QFileDialog*>();
     },
     [](ScreenScene&, QWidget* chooser) {
         // The cast holds because the open function of this entry returned a QFileDialog. A null
         // pointer does not get here, since the test skips closing when nothing was opened.
         static_cast<QDialog*>(chooser)->reject();
         AppScene::settle();
         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
     }},
    {"the update window",
     [](ScreenScene& s) -> QWidget* {
         // Made as the updater makes it: a window of its own.
         auto* update = new upd::UpdateWindow(QStringLiteral("Quillary"), QStringLiteral("1.0"));
         upd::FeedItem item;
         item.versionString = item.displayVersionString = QStringLiteral("1.1");
         update->showFound(item, longNotes());
         update->show();
         // The window has no parent to delete it, so its life is tied to the application object;
         // closing it earlier just takes it off the screen.
         QObject::connect(s.scene.app.get(), &QObject::destroyed, update, &QObject::deleteLater);
         return update;
     },
     closeWindow},
};

TEST(WindowsWithinScreenTest, EveryWindowOpensWithinTheScreenAtEachInterfaceSize) {
    for (const int percent : {100, 130}) {
        // A new scene for each size, so the windows open at it and are not resized from the
        // previous one.
        ScreenScene s(percent);
        for (const Opened& opened : windows) {
            const std::string what = std::string(opened.name) + " at " + std::to_string(percent) + " % on " +
                                     sizeName(s.window()).toStdString();
            QWidget* window = opened.open(s);
            expectWithinScreen(window, what);
            // Runs even after a failed check, so one window that does not fit does not stay open
            // over the next.
            if (opened.close && window)
                opened.close(s, window);
        }
    }
}

// Notes longer than the screen scroll inside the update window: its buttons stay on it and the last line can
// be brought into view.
TEST(WindowsWithinScreenTest, LongReleaseNotesScrollWithTheUpdateWindowsButtonsOnScreen) {
    // The larger of the two sizes tested in this file, where long notes are most likely to push
    // the buttons off the screen.
    ScreenScene s(130);
    auto* update = new upd::UpdateWindow(QStringLiteral("Quillary"), QStringLiteral("1.0"));
    QObject::connect(s.scene.app.get(), &QObject::destroyed, update, &QObject::deleteLater);
    upd::FeedItem item;
    item.versionString = item.displayVersionString = QStringLiteral("1.1");
    update->showFound(item, longNotes());
    update->show();
    expectWithinScreen(update, "the update window");
    const QRect area = update->screen()->availableGeometry();
    for (const QPushButton* button : {update->installButton(), update->laterButton()}) {
        // A button's own geometry is relative to its parent, so it is mapped to screen coordinates
        // before it is compared with the work area.
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(area.contains(onScreen)) << rectText(onScreen) << " on " << rectText(area);
    }
    auto* notes = update->findChild<QScrollArea*>(QStringLiteral("update-notes-area"));
    ASSERT_NE(notes, nullptr);
    // With nothing to scroll, the check of the last line would pass without showing anything.
    ASSERT_GT(notes->verticalScrollBar()->maximum(), 0) << "the notes are longer than the window";
    notes->verticalScrollBar()->setValue(notes->verticalScrollBar()->maximum());
    const QLabel* text = update->notesText();
    // The label's bottom in viewport coordinates, after scrolling to the end. With a label 1800
    // high, a viewport 500 high and a scroll position of 1300, it is 1800 - 1300 = 500, which just
    // fits.
    const int lastLineBottom = text->mapTo(notes->viewport(), QPoint(0, text->height())).y();
    EXPECT_LE(lastLineBottom, notes->viewport()->height()) << "the notes' end can be scrolled into view";
    update->close();
}

TEST(WindowsWithinScreenTest, TheFirstRunSetupOpensWithinTheScreen) {
    for (const int percent : {100, 130}) {
        // The empty name makes the application open its setup in the main window; the assertion
        // makes sure that this is what gets measured.
        ScreenScene s(percent, QString());
        ASSERT_NE(s.scene.app->setup(), nullptr);
        expectWithinScreen(s.window(), "the setup at " + std::to_string(percent) + " %");
    }
}

// A live change of the interface size grows the open sheet and the picker; they stay within the screen.
TEST(WindowsWithinScreenTest, ALiveChangeOfTheInterfaceSizeKeepsOpenWindowsWithinTheScreen) {
    // Functions rather than ready sheets, so each scene gets a newly made one.
    const std::pair<const char*, std::function<RoomBoardSheet()>> sheets[] = {
        {"the PDF sheet", ScreenScene::pdfSheet},
        {"the room picker", [] { return RoomBoardSheet{RoomBoardSheet::Picker{}}; }}};
    for (const auto& [name, make] : sheets) {
        ScreenScene s(100);
        QDialog* sheet = s.sheet(make());
        expectWithinScreen(sheet, std::string(name) + " at 100 %");
        // Kept to recognise the change: the preference is set while the sheet is open, and the
        // sheet follows later through the event loop.
        const QSize before = sheet->size();
        s.scene.prefs.setValue(ProductInterfaceSize::preferenceKey, 130);
        // Grown by the new size, and settled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->size() != before; }, 5000)) << name;
        // The wait above ends at the first difference in size. This pause lets any further layout
        // steps finish before the position is judged.
        QTest::qWait(200);
        expectWithinScreen(sheet, std::string(name) + " after a change to 130 %");
        expectWithinScreen(s.window(), std::string("the main window after a change to 130 % with ") + name);
        s.closeSheet();
    }
}

// A frame stored on a larger screen, or stored where it no longer fits, opens within the screen.
TEST(WindowsWithinScreenTest, AStoredSettingsFrameThatNoLongerFitsIsBroughtWithinTheScreen) {
    ScreenScene s(100);
    const QRect area = s.window()->screen()->availableGeometry();
    struct Case {
        const char* what;
        QRect stored;
    };
    // On a work area of 1280x800 at the origin, the first frame is 1000 high. The second starts at
    // y = 799 - 300 = 499 and ends at 1178. The third starts at x = 1279 - 200 = 1079 and ends at
    // 1838.
    const Case cases[] = {
        {"taller than the screen", QRect(area.x() + 40, area.y() + 10, 760, area.height() + 200)},
        {"below the screen's bottom", QRect(area.x() + 80, area.bottom() - 300, 760, 680)},
        {"past the screen's right", QRect(area.right() - 200, area.y() + 20, 760, 600)},
    };
    for (const Case& c : cases) {
        // Stored as the window stores it.
        {
            // An ordinary widget that is never shown supplies the geometry, because saveGeometry
            // produces the byte format that restoreGeometry reads, and setGeometry can take a
            // rectangle that does not fit the screen.
            QWidget model;
            model.setGeometry(c.stored);
            s.scene.prefs.setValue(ProductSettingsWindow::frameKey, model.saveGeometry());
        }
        // Made after the preference is written and separate from the application's own settings
        // window, so that each case opens from its stored frame.
        ProductSettingsWindow settings(s.scene.prefs);
        settings.show(QStringLiteral("Quillary"), nullptr);
        expectWithinScreen(settings.window(), c.what);
        settings.window()->hide();
    }
}

// Page Down and Page Up move by what is on the screen, and pages in turn leave nothing unseen; after End the
// last page's bottom is on the screen.
TEST(WindowsWithinScreenTest, PageKeysInAPdfWindowMoveByWhatIsOnTheScreen) {
    for (const int percent : {100, 130}) {
        SCOPED_TRACE(percent);
        ScreenScene s(percent);
        ChatPDFWindow* window = s.scene.app->pdfWindows().open(s.pdf);
        expectWithinScreen(window, "the PDF window");
        ChatPDFViewer* viewer = window->viewer();
        // Key presses reach the viewer through the window's focus, so the window has to be active
        // first; the pages must also be loaded before the scroll range is meaningful.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pages().isLoaded(); }));
        QScrollBar* bar = viewer->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        const QRect area = window->screen()->availableGeometry();
        // The part of the viewport that lies on the work area. If the window reached beyond the
        // screen, this would be smaller than the viewport, and a step of a full viewport would
        // skip lines nobody saw.
        const QRect shown = QRect(viewer->viewport()->mapToGlobal(QPoint(0, 0)), viewer->viewport()->size())
                                .intersected(area);
        ASSERT_GT(shown.height(), 0);

        const std::pair<Qt::Key, int> keys[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageUp, -1}};
        for (const auto& [key, direction] : keys) {
            SCOPED_TRACE(direction > 0 ? "Page Down" : "Page Up");
            // Each direction starts from the opposite end, so the key has the whole document to
            // cross.
            bar->setValue(direction > 0 ? bar->minimum() : bar->maximum());
            int presses = 0, longest = 0;
            // Stops at the end of the range or after 100 presses, so a key that barely moves
            // cannot loop for long. The position is tested first, so reaching the end does not
            // count as a press.
            while ((direction > 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum()) &&
                   presses++ < 100) {
                const int before = bar->value();
                QTest::keyClick(window->windowHandle(), key);
                // With a range of 1000 and a page step of 400, the steps are 400, 400 and 200:
                // three presses with a longest step of 400. The shorter last step is fine, since
                // just the longest is compared with the visible height.
                const int step = std::abs(bar->value() - before);
                ASSERT_GT(step, 0) << "the key moves the view";
                longest = std::max(longest, step);
            }
            EXPECT_GT(presses, 1);
            EXPECT_LE(longest, shown.height()) << "a step beyond what is on the screen";
        }
        // The Page Up pass left the view at the top, so End has to cross the whole document.
        QTest::keyClick(window->windowHandle(), Qt::Key_End);
        // The page's rectangle is relative to the viewport at the current scroll position, so it
        // is read after the key press and then mapped to the screen.
        const QRect last = viewer->pageRect(viewer->pages().pageCount() - 1);
        const QPoint bottom = viewer->viewport()->mapToGlobal(last.bottomLeft());
        EXPECT_LE(bottom.y(), area.bottom()) << "the last page's bottom is on the screen after End";
        window->close();
    }
}

} // namespace
