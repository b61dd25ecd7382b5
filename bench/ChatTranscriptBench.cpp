// Reads generated transcripts of about 100 MB in each layout, and one made of a single long message. Reports
// throughput, the time relative to a floor measured on the same file in the same run (splitting the bytes
// into lines with memchr and decoding each to UTF-16 with the reader's decoder), and the peak resident memory
// of the read itself (the peak is reset before each read) relative to the file size. The hostile shapes
// (one-letter lines, short messages, one huge line, a sparse file of zeros) report their memory ratio too.
#include "ProcessStatus.h"
#include "core/ChatTranscript.h"
#include "platform/FileSystemError.h"
#include "platform/Text.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// CPU time of this thread: the machine is shared, and time spent waiting for a core is nobody's cost.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least any reader must do with the file: find every line end with memchr and decode each line to UTF-16
// with the reader's own decoder. The bytes are in memory before the clock starts.
double floorSeconds(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    std::vector<char16_t> out(size_t(bytes.size()) + 16);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const double start = cpuSeconds();
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        qsizetype units = 0;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* lineEnd = lf ? lf : end;
            units += text::decodeUtf8Into(QByteArrayView(p, lineEnd - p), out.data());
            p = lf ? lf + 1 : end;
        }
        benchmark::DoNotOptimize(units);
        benchmark::ClobberMemory();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

struct Outcome {
    double peakRatio = 0;
    QString result; // "n messages" or the error
};

// One read of `path`, its peak memory over the file size and how it ended. The transcript's freeing is not
// part of the read.
Outcome measuredRead(const QString& path, double* seconds = nullptr) {
    const qint64 size = QFile(path).size();
    malloc_trim(0);
    fixtures::resetPeakResident();
    const long before = fixtures::statusKb("VmRSS:");
    Outcome o;
    const double start = cpuSeconds();
    try {
        auto t = std::make_unique<ChatTranscript>(ChatTranscript::read(path, std::nullopt));
        if (seconds)
            *seconds = cpuSeconds() - start;
        o.result = QString::number(t->messageCount) + " messages";
        o.peakRatio = double(fixtures::statusKb("VmHWM:") - before) * 1024.0 / double(size);
        benchmark::DoNotOptimize(t);
    } catch (const TranscriptError& e) {
        o.peakRatio = double(fixtures::statusKb("VmHWM:") - before) * 1024.0 / double(size);
        o.result = "TranscriptError " + QString::number(int(e.kind()));
    } catch (const FileSystemError& e) {
        o.peakRatio = double(fixtures::statusKb("VmHWM:") - before) * 1024.0 / double(size);
        o.result = "FileSystemError";
    } catch (const std::exception& e) {
        o.peakRatio = double(fixtures::statusKb("VmHWM:") - before) * 1024.0 / double(size);
        o.result = QString("undeclared ") + e.what();
    }
    malloc_trim(0);
    return o;
}

enum class Layout { plain, csv, oneMessage };

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

void readTranscript(benchmark::State& state, Layout layout) {
    const QString path = layout == Layout::oneMessage ? generateOneMessage(workDir().path())
                                                      : generate(workDir().path(), layout == Layout::csv);
    const qint64 size = QFile(path).size();
    const double floor = floorSeconds(path);
    double peakRatio = 0;
    double best = 1e9;
    QString result;
    for (auto _ : state) {
        double seconds = 0;
        const Outcome o = measuredRead(path, &seconds);
        // The read alone, in CPU time: not the freeing of the transcript, not the wait for a core.
        state.SetIterationTime(seconds);
        peakRatio = std::max(peakRatio, o.peakRatio);
        best = std::min(best, seconds);
        result = o.result;
    }
    QFile::remove(path);
    state.SetBytesProcessed(state.iterations() * size);
    state.SetLabel(result.toStdString());
    state.counters["file_MB"] = double(size) / (1024 * 1024);
    state.counters["floor_MB_per_s"] = double(size) / (1024 * 1024) / floor;
    state.counters["best_over_floor"] = best / floor;
    state.counters["best_MB_per_s"] = double(size) / (1024 * 1024) / best;
    state.counters["peak_RSS_over_file"] = peakRatio;
}

// A comma-separated file of 50 MB whose first cell opens a quote that never closes: it must fail, not hang.
void BM_ReadUnclosedQuote50MB(benchmark::State& state) {
    const QString path = workDir().path() + "/unclosed.txt";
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

// Shapes that cost memory out of proportion to their size: each is written once and read once, and reports
// its peak over the file size and how the read ended.
QString writeRepeated(const QString& name, const QByteArray& head, const QByteArray& block, qint64 bytes) {
    const QString path = workDir().path() + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(head);
    const QByteArray chunk = block.repeated(qsizetype(std::max<qint64>(1, (1 << 20) / block.size())));
    for (qint64 written = head.size(); written < bytes; written += chunk.size())
        f.write(chunk);
    return path;
}

void memoryCase(benchmark::State& state, const QString& path) {
    if (path.isEmpty())
        return state.SkipWithError("cannot write the fixture");
    Outcome o;
    for (auto _ : state)
        o = measuredRead(path);
    state.counters["file_MB"] = double(QFile(path).size()) / (1024 * 1024);
    state.counters["peak_RSS_over_file"] = o.peakRatio;
    state.SetLabel(o.result.toStdString());
    QFile::remove(path);
}

// 10 MB of one-letter lines: five million notices, and no message.
void BM_MemoryOneLetterLines(benchmark::State& state) {
    memoryCase(state, writeRepeated("letters.txt", {}, "a\n", 10 << 20));
}
// 50 MB of short message lines.
void BM_MemoryShortMessages(benchmark::State& state) {
    memoryCase(state, writeRepeated("short.txt", {}, "[a] [1:00] x\n", 50 << 20));
}
// One message of a single 200 MB line.
void BM_MemoryHugeLine(benchmark::State& state) {
    memoryCase(state, writeRepeated("huge.txt", "[a] [1:00] ", "x", 200 << 20));
}
// A sparse file of 512 MB of zeros: one line of NUL characters, and no message.
void BM_MemorySparseZeros(benchmark::State& state) {
    const QString path = workDir().path() + "/zeros.txt";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(512LL << 20))
            return state.SkipWithError("cannot write the fixture");
    }
    memoryCase(state, path);
}

} // namespace

// Five reads each: the machine is shared, and the best of a few is the steadiest figure of the read's own
// cost.
BENCHMARK(BM_ReadPlainText)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ReadCommaSeparated)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ReadUnclosedQuote50MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadOneLongMessage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_MemoryOneLetterLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryShortMessages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryHugeLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemorySparseZeros)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
