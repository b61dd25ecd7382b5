// Reads generated transcripts of about 100 MB in each layout, and one made of a single long message. Reports
// throughput and the peak resident memory of the read itself (the peak is reset before each read) relative to
// the file size.
#include "core/ChatTranscript.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr qint64 targetBytes = 100LL * 1024 * 1024;

const char* const names[] = {"홍길동", "김철수", "이영희", "user2", "user10", "Alice", "박지민", "최수아"};
const char* const words[] = {"안녕",    "오늘",     "회의는", "3시에",        "해요",      "ok",
                             "사진",    "보냈어요", "ㅋㅋㅋ", "내일",         "봐요",      "the",
                             "meeting", "is",       "moved",  "확인했습니다", "감사합니다"};

std::string sentence(QRandomGenerator& rng) {
    std::string s;
    const int n = 1 + rng.bounded(14);
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += words[rng.bounded(int(std::size(words)))];
    }
    // Many chat lines end with a full stop or an exclamation mark, which sends them through the room-event
    // tests.
    const int end = rng.bounded(10);
    if (end < 3)
        s += '.';
    else if (end == 3)
        s += '!';
    return s;
}

QString generate(const QString& dir, bool csv) {
    const QString path = dir + (csv ? "/bench.csv.txt" : "/bench.txt");
    std::ofstream out(path.toStdString(), std::ios::binary);
    QRandomGenerator rng(csv ? 2 : 1);
    qint64 written = 0;
    int day = 1, month = 1, year = 2020, minute = 0;
    std::string chunk;
    const auto flush = [&] {
        out << chunk;
        written += qint64(chunk.size());
        chunk.clear();
    };
    chunk += csv ? "Date,User,Message\n" : "가족 카카오톡 대화\n저장한 날짜 : 2024-01-05 15:30:00\n\n";
    while (written + qint64(chunk.size()) < targetBytes) {
        if (++minute % 300 == 0) {
            if (++day > 28) {
                day = 1;
                if (++month > 12)
                    month = 1, ++year;
            }
            if (!csv)
                chunk += "--------------- " + std::to_string(year) + "년 " + std::to_string(month) + "월 " +
                         std::to_string(day) + "일 금요일 ---------------\n";
        }
        const int h = (minute / 60) % 24, m = minute % 60;
        const std::string name = names[rng.bounded(int(std::size(names)))];
        std::string text = sentence(rng);
        const bool multi = rng.bounded(10) == 0;
        if (multi)
            text += "\n" + sentence(rng);
        if (csv) {
            char date[40];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, h, m,
                          rng.bounded(60));
            const bool quote = multi || rng.bounded(8) == 0;
            if (quote) {
                std::string q;
                for (char c : text)
                    q += c == '"' ? std::string("\"\"") : std::string(1, c);
                text = "\"" + q + ", \"\"인용\"\"\"";
            }
            chunk += std::string(date) + "," + name + "," + text + "\n";
        } else {
            chunk += "[" + name + "] [" + (h < 12 ? "오전 " : "오후 ") +
                     std::to_string(h % 12 == 0 ? 12 : h % 12) + ":" + (m < 10 ? "0" : "") +
                     std::to_string(m) + "] " + text + "\n";
        }
        if (chunk.size() > (1 << 20))
            flush();
    }
    flush();
    return path;
}

// One message whose continuation lines fill the whole file: it runs across every piece of the read.
QString generateOneMessage(const QString& dir) {
    const QString path = dir + "/one-message.txt";
    std::ofstream out(path.toStdString(), std::ios::binary);
    QRandomGenerator rng(3);
    qint64 written = 0;
    std::string chunk = "가족 카카오톡 대화\n[홍길동] [오후 3:04] 시작\n";
    while (written + qint64(chunk.size()) < targetBytes) {
        chunk += sentence(rng) + "\n";
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            written += qint64(chunk.size());
            chunk.clear();
        }
    }
    out << chunk;
    return path;
}

long residentKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

void resetPeak() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

enum class Layout { plain, csv, oneMessage };

void readTranscript(benchmark::State& state, Layout layout) {
    static QTemporaryDir dir;
    const QString path = layout == Layout::oneMessage ? generateOneMessage(dir.path())
                                                      : generate(dir.path(), layout == Layout::csv);
    const qint64 size = QFile(path).size();
    double peakRatio = 0;
    int messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const long before = residentKb("VmRSS:");
        state.ResumeTiming();
        auto t = std::make_unique<ChatTranscript>(ChatTranscript::read(path, std::nullopt));
        state.PauseTiming();
        const long peak = residentKb("VmHWM:");
        messages = t->messageCount;
        peakRatio = std::max(peakRatio, double(peak - before) * 1024.0 / double(size));
        benchmark::DoNotOptimize(t);
        t.reset(); // freeing the transcript is not part of reading it
        malloc_trim(0);
        state.ResumeTiming();
    }
    QFile::remove(path);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / (1024 * 1024);
    state.counters["messages"] = messages;
    state.counters["peak_RSS_over_file"] = peakRatio;
}

// A comma-separated file of 50 MB whose first cell opens a quote that never closes: it must fail, not hang.
void BM_ReadUnclosedQuote50MB(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString path = dir.path() + "/unclosed.txt";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the fixture");
        f.write("Date,User,Message\n\"");
        const QByteArray block = QByteArray("가나다 abc, \n").repeated(4096);
        for (qint64 written = 0; written < 50LL * 1024 * 1024; written += block.size())
            f.write(block);
    }
    const qint64 size = QFile(path).size();
    for (auto _ : state) {
        try {
            ChatTranscript::read(path, std::nullopt);
            state.SkipWithError("read an unclosed quote");
        } catch (const TranscriptError& e) {
            if (e.kind() != TranscriptError::Kind::malformedExport)
                state.SkipWithError("wrong error");
        }
    }
    QFile::remove(path);
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_ReadPlainText(benchmark::State& state) {
    readTranscript(state, Layout::plain);
}
void BM_ReadCommaSeparated(benchmark::State& state) {
    readTranscript(state, Layout::csv);
}
void BM_ReadOneLongMessage(benchmark::State& state) {
    readTranscript(state, Layout::oneMessage);
}

} // namespace

BENCHMARK(BM_ReadPlainText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadCommaSeparated)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadUnclosedQuote50MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadOneLongMessage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
