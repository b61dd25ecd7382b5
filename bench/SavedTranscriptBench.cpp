// Lists a generated export folder of 10,000 saved transcripts of 20 KB each from a warm cache. Reports files
// per second and the bytes read per file (from /proc/self/io), which must stay within the 8192-byte prefix.
#include "core/SavedTranscript.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int fileCount = 10'000;
constexpr int fileBytes = 20 * 1024;

// Takes the process's running total of bytes returned by read calls, which counts reads served
// from the page cache too, so a warm cache still shows what a listing asks for. Gives -1 when the
// file can't be opened or has no such line.
qint64 bytesRead() {
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

QString folder() {
    static QTemporaryDir dir;
    // The static initialiser fills the folder on the first call only; the static directory is
    // removed when the process exits.
    static const bool made = [] {
        const QStringList rooms{"가족", "친구들", "회사 팀", "Family", "동호회"};
        QByteArray body;
        while (body.size() < fileBytes)
            body += "[홍길동] [오후 3:04] 오늘 회의는 3시에 해요 see you there\n";
        // The loop overshoots, so the cut sets the exact size and may split a multi-byte character
        // at the end.
        body.truncate(fileBytes);
        QDateTime t(QDate(2020, 1, 1), QTime(0, 0));
        for (int i = 0; i < fileCount; ++i) {
            const QString room = rooms[i % rooms.size()];
            // Steps of an hour plus 0 to 6 seconds give varied stamps: i = 0 makes
            // 가족_2020-01-01_010000_2.txt, i = 1 makes 친구들_2020-01-01_020001.txt.
            t = t.addSecs(3600 + i % 7);
            const QString name =
                room + "_" + t.toString("yyyy-MM-dd_HHmmss") + (i % 10 == 0 ? "_2" : "") + ".txt";
            QFile f(dir.path() + "/" + name);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write((room + " 카카오톡 대화\n").toUtf8());
            f.write(body);
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

void BM_ListArchive(benchmark::State& state) {
    const QString dir = folder();
    (void)SavedTranscript::list(dir); // warm the cache
    qint64 read = 0;
    int listed = 0;
    for (auto _ : state) {
        const qint64 before = bytesRead();
        const QList<SavedTranscript> list = SavedTranscript::list(dir);
        // Holds the last iteration's difference, including the few bytes of the earlier counter
        // reading itself, negligible over 10,000 files.
        read = bytesRead() - before;
        listed = int(list.size());
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
    state.counters["listed"] = listed;
    state.counters["bytes_read_per_file"] = double(read) / fileCount;
    state.counters["files_per_s"] =
        benchmark::Counter(double(fileCount), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_ListArchive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
