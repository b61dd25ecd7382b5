// Quitting from inside the application: the menu item and the quit key end the event loop from any window,
// also past a sheet that blocks the main window. (The process as a whole, with its signals and jobs, is
// tried on the real executable in ExecutableTest.)
#include "AppScene.h"
#include "PdfFixtures.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFWindow.h"
#include "window/BoardSheetHost.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the application's event loop, doing `action` on its first turn, until something ends it: the code
// it ended with, or -1 when nothing did within ten seconds.
int runLoop(const std::function<void()>& action) {
    QTimer::singleShot(0, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(10000);
    return QApplication::exec();
}

class QuittingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuillaryApp::setUpApplication();
        scene.start(QStringLiteral("김민수"));
    }
    AppScene scene;
};

TEST_F(QuittingTest, TheApplicationMenuEndsWithQuitWhichEndsTheEventLoop) {
    QMenu* application = scene.app->mainWindow()->menuBar()->actions().first()->menu();
    ASSERT_TRUE(application);
    QStringList items;
    for (QAction* action : application->actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("업데이트 확인…"), QStringLiteral("—"), QStringLiteral("설정…"),
                           QStringLiteral("—"), QStringLiteral("Quillary 종료")}));
    QAction* quit = application->actions().last();
    EXPECT_EQ(quit, scene.app->quitAction());
    // The platform's quit key, which the desktops share; the offscreen platform names none.
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(runLoop([quit] { quit->trigger(); }), 0);
}

TEST_F(QuittingTest, TheQuitKeyEndsTheEventLoopFromEveryWindow) {
    const QString pdf = scene.dir.filePath(QStringLiteral("chat.pdf"));
    ASSERT_TRUE(fixtures::writeNumberedPdf(pdf, 2));
    ChatTranscript transcript;
    transcript.title = QStringLiteral("가족");
    transcript.entries.push_back(ChatTranscript::Message{QStringLiteral("엄마"), QStringLiteral("오후 3:04"),
                                                         QStringLiteral("밥 먹자"), std::nullopt});
    transcript.participants = {QStringLiteral("엄마")};
    transcript.messageCount = 1;

    struct Case {
        const char* what;
        std::function<QWidget*()> open; // the window the key is pressed in
    };
    const Case cases[] = {
        {"main window", [&] { return static_cast<QWidget*>(scene.app->mainWindow()); }},
        {"settings window",
         [&] {
             scene.app->showSettings();
             return static_cast<QWidget*>(scene.app->settingsWindow().window());
         }},
        {"settings window with the main window closed",
         [&] {
             scene.app->showSettings();
             scene.app->mainWindow()->hide();
             return static_cast<QWidget*>(scene.app->settingsWindow().window());
         }},
        {"PDF window", [&] { return static_cast<QWidget*>(scene.app->pdfWindows().open(pdf)); }},
        // The sheet blocks the main window while its PDF is written.
        {"PDF sheet while writing",
         [&] {
             scene.app->boardModel()->window.setSheet(RoomBoardSheet{
                 RoomBoardSheet::Pdf{transcript, scene.dir.filePath(QStringLiteral("a.txt"))}});
             auto* sheet = qobject_cast<ChatPDFSheet*>(scene.app->sheets()->shownSheet());
             sheet->setExporter([](const ChatTranscript&, const std::optional<QString>&, const QString&,
                                   const QString&, const ChatExport::Options&,
                                   const CancelToken& cancel) -> ChatExport::Result {
                 while (!cancel.isCancelled())
                     QThread::msleep(1);
                 throw Cancelled();
             });
             sheet->save();
             return static_cast<QWidget*>(sheet);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.app->mainWindow()->show();
        QWidget* window = c.open();
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        EXPECT_EQ(runLoop([target] { QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier); }), 0);
        // The next case starts from the main window alone.
        if (c.open && window != scene.app->mainWindow())
            window->close();
        scene.app->boardModel()->window.setSheet(std::nullopt);
        AppScene::settle();
    }
}

} // namespace
