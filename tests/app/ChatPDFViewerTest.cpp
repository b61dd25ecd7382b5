#include "pdf/ChatPDFViewer.h"
#include "pdf/ChatPDFWindow.h"

#include "PdfFixtures.h"
#include "appmodel/Desktop.h"
#include "core/ChatExport.h"
#include "kit/controls/ProductAlert.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "platform/WorkerPools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Records what would have gone to the desktop; starts nothing.
struct RecordingDesktop : Desktop {
    QList<QUrl> opened;
    QStringList revealed;
    bool answer = true;
    bool open(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
    void reveal(const QString& path) override { revealed.append(path); }
};

void save(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ProductAlert* alertOf(QWidget* window) {
    return window->findChild<ProductAlert*>(QLatin1String(ChatPDFViewer::alertName));
}

void closeAlerts(QWidget* window) {
    for (ProductAlert* box : window->findChildren<ProductAlert*>())
        delete box;
}

// A chat PDF made by the export, with one file message linked to "첨부/memo.txt" of its room.
class ChatPDFViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString source = exportFolder + QStringLiteral("/가족_2024-01-05_153000.txt");
        save(source, "가족 님과 카카오톡 대화\n");
        save(exportFolder + QStringLiteral("/Quillary/가족/첨부/memo.txt"), "memo");
        ChatTranscript transcript;
        transcript.title = QStringLiteral("가족");
        transcript.entries.push_back(ChatTranscript::Message{QStringLiteral("홍길동"),
                                                             QStringLiteral("오후 3:04"),
                                                             QStringLiteral("파일: memo.txt"), std::nullopt});
        transcript.participants = {QStringLiteral("홍길동")};
        transcript.messageCount = 1;
        const ChatExport::Result result =
            ChatExport::save(transcript, std::nullopt, source, exportFolder, ChatExport::Options{});
        ASSERT_TRUE(result.hasAttachmentLinks);
        pdf = result.pdf;
        attachment = result.folder + QStringLiteral("/파일/memo.txt");
        window = registry.open(pdf);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->viewer()->pages().isLoaded(); }));
    }
    void TearDown() override { delete window.data(); }

    // The middle of the first link of the first page (as `links` has it), scrolled into view.
    void linkPoint(QPoint& out, const QList<PdfLink>& links) {
        ChatPDFViewer* viewer = window->viewer();
        ASSERT_FALSE(links.isEmpty());
        const QRect page = viewer->pageRect(0);
        const QPointF centre = links.first().area.center();
        const QPoint at(page.x() + int(centre.x() * page.width()),
                        page.y() + int(centre.y() * page.height()));
        if (!page.contains(at))
            viewer->verticalScrollBar()->setValue(viewer->verticalScrollBar()->value() + at.y() - 100);
        const QRect moved = viewer->pageRect(0);
        out =
            QPoint(moved.x() + int(centre.x() * moved.width()), moved.y() + int(centre.y() * moved.height()));
    }

    // Clicks the middle of the first link of the first page, once that page is on screen.
    void clickLink() {
        QPoint at;
        ASSERT_NO_FATAL_FAILURE(linkPoint(at, window->viewer()->pages().links(0)));
        QTest::mouseClick(window->viewer()->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(10);
    }

    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    QString pdf;
    QString attachment;
    RecordingDesktop desktop;
    PdfWindowRegistry registry{nullptr, &desktop};
    QPointer<ChatPDFWindow> window;
};

TEST_F(ChatPDFViewerTest, AClickOnALinkedBubbleOpensTheFileBesideThePdf) {
    EXPECT_EQ(window->objectName(), QStringLiteral("chat-pdf"));
    EXPECT_EQ(window->windowTitle(), QFileInfo(pdf).completeBaseName());
    EXPECT_EQ(window->size(), QSize(650, 780));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->viewer()->pages().image(0).isNull(); }));

    clickLink();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.first(), QUrl::fromLocalFile(attachment));
    EXPECT_EQ(alertOf(window), nullptr);

    // The file went away: the same click shows the alert instead.
    ASSERT_TRUE(QFile::remove(attachment));
    clickLink();
    EXPECT_EQ(desktop.opened.size(), 1);
    // The application's own alert, over the PDF window, as the main window's alerts are.
    ProductAlert* alert = alertOf(window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("첨부 파일을 열 수 없어요."));
    EXPECT_EQ(alert->message(), QStringLiteral("PDF 옆의 ‘파일’ 폴더에 첨부 파일이 있는지 확인해 주세요."));
    EXPECT_EQ(alert->button()->text(), QStringLiteral("확인"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_EQ(alert->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_TRUE(window->frameGeometry().contains(alert->frameGeometry()))
        << alert->frameGeometry().x() << "," << alert->frameGeometry().y();
    EXPECT_LE((alert->geometry().center() - window->geometry().center()).manhattanLength(), 8);

    // Its button closes it and leaves the viewer as it was.
    alert->button()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alertOf(window), nullptr);
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST_F(ChatPDFViewerTest, AProgramAmongTheAttachmentsIsShownInTheFileManagerNotRun) {
    QFile::setPermissions(attachment, QFile::permissions(attachment) | QFile::ExeOwner);
    clickLink();
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(desktop.revealed, QStringList{attachment});

    // Without the execute bit but with the content of a script, it is still not opened.
    QFile::setPermissions(attachment, QFile::ReadOwner | QFile::WriteOwner);
    save(attachment, "#!/bin/sh\necho hi\n");
    clickLink();
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(desktop.revealed.size(), 2);
}

TEST_F(ChatPDFViewerTest, FollowsOnlyWebAndMailAddressesAndResolvesRelativeLinksBesideThePdf) {
    struct Case {
        const char* link;
        bool opened;
        bool alert;
    };
    const Case cases[] = {
        {"https://example.com/a", true, false},           {"http://example.com/a", true, false},
        {"mailto:someone@example.com", true, false},      {"file:///etc/passwd", false, false},
        {"x-scheme-handler:run", false, false},           {"%ED%8C%8C%EC%9D%BC/memo.txt", true, false},
        {"%ED%8C%8C%EC%9D%BC/..", false, true},           {"%ED%8C%8C%EC%9D%BC/", false, true},
        {"%ED%8C%8C%EC%9D%BC/a/memo.txt", false, true},   {"other/memo.txt", false, true},
        {"%ED%8C%8C%EC%9D%BC/memo.txt?x=1", false, true},
    };
    for (const Case& c : cases) {
        desktop.opened.clear();
        closeAlerts(window);
        ChatPDFViewer::open(QUrl(QString::fromUtf8(c.link)), window->viewer());
        EXPECT_EQ(!desktop.opened.isEmpty(), c.opened) << c.link;
        EXPECT_EQ(alertOf(window) != nullptr, c.alert) << c.link;
    }

    // The desktop could not open the file: the alert tells so.
    closeAlerts(window);
    desktop.answer = false;
    ChatPDFViewer::open(QUrl(QStringLiteral("%ED%8C%8C%EC%9D%BC/memo.txt")), window->viewer());
    EXPECT_NE(alertOf(window), nullptr);
}

TEST_F(ChatPDFViewerTest, OpeningTheSameFileAgainRaisesItsWindowWithoutReloading) {
    ChatPDFWindow* again = registry.open(
        QDir(exportFolder).filePath(QStringLiteral("./Quillary/가족/../가족/")) + QFileInfo(pdf).fileName());
    EXPECT_EQ(again, window.data());
    const PdfRenderer* before = &window->viewer()->pages();
    window->viewer()->setPath(pdf);
    EXPECT_EQ(&window->viewer()->pages(), before);
    EXPECT_EQ(window->viewer()->pages().path(), pdf);
}

// A render holds the document, from another thread as the renderer's worker does, until the test lets go
// (or ten seconds passed, when something on the main thread waited for it).
class HeldDocument {
public:
    explicit HeldDocument(PdfRenderer& renderer)
        : thread([this, &renderer] {
              std::unique_lock lock = renderer.holdDocument();
              held = true;
              QDeadlineTimer deadline(10000);
              while (!release && !deadline.hasExpired())
                  QThread::msleep(1);
              held = false;
          }) {
        while (!held)
            QThread::msleep(1);
    }
    ~HeldDocument() {
        release = true;
        thread.join();
    }
    bool stillHeld() const { return held; }

private:
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread thread;
};

TEST_F(ChatPDFViewerTest, NeitherHoveringNorOpeningWaitsForARender) {
    ChatPDFViewer* viewer = window->viewer();
    // Where the link is, as a reader of its own finds it: the view has not been asked yet.
    PdfRenderer reader;
    reader.load(pdf);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isLoading(); }));
    QPoint at;
    ASSERT_NO_FATAL_FAILURE(linkPoint(at, reader.links(0)));
    QTemporaryDir other;
    const QString path = other.filePath(QStringLiteral("other.pdf"));
    ASSERT_TRUE(fixtures::writeNumberedPdf(path, 3));
    {
        HeldDocument render(viewer->pages());
        // The pointer over the linked bubble turns into the hand at once.
        QTest::mouseMove(viewer->viewport(), at);
        EXPECT_TRUE(render.stillHeld()) << "the pointer waited for the render";
        EXPECT_EQ(viewer->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(viewer->viewport(), QPoint(2, 2));
        EXPECT_EQ(viewer->viewport()->cursor().shape(), Qt::ArrowCursor);

        // Another document is opened on the worker: the view answers, without pages, until it is read.
        viewer->setPath(path);
        EXPECT_TRUE(render.stillHeld()) << "opening waited for the render";
        EXPECT_TRUE(viewer->pages().isLoading());
        EXPECT_EQ(viewer->pages().pageCount(), 0);
        EXPECT_TRUE(viewer->visiblePages().isEmpty());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pages().isLoaded(); }));
    EXPECT_EQ(viewer->pages().pageCount(), 3);
    EXPECT_EQ(viewer->path(), path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer->pages().image(0).isNull(); }));
}

TEST(ChatPDFViewerPagesTest, RendersOnlyPagesInViewAndDropsRendersThatScrolledAway) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(fixtures::writeNumberedPdf(path, 400));
    ChatPDFViewer viewer;
    viewer.resize(650, 780);
    viewer.pages().setCacheLimit(8ll * 1024 * 1024);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.setPath(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.pages().isLoading(); }));
    ASSERT_EQ(viewer.pages().pageCount(), 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.pages().image(0).isNull(); }));
    EXPECT_LE(viewer.pages().rendersStarted(), 3) << "only the pages in view are rendered";

    // Scrolling through the whole document quickly: renders of pages already gone are dropped, and the cache
    // stays within its bound.
    QScrollBar* bar = viewer.verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += bar->maximum() / 40) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.pages().image(399).isNull(); }));
    EXPECT_GT(viewer.pages().rendersDropped(), 0);
    EXPECT_LT(viewer.pages().rendersStarted(), 150);
    EXPECT_LE(viewer.pages().cachedBytes(), 8ll * 1024 * 1024);
    EXPECT_TRUE(viewer.visiblePages().contains(399));
}

// Home and End, alone or with Ctrl, pressed in the window from the middle of a long PDF: the view goes to
// the first page's top or the last page's bottom at once, from the page sizes read at the load, and draws
// only the pages it shows there, none of the thousands on the way.
TEST(ChatPDFViewerPagesTest, HomeAndEndGoToTheFirstPagesTopAndTheLastPagesBottom) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    constexpr int count = 3000;
    ASSERT_TRUE(fixtures::writeNumberedPdf(path, count));
    PdfWindowRegistry registry;
    ChatPDFWindow* window = registry.open(path);
    ChatPDFViewer* viewer = window->viewer();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pages().isLoaded(); }, 20000));
    ASSERT_EQ(viewer->pages().pageCount(), count);
    ASSERT_EQ(QApplication::focusWidget(), viewer) << "the keys go to the view";

    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page; // the page whose edge must be in view
    };
    const Case cases[] = {
        {"End", Qt::Key_End, Qt::NoModifier, count - 1},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, count - 1},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
    };
    QScrollBar* bar = viewer->verticalScrollBar();
    QWidget* viewport = viewer->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->setValue(bar->maximum() / 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pages().rendersPending() == 0; }));
        const int started = viewer->pages().rendersStarted();

        QTest::keyClick(window->windowHandle(), c.key, c.modifiers);
        const QRect page = viewer->pageRect(c.page);
        if (c.page == 0) {
            EXPECT_EQ(bar->value(), bar->minimum());
            EXPECT_EQ(viewer->visiblePages().value(0), 0);
            EXPECT_GE(page.top(), 0);
            EXPECT_LT(page.top(), 24) << "only the margin above the first page";
        } else {
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_EQ(viewer->visiblePages().value(viewer->visiblePages().size() - 1), c.page);
            EXPECT_LT(page.bottom(), viewport->height());
            EXPECT_GT(page.bottom(), viewport->height() - 24) << "only the margin below the last page";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer->pages().image(c.page).isNull(); }));
        EXPECT_LE(viewer->pages().rendersStarted() - started, int(viewer->visiblePages().size()));
    }
}

TEST(ChatPDFViewerPagesTest, AFileThatIsNoPdfLeavesTheViewEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.pdf"));
    save(path, "not a pdf");
    ChatPDFViewer viewer;
    viewer.resize(300, 300);
    viewer.setPath(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.pages().isLoading(); }));
    EXPECT_FALSE(viewer.pages().isLoaded());
    EXPECT_EQ(viewer.pages().pageCount(), 0);
    EXPECT_TRUE(viewer.visiblePages().isEmpty());
}

} // namespace

namespace {

// Watches a step that must not wait: when it has not ended after `milliseconds`, the watchdog notes it and
// runs `rescue` (which may let a stuck read go on); when the step still does not end, it stops the test
// program with a message. A step that waits fails the test instead of hanging it.
class Watchdog {
public:
    Watchdog(const char* step, int milliseconds, std::function<void()> rescue = {})
        : thread([this, step, milliseconds, rescue] {
              std::unique_lock lock(mutex);
              if (wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done; }))
                  return;
              fired = true;
              lock.unlock();
              if (rescue)
                  rescue();
              lock.lock();
              if (!wake.wait_for(lock, std::chrono::seconds(5), [this] { return done; })) {
                  std::fprintf(stderr, "%s waited for a load; stopping the tests\n", step);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() { stop(); }
    // The step ended: whether it took longer than it may.
    bool stop() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        return fired;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool fired = false;
    std::thread thread;
};

// Closes the window as its close button does, timed.
qint64 closeWindow(ChatPDFWindow* window) {
    QElapsedTimer clock;
    clock.start();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return clock.elapsed();
}

TEST(ChatPDFViewerPagesTest, OnlyARegularFileIsReadAndClosingNeverWaits) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chat.pdf"));
    ASSERT_TRUE(fixtures::writeNumberedPdf(pdf, 2));
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString device = dir.filePath(QStringLiteral("zero.pdf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString linked = dir.filePath(QStringLiteral("linked.pdf"));
    ASSERT_TRUE(QFile::link(pdf, linked));

    struct Case {
        QString path;
        int pages; // 0: not read
    };
    const Case cases[] = {{pipe, 0}, {folder, 0}, {device, 0}, {linked, 2}};
    PdfWindowRegistry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ChatPDFWindow* window = registry.open(c.path);
        PdfRenderer& pages = window->viewer()->pages();
        // A read stuck in the pipe goes on once something writes to it and closes.
        const auto releasePipe = [&] {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pages.isLoading(); }, 3000)) << "the load did not end";
        EXPECT_EQ(pages.isLoaded(), c.pages > 0);
        EXPECT_EQ(pages.pageCount(), c.pages);
        Watchdog watchdog("closing the window", 2000, releasePipe);
        const qint64 took = closeWindow(window);
        EXPECT_FALSE(watchdog.stop()) << "closing waited " << took << " ms";
    }
}

TEST(ChatPDFViewerPagesTest, ClosingTheWindowDuringASlowLoadReturnsAtOnceAndTheLoadStops) {
    // A sparse 20 GB file with a PDF's first line: poppler reads it all looking for the document's objects,
    // which takes minutes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        if (!file.resize(20ll << 30))
            GTEST_SKIP() << "this file system takes no 20 GB sparse file";
    }
    PdfWindowRegistry registry;
    ChatPDFWindow* window = registry.open(path);
    QTest::qWait(300);
    ASSERT_TRUE(window->viewer()->pages().isLoading());

    Watchdog watchdog("closing the window", 2000);
    const qint64 took = closeWindow(window);
    EXPECT_FALSE(watchdog.stop()) << "closing waited " << took << " ms";
    EXPECT_LT(took, 1000);
    // And the load reads no more once the window is gone: the program can end (it waits half a second for
    // its workers).
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(workerPools::waitForDone(QDeadlineTimer(3000)));
    EXPECT_LT(clock.elapsed(), 500) << "the load went on after the window closed";
}

TEST(ChatPDFViewerPagesTest, EveryPageOfVeryTallPagesCanBeScrolledTo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tall.pdf"));
    // Strips 100 pt wide: at the view's width each is over 60 million pixels tall.
    ASSERT_TRUE(fixtures::writeNumberedPdf(path, 40, 100, 1e7));
    ChatPDFViewer viewer;
    viewer.resize(650, 780);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.setPath(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.pages().isLoaded(); }));
    ASSERT_EQ(viewer.pages().pageCount(), 40);
    EXPECT_DOUBLE_EQ(viewer.pages().pageSize(39).height(), 1e7);

    QScrollBar* bar = viewer.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QSet<int> seen;
    for (qint64 value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(int(value));
        for (int page : viewer.visiblePages())
            seen.insert(page);
    }
    bar->setValue(bar->maximum());
    for (int page : viewer.visiblePages())
        seen.insert(page);
    EXPECT_EQ(seen.size(), 40);
    EXPECT_TRUE(viewer.visiblePages().contains(39));
    // And the last one is drawn, at a size the renderer can make.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.pages().image(39).isNull(); }, 20000));
}

} // namespace
