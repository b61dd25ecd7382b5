// The whole first road of a new user, in one process on the offscreen platform: the own name, a room, its
// files, its transcript, the archive, the PDF, the viewer and a click on an attachment of the PDF.
#include "AppScene.h"
#include "appmodel/Desktop.h"

#include "actions/WorkspaceActions.h"
#include "appmodel/actions/RoomActions.h"
#include "appmodel/pdf/PdfRenderer.h"
#include "archive/ArchiveFileRow.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFViewer.h"
#include "pdf/ChatPDFWindow.h"
#include "platform/WorkerPools.h"
#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"
#include "rooms/MainPane.h"
#include "rooms/RoomBoard.h"
#include "rooms/RoomEditorPane.h"
#include "setup/OwnNameSetup.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class RecordingDesktop : public Desktop {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    void reveal(const QString&) override {}
    QList<QUrl> opened;
};

class FirstRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuillaryApp::setUpApplication();
        clock.watchPool(workerPools::userInitiated());
        clock.watchPool(workerPools::utility());
        services = demoUser(scene);
        desk = std::make_unique<sim::SimDesktop>(clock, services, sim::DemoAccount::generate());
        scene.messenger = KakaoPlatform::of(*desk, clock, services);
    }
    void TearDown() override { scene.app.reset(); }

    // Runs the event loop and virtual time until `done` holds.
    bool until(const std::function<bool()>& done) { return clock.runUntil(done, std::chrono::minutes(10)); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }
    WorkspaceActions* controls() {
        // The one shown now; replaced ones wait for their deferred deletion.
        return qobject_cast<WorkspaceActions*>(scene.app->board()->mainPane()->actions());
    }
    QString failureText() {
        const auto& a = board().action.activity();
        if (a)
            if (const auto* f = std::get_if<RoomActivity::Failed>(&a->value))
                return f->message;
        return {};
    }

    AppScene scene;
    VirtualClock clock;
    os::Services services;
    std::unique_ptr<sim::SimDesktop> desk;
};

TEST_F(FirstRoadTest, ANewUserSavesARoomAndOpensItsChatPdf) {
    // First run: the own name.
    scene.start();
    ASSERT_TRUE(scene.app->setup());
    typeText(scene.app->setup()->nameField(), QStringLiteral("김민수"));
    scene.app->setup()->startButton()->click();
    ASSERT_TRUE(until([&] { return scene.app->board() != nullptr; }));
    ASSERT_TRUE(until([&] { return scene.app->board()->isVisible(); }));

    // A room, typed as the messenger shows it.
    scene.app->addRoomAction()->trigger();
    ASSERT_TRUE(until([&] { return scene.app->board()->showsEditor(); }));
    RoomEditorPane* editor = scene.app->board()->editorPane();
    typeText(editor->nameField(), QStringLiteral("회사 동기"));
    editor->primaryButton()->click();
    ASSERT_EQ(board().rooms.rooms().size(), 1);
    const QUuid room = board().rooms.rooms().first().id;
    EXPECT_EQ(board().rooms.selection(), room);

    // Its files, so the PDF can link them.
    ASSERT_TRUE(until([&] { return controls() && controls()->drawerMenu(); }));
    QAction* download = controls()->drawerMenu()->findChild<QAction*>(QStringLiteral("download-files"));
    ASSERT_TRUE(download);
    download->trigger();
    ASSERT_TRUE(until([&] { return !board().action.running(); }));
    ASSERT_TRUE(board().action.activity());
    const auto* files = std::get_if<RoomActivity::Downloaded>(&board().action.activity()->value);
    ASSERT_TRUE(files) << failureText().toStdString();
    EXPECT_EQ(files->organized, 2);

    // "TXT 저장": the transcript lands in the export folder and the archive lists it.
    ASSERT_TRUE(until([&] { return controls() && controls()->exportButton() && controls()->isEnabled(); }));
    controls()->exportButton()->click();
    EXPECT_TRUE(board().action.running());
    ASSERT_TRUE(until([&] { return !board().action.running(); }));
    ASSERT_TRUE(board().action.activity());
    ASSERT_TRUE(std::holds_alternative<RoomActivity::Exported>(board().action.activity()->value))
        << failureText().toStdString();
    ASSERT_TRUE(until([&] { return !board().archive.exportsByRoom().value(room).isEmpty(); }));
    const SavedTranscript saved = board().archive.exportsByRoom().value(room).first();
    EXPECT_TRUE(QFileInfo(saved.path).fileName().startsWith(QStringLiteral("회사 동기_")));

    // "PDF 만들기…" on its row.
    ArchiveFileRow* row = nullptr;
    ASSERT_TRUE(until([&] {
        row = scene.app->board()->findChild<ArchiveFileRow*>(QStringLiteral("archive-file-row"));
        return row && row->isVisible();
    }));
    auto* makePdf = row->findChild<QAbstractButton*>(QStringLiteral("archive-row-pdf"));
    ASSERT_TRUE(makePdf);
    makePdf->click();
    ChatPDFSheet* sheet = nullptr;
    ASSERT_TRUE(until([&] {
        sheet = scene.app->mainWindow()->findChild<ChatPDFSheet*>(QStringLiteral("chat-pdf-sheet"));
        return sheet && sheet->isVisible();
    }));
    EXPECT_EQ(sheet->selectedOwnName(), QStringLiteral("김민수"));
    sheet->findChild<QAbstractButton*>(QStringLiteral("pdf-sheet-export"))->click();
    ASSERT_TRUE(until([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); }));
    const ChatExport::Result result = std::get<ChatPDFSheet::Saved>(sheet->phase()).result;
    EXPECT_TRUE(QFileInfo::exists(result.pdf));
    ASSERT_TRUE(result.hasAttachmentLinks);
    EXPECT_GE(result.fileCount, 1);

    // "PDF 열기" shows it in the application's own window, where a click on an attachment opens the file.
    sheet->findChild<QAbstractButton*>(QStringLiteral("pdf-sheet-open-pdf"))->click();
    ChatPDFWindow* window = scene.app->pdfWindows().window(result.pdf);
    ASSERT_TRUE(window);
    ASSERT_TRUE(until([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    RecordingDesktop desktop;
    ChatPDFViewer* viewer = window->viewer();
    viewer->setDesktop(&desktop);
    // The viewer reads the document on its own worker, which the virtual clock does not wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pages().isLoaded(); }, 20000));
    int page = -1;
    PdfLink link;
    ASSERT_TRUE(until([&] {
        for (int i = 0; i < viewer->pages().pageCount() && page < 0; ++i)
            for (const PdfLink& l : viewer->pages().links(i))
                if (l.url && l.url->isRelative() && page < 0) {
                    page = i;
                    link = l;
                }
        return page >= 0;
    }));
    // Scroll the link into the middle of the view.
    const auto linkPoint = [&] {
        const QRect rect = viewer->pageRect(page);
        return QPoint(rect.x() + int(link.area.center().x() * rect.width()),
                      rect.y() + int(link.area.center().y() * rect.height()));
    };
    QScrollBar* bar = viewer->verticalScrollBar();
    bar->setValue(bar->value() + linkPoint().y() - viewer->viewport()->height() / 2);
    clock.settle();
    const QPoint at = linkPoint();
    ASSERT_TRUE(viewer->viewport()->rect().contains(at));
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(until([&] { return !desktop.opened.isEmpty(); }));
    const QString opened = desktop.opened.first().toLocalFile();
    EXPECT_TRUE(opened.startsWith(result.folder + QStringLiteral("/파일/"))) << opened.toStdString();
    EXPECT_TRUE(QFileInfo::exists(opened));
    delete window;
}

} // namespace
