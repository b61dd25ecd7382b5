// The PDF window on real chat PDFs of about 2,000 and 8,000 pages, made by the export from a generated
// conversation (varied senders, lengths, emoji, file links). A probe timer on the main thread records
// the longest gap between its ticks (the longest time the window could not respond). Figures:
//   - answer_ms: from asking for the window until the main thread handles its first event;
//   - pages_known_ms: until the page sizes are known (the layout); first_page_ms: until the first page is
//     drawn;
//   - scroll: a pass through the whole document in steps of a third of a page, with the renders started
//     and dropped, the page cache's peak and the resident memory's growth;
//   - hover_longest_ms: the longest pointer move over a page while renders run (link lookup and cursor).
#include "BenchMain.h"
#include "ChatConversation.h"
#include "EventLoopProbe.h"
#include "core/ChatExport.h"
#include "core/ChatTranscript.h"
#include "pdf/ChatPDFViewer.h"
#include "pdf/ChatPDFWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

namespace {

using namespace benchdata;

struct ChatPdf {
    QString path;
    qint64 exportMs = 0;
    int messages = 0;
};

// One export per size and process: the 8,000-page PDF takes a while to make.
const ChatPdf& chatPdf(int messages) {
    static QTemporaryDir dir;
    static std::map<int, ChatPdf> made;
    if (const auto it = made.find(messages); it != made.end())
        return it->second;
    const QString folder = dir.filePath(QString::number(messages));
    const bench::Conversation chat = bench::writeConversation(folder, messages);
    QElapsedTimer clock;
    clock.start();
    const ChatTranscript transcript = ChatTranscript::read(chat.source, std::nullopt);
    const ChatExport::Result result = ChatExport::save(transcript, chat.me, chat.source, folder, {});
    ChatPdf pdf{result.pdf, clock.elapsed(), transcript.messageCount};
    return made.emplace(messages, pdf).first->second;
}

void move(QWidget* viewport, const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

void ChatPdfInTheWindow(benchmark::State& state) {
    const ChatPdf& pdf = chatPdf(int(state.range(0)));
    for (auto _ : state) {
        const qint64 before = residentKB();
        PdfWindowRegistry registry;
        EventLoopProbe watchdog;
        QElapsedTimer clock;
        qint64 answerMs = -1;
        QTimer::singleShot(0, [&] { answerMs = clock.elapsed(); });
        clock.start();
        ChatPDFWindow* window = registry.open(pdf.path);
        ChatPDFViewer* viewer = window->viewer();
        spinUntil([&] { return answerMs >= 0; });
        spinUntil([&] { return viewer->pages().pageCount() > 0; });
        const qint64 loadedMs = clock.elapsed();
        spinUntil([&] { return !viewer->pages().image(0).isNull(); });
        const qint64 firstPageMs = clock.elapsed();
        const qint64 openGap = watchdog.longestGapMs();
        const int pages = viewer->pages().pageCount();
        const int rendersAtOpen = viewer->pages().rendersStarted();

        // Through the whole document as fast as events allow, the pointer moving over the page each step.
        QScrollBar* bar = viewer->verticalScrollBar();
        const int step = std::max(1, viewer->pageRect(0).height() / 3);
        qint64 cacheMax = 0;
        qint64 hoverLongestNs = 0;
        QElapsedTimer hover;
        for (int value = 0; value <= bar->maximum(); value += step) {
            bar->setValue(value);
            hover.start();
            move(viewer->viewport(), QPoint(viewer->viewport()->width() / 2 + (value / step) % 40,
                                            viewer->viewport()->height() / 2));
            hoverLongestNs = std::max(hoverLongestNs, hover.nsecsElapsed());
            QCoreApplication::processEvents();
            cacheMax = std::max(cacheMax, viewer->pages().cachedBytes());
        }
        bar->setValue(bar->maximum());
        spinUntil([&] { return !viewer->pages().image(pages - 1).isNull(); });
        state.counters["messages"] = pdf.messages;
        state.counters["export_s"] = double(pdf.exportMs) / 1000;
        state.counters["pages"] = pages;
        state.counters["answer_ms"] = double(answerMs);
        state.counters["pages_known_ms"] = double(loadedMs);
        state.counters["first_page_ms"] = double(firstPageMs);
        state.counters["open_longest_gap_ms"] = double(openGap);
        state.counters["renders_at_open"] = rendersAtOpen;
        state.counters["renders_started"] = viewer->pages().rendersStarted();
        state.counters["renders_dropped"] = viewer->pages().rendersDropped();
        state.counters["cache_max_MB"] = double(cacheMax) / (1024 * 1024);
        state.counters["rss_growth_MB"] = double(residentKB() - before) / 1024;
        state.counters["hover_longest_ms"] = double(hoverLongestNs) / 1e6;
        state.counters["longest_main_thread_gap_ms"] = double(watchdog.longestGapMs());
        window->close();
    }
}

// About 2,000 and 8,000 pages.
BENCHMARK(ChatPdfInTheWindow)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchMain::runWith<QApplication>(argc, argv);
}
