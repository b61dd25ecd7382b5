// The two big inputs of the archive, measured with a probe timer on the main thread that records the longest
// gap between its ticks (the longest time the window could not respond):
//   - the first PDF sheet after the application started, for a chat of 20,000 messages made up from a seed
//     (regular and occasional senders, one-word replies and long paragraphs, emoji, photos, files, links),
//     read from the archive and exported from the sheet (real reader, real sheet, real export);
//   - a PDF of 2,000 pages opened in the PDF window: time to the first drawn page, then a scroll through the
//     whole document, with the renders started and dropped and the bytes the page cache holds.
#include "AppScene.h"
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "GeneratedChat.h"
#include "PdfFixtures.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFViewer.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <atomic>

namespace {

using namespace benchdata;

void FirstSheetAfterStartForARealChat(benchmark::State& state) {
    for (auto _ : state) {
        AppScene scene;
        const sim::Room room = chatRoom(QStringLiteral("가족 단톡방"), 20000, 8);
        const QString source = scene.downloads() + QStringLiteral("/가족 단톡방_2024-01-05_153000.txt");
        QDir().mkpath(scene.downloads());
        {
            QFile file(source);
            file.open(QIODevice::WriteOnly);
            file.write(sim::TranscriptWriter::bytes(room, QStringLiteral("김민수"),
                                                    QDateTime(QDate(2024, 1, 5), QTime(15, 30)),
                                                    sim::TranscriptVariant::utf8));
        }
        QElapsedTimer starting;
        starting.start();
        scene.start(QStringLiteral("김민수"));
        RoomBoardModel& board = *scene.app->boardModel();
        spinUntil([&] { return board.archive.exportListing() && !board.archive.exportListLoading(); });
        state.counters["start_ms"] = double(starting.elapsed());

        // The reader as the application has it, noting when the worker is done.
        TranscriptOpener& opener = scene.app->board()->findChild<ArchiveFeature*>()->opener();
        QElapsedTimer clock;
        std::atomic<qint64> readMs{-1};
        opener.setReader([&](const QString& path, const std::optional<QString>& title) {
            ChatTranscript transcript = ChatTranscript::read(path, title);
            readMs = clock.elapsed();
            return transcript;
        });

        // "PDF 만들기…": the read on a worker, then the first sheet of the process.
        EventLoopProbe probe;
        clock.start();
        opener.preparePDF(source, std::nullopt);
        ChatPDFSheet* sheet = nullptr;
        spinUntil([&] {
            sheet = qobject_cast<ChatPDFSheet*>(scene.app->sheets()->shownSheet());
            return sheet && sheet->isVisible();
        });
        const qint64 shownMs = clock.elapsed();
        idle(300);
        state.counters["read_ms"] = double(readMs);
        state.counters["sheet_open_ms"] = double(shownMs - readMs);
        state.counters["first_sheet_stall_ms"] = double(probe.longestGapMs());
        const auto* pdf = std::get_if<RoomBoardSheet::Pdf>(&board.window.sheet()->value);
        state.counters["messages"] = pdf ? pdf->transcript.messageCount : 0;

        // "내보내기": the chat PDF is drawn and placed on a worker.
        probe.reset();
        clock.restart();
        sheet->save();
        spinUntil([&] { return !std::holds_alternative<ChatPDFSheet::Writing>(sheet->phase()); });
        state.counters["export_ms"] = double(clock.elapsed());
        state.counters["export_stall_ms"] = double(probe.longestGapMs());
        state.counters["saved"] = std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()) ? 1 : 0;
        board.window.setSheet(std::nullopt);
    }
}

void PdfOf2000PagesInTheViewer(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    fixtures::writeNumberedPdf(path, 2000);
    for (auto _ : state) {
        const qint64 before = residentKB();
        ChatPDFViewer viewer;
        viewer.resize(650, 780);
        viewer.show();
        EventLoopProbe watchdog;
        QElapsedTimer clock;
        clock.start();
        viewer.setPath(path);
        spinUntil([&] { return !viewer.pages().image(0).isNull(); });
        const qint64 firstPageMs = clock.elapsed();
        const int rendersAtOpen = viewer.pages().rendersStarted();

        // Scrolls through the whole document in steps of a third of a page, as fast as events allow.
        QScrollBar* bar = viewer.verticalScrollBar();
        qint64 cacheMax = 0;
        for (int value = 0; value <= bar->maximum(); value += 260) {
            bar->setValue(value);
            QCoreApplication::processEvents();
            cacheMax = std::max(cacheMax, viewer.pages().cachedBytes());
        }
        bar->setValue(bar->maximum());
        spinUntil([&] { return !viewer.pages().image(1999).isNull(); });
        state.counters["pages"] = viewer.pages().pageCount();
        state.counters["first_page_ms"] = double(firstPageMs);
        state.counters["renders_at_open"] = rendersAtOpen;
        state.counters["renders_started"] = viewer.pages().rendersStarted();
        state.counters["renders_dropped"] = viewer.pages().rendersDropped();
        state.counters["cache_max_MB"] = double(cacheMax) / (1024 * 1024);
        state.counters["rss_growth_MB"] = double(residentKB() - before) / 1024;
        state.counters["longest_main_thread_gap_ms"] = double(watchdog.longestGapMs());
    }
}

BENCHMARK(FirstSheetAfterStartForARealChat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfOf2000PagesInTheViewer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchMain::runWith<QApplication>(argc, argv, QuillaryApp::setUpApplication);
}
