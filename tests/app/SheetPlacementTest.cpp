// Every sheet of the main window opens window-modal over it, as a dialog whose transient parent is the main
// window, centred on it, however often and in whatever order the sheets come; so do the notices of a start.
// The placement shows its faults only where a window manager frames the windows: ctest runs these tests once
// more that way.
#include "AppScene.h"
#include "WindowManagerWait.h"

#include "kit/look/ArchiveButtonStyle.h"
#include "window/BoardSheetHost.h"
#include "window/SettingsNotice.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

using fixtures::waitUntilFramed;

class SheetPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuillaryApp::setUpApplication();
        scene.start(QStringLiteral("김민수"));
        // A window that fits the screen with room around it, away from the screen's corner.
        const QRect screen = window()->screen()->availableGeometry();
        window()->resize(QuillaryApp::minimumWidth, QuillaryApp::minimumHeight);
        window()->move(screen.x() + (screen.width() - window()->frameGeometry().width()) / 2 + 7,
                       screen.y() + (screen.height() - window()->frameGeometry().height()) / 2 - 5);
        waitUntilFramed(window());
        AppScene::settle();
    }
    void TearDown() override {
        // A closed picker's listing ends before the messenger it reads goes.
        scene.clock.runFor(std::chrono::minutes(1));
        scene.app.reset();
    }

    QWidget* window() { return scene.app->mainWindow(); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }

    static RoomBoardSheet sheetOf(RoomBoardSheet::Kind kind) {
        switch (kind) {
        case RoomBoardSheet::Kind::searchResults: {
            KakaoTalk::SearchResults results{QStringLiteral("가족"), {}, {}, {AXNode(), AXNode()}};
            return {
                RoomBoardSheet::SearchResults{results, QUuid::createUuid(), KakaoTalk::RoomAction::open()}};
        }
        case RoomBoardSheet::Kind::pdf: {
            ChatTranscript transcript;
            transcript.title = QStringLiteral("가족");
            transcript.participants = {QStringLiteral("엄마")};
            transcript.entries.push_back(ChatTranscript::Message{
                QStringLiteral("엄마"), QStringLiteral("오후 3:04"), QStringLiteral("밥 먹자"), {}});
            transcript.messageCount = 1;
            return {RoomBoardSheet::Pdf{transcript, QStringLiteral("/가족.txt")}};
        }
        case RoomBoardSheet::Kind::picker:
            break;
        }
        return {RoomBoardSheet::Picker{}};
    }

    // Checks how a shown dialog stands over the window.
    void expectOver(QDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        AppScene::settle();
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(dialog->windowType(), Qt::Dialog);
        EXPECT_FALSE(dialog->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), window()->windowHandle());
        EXPECT_EQ(dialog->windowHandle()->modality(), Qt::WindowModal);
        // Measured inside the frames: Qt learns a frame's thickness only some time after the window manager
        // has framed a window. A dialog's title bar and border match the window's within a few pixels.
        const QPoint offset = dialog->geometry().center() - window()->geometry().center();
        EXPECT_LE(std::abs(offset.x()), 4)
            << text(dialog->geometry()) << " over " << text(window()->geometry());
        EXPECT_LE(std::abs(offset.y()), 4)
            << text(dialog->geometry()) << " over " << text(window()->geometry());
    }

    void openAndCheck(RoomBoardSheet::Kind kind, const std::string& when) {
        SCOPED_TRACE(when);
        board().window.setSheet(sheetOf(kind));
        expectOver(scene.app->sheets()->shownSheet());
    }

    void close() {
        if (QDialog* sheet = scene.app->sheets()->shownSheet())
            sheet->reject();
        AppScene::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(board().window.sheet().has_value());
    }

    AppScene scene;
};

TEST_F(SheetPlacementTest, EachSheetOpensWindowModalAndCentredAfterEveryOtherKind) {
    const std::pair<RoomBoardSheet::Kind, const char*> kinds[] = {
        {RoomBoardSheet::Kind::searchResults, "number sheet"},
        {RoomBoardSheet::Kind::pdf, "PDF sheet"},
        {RoomBoardSheet::Kind::picker, "room picker"}};
    for (int round = 0; round < 3; ++round)
        for (const auto& [before, beforeName] : kinds)
            for (const auto& [kind, name] : kinds) {
                const std::string when =
                    std::string(name) + " after the " + beforeName + ", round " + std::to_string(round);
                openAndCheck(before, when + " (first)");
                close();
                openAndCheck(kind, when);
                close();
            }
}

// A sheet that replaces another case (a new case closes the shown one) still opens over the window.
TEST_F(SheetPlacementTest, ASheetReplacingAnotherOpensInItsPlace) {
    openAndCheck(RoomBoardSheet::Kind::picker, "the picker");
    openAndCheck(RoomBoardSheet::Kind::pdf, "the PDF sheet in place of the picker");
    openAndCheck(RoomBoardSheet::Kind::searchResults, "the number sheet in place of the PDF sheet");
    close();
}

// The alert of an unreadable transcript stands over the window the same way, between sheets too.
TEST_F(SheetPlacementTest, TheAlertOpensWindowModalAndCentred) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        openAndCheck(RoomBoardSheet::Kind::pdf, "the PDF sheet before the alert");
        close();
        board().archive.setTranscriptError(
            QStringLiteral("카카오톡에서 내보낸 대화 메시지를 찾을 수 없어요."));
        expectOver(scene.app->sheets()->alert());
        scene.app->sheets()->alert()->button()->click();
        AppScene::settle();
        EXPECT_FALSE(board().archive.transcriptError().has_value());
    }
}

// The notice of registered rooms that cannot be read comes while the window first shows, before the window
// manager has placed it: it opens over the window once the window stands where the window manager put it,
// and leaves the window there.
TEST(LeftOutNoticePlacementTest, TheNoticeOpensCentredOverTheWindowOnceItHasItsPlace) {
    QuillaryApp::setUpApplication();
    AppScene scene;
    scene.prefs.setValue(SavedRoom::recordsKey, QByteArray("[{\"id\":5,\"name\":\"친구들\"}]"));
    scene.start(QStringLiteral("김민수"));
    QWidget* window = scene.app->mainWindow();
    ProductAlert* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        notice = scene.app->sheets()->leftOutNotice();
        return notice && notice->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    waitUntilFramed(window);
    waitUntilFramed(notice);
    AppScene::settle();
    EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
    ASSERT_NE(notice->windowHandle(), nullptr);
    EXPECT_EQ(notice->windowHandle()->transientParent(), window->windowHandle());
    const QPoint offset = notice->geometry().center() - window->geometry().center();
    EXPECT_LE(std::abs(offset.x()), 4) << text(notice->geometry()) << " over " << text(window->geometry());
    EXPECT_LE(std::abs(offset.y()), 4) << text(notice->geometry()) << " over " << text(window->geometry());
    // A window that fits the screen was not pushed aside, off its edges, to make room for the notice.
    const QRect screen = window->screen()->availableGeometry();
    if (window->frameGeometry().width() <= screen.width() &&
        window->frameGeometry().height() <= screen.height())
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << text(window->frameGeometry()) << " on " << text(screen);
    notice->button()->click();
    AppScene::settle();
    EXPECT_EQ(scene.app->sheets()->leftOutNotice(), nullptr);
    scene.app.reset();
}

// The notices a start may raise (stored rooms that do not read, settings that are not stored) wait for the
// window manager to place the window: raised before, they were centred on where Qt first put the window and
// stacked beneath it once it mapped.
TEST(StartNoticePlacementTest, NoticesRaisedAsTheWindowComesUpStandCentredOverIt) {
    QuillaryApp::setUpApplication();
    AppScene scene;
    const QJsonArray stored{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("11111111-2222-3333-4444-555555555555")},
                    {QStringLiteral("name"), QStringLiteral("가족")}},
        5};
    scene.prefs.setValue(SavedRoom::recordsKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    scene.prefs.setValue(QuillaryApp::ownNameKey, QStringLiteral("김민수"));
    const QString lock = scene.prefs.fileName() + QStringLiteral(".lock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    scene.start();
    QWidget* window = scene.app->mainWindow();
    const auto leftOut = [&] { return scene.app->sheets()->leftOutNotice(); };
    const auto unstored = [&] { return scene.app->settingsNotice().notice(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftOut() && unstored(); }, 5000));
    for (QDialog* notice : {static_cast<QDialog*>(leftOut()), static_cast<QDialog*>(unstored())}) {
        SCOPED_TRACE(notice->objectName().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
        AppScene::settle();
        ASSERT_NE(notice->windowHandle(), nullptr);
        EXPECT_EQ(notice->windowHandle()->transientParent(), window->windowHandle());
        EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
        const QPoint offset = notice->geometry().center() - window->geometry().center();
        EXPECT_LE(std::abs(offset.x()), 4)
            << text(notice->geometry()) << " over " << text(window->geometry());
        EXPECT_LE(std::abs(offset.y()), 4)
            << text(notice->geometry()) << " over " << text(window->geometry());
    }
    scene.app.reset();
}

// A name the first-run setup cannot store raises the settings notice as the board takes the setup's place:
// it stands over the board, centred, and takes the keys.
TEST(StartNoticePlacementTest, ANoticeRaisedByTheSetupsNameStandsCentredOverTheBoard) {
    QuillaryApp::setUpApplication();
    AppScene scene;
    const QString folder = scene.dir.filePath(QStringLiteral("Quillary"));
    {
        QFile inTheWay(folder);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }
    Preferences unwritable(folder + QStringLiteral("/Quillary.conf"));
    scene.settings = &unwritable;
    scene.start();
    QWidget* window = scene.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    waitUntilFramed(window);
    ASSERT_NE(scene.app->setup(), nullptr);
    QLineEdit* field = scene.app->setup()->nameField();
    typeText(field, QStringLiteral("김민수"));
    QTest::keyClick(field, Qt::Key_Return);
    const auto unstored = [&] { return scene.app->settingsNotice().notice(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return unstored() != nullptr; }, 5000));
    ProductAlert* notice = unstored();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    AppScene::settle();
    EXPECT_NE(scene.app->board(), nullptr);
    ASSERT_NE(notice->windowHandle(), nullptr);
    EXPECT_EQ(notice->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
    const QPoint offset = notice->geometry().center() - window->geometry().center();
    EXPECT_LE(std::abs(offset.x()), 4) << text(notice->geometry()) << " over " << text(window->geometry());
    EXPECT_LE(std::abs(offset.y()), 4) << text(notice->geometry()) << " over " << text(window->geometry());
    EXPECT_TRUE(QTest::qWaitForWindowActive(notice));
    scene.app.reset();
}

} // namespace
