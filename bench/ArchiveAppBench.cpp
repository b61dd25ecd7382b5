// The two big inputs of the archive, measured with a watchdog timer on the main thread that records the
// longest gap between its ticks (the longest time the window could not respond):
//   - a transcript of 20,000 messages read for the PDF sheet and exported from it (real reader, real export);
//   - a PDF of 2,000 pages opened in the PDF window: time to the first drawn page, then a scroll through the
//     whole document, with the renders started and dropped and the bytes the page cache holds.
#include "PdfFixtures.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFViewer.h"
#include "platform/Preferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Ticks every 5 ms on the main thread and keeps the longest gap between two ticks.
class Watchdog {
public:
    Watchdog() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { longest = std::max(longest, clock.restart()); });
        clock.start();
        timer.start();
    }
    qint64 longestGapMs() const { return longest; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

void spinUntil(const std::function<bool()>& done, int limitMs = 600000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

qint64 residentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void TranscriptReadAndExportFromTheSheet(benchmark::State& state) {
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    QDir().mkpath(exportFolder);
    const QString source = exportFolder + QStringLiteral("/가족_2024-01-05_153000.txt");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write("가족 카카오톡 대화\n저장한 날짜 : 2024-01-05 15:30:00\n\n");
        const char* names[] = {"엄마", "아빠", "나", "동생"};
        for (int i = 0; i < 20000; ++i) {
            if (i % 400 == 0)
                file.write(QStringLiteral("--------------- 2024년 1월 %1일 금요일 ---------------\n")
                               .arg(1 + i / 400 % 28)
                               .toUtf8());
            file.write(QStringLiteral("[%1] [오후 3:%2] 이번 주말에 할머니 댁에 같이 가자, 메시지 %3번\n")
                           .arg(QString::fromUtf8(names[i % 4]))
                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                           .arg(i)
                           .toUtf8());
        }
    }
    Preferences prefs(dir.filePath(QStringLiteral("defaults.ini")));
    prefs.setValue(ArchiveState::exportFolderKey, exportFolder);
    State<bool> showingAdd{false};
    QuillAccessibilityAccess access([] { return true; });
    RoomBoardModel board(
        showingAdd.binding(), QStringLiteral("나"), [] {}, [](bool) {}, prefs,
        dir.filePath(QStringLiteral("Downloads")), access);
    QWidget window;
    window.show();
    TranscriptOpener opener(board.archive, board.window);

    // The first sheet of a process loads its fonts (a cold cost the main window has already paid in the
    // application); it is measured apart.
    QElapsedTimer cold;
    cold.start();
    {
        ChatTranscript small;
        small.title = QStringLiteral("가족");
        small.entries.push_back(ChatTranscript::Message{QStringLiteral("나"), QStringLiteral("오후 3:04"),
                                                        QStringLiteral("안녕"), std::nullopt});
        small.participants = {QStringLiteral("나")};
        small.messageCount = 1;
        ChatPDFSheet first(small, source, exportFolder, QStringLiteral("나"), {}, &window);
        first.open();
        QCoreApplication::processEvents();
    }
    state.counters["first_sheet_cold_ms"] = double(cold.elapsed());

    for (auto _ : state) {
        Watchdog watchdog;
        QElapsedTimer clock;
        clock.start();
        opener.preparePDF(source, std::nullopt);
        spinUntil([&] { return board.window.sheet().has_value(); });
        const qint64 readMs = clock.restart();
        const qint64 readGap = watchdog.longestGapMs();
        const auto* pdf = std::get_if<RoomBoardSheet::Pdf>(&board.window.sheet()->value);
        QElapsedTimer opening;
        opening.start();
        ChatPDFSheet sheet(pdf->transcript, pdf->source, board.archive.exportFolder(), board.ownName(), {},
                           &window);
        sheet.open();
        const qint64 openMs = opening.elapsed();
        sheet.save();
        spinUntil([&] { return !std::holds_alternative<ChatPDFSheet::Writing>(sheet.phase()); });
        const qint64 exportMs = clock.elapsed();
        state.counters["read_gap_ms"] = double(readGap);
        state.counters["sheet_open_ms"] = double(openMs);
        state.counters["messages"] = pdf->transcript.messageCount;
        state.counters["read_ms"] = double(readMs);
        state.counters["export_ms"] = double(exportMs);
        state.counters["saved"] = std::holds_alternative<ChatPDFSheet::Saved>(sheet.phase()) ? 1 : 0;
        state.counters["longest_main_thread_gap_ms"] = double(watchdog.longestGapMs());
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
        Watchdog watchdog;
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

BENCHMARK(TranscriptReadAndExportFromTheSheet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfOf2000PagesInTheViewer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
