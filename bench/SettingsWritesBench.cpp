// What the settings file costs the main thread as it grows with the registered rooms (10, 10,000 and
// 100,000 of them stored), and how often it is written:
//   - a drag of the settings window, 40 moves one after the other as the window system sends them, then the
//     window left alone until its frame settles, then closed;
//   - one change of the display mode;
//   - one room added to the registered rooms.
// Times are the wall time and the main thread's processor time (which a loaded machine does not stretch);
// writes are counted as the file system sees them, each time the settings file is put in place.
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "FileWrites.h"
#include "ThreadCpuTimer.h"
#include "core/SavedRoom.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "platform/Preferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QUuid>

namespace {

using namespace benchdata;
using fixtures::FileWrites;

QList<SavedRoom> registeredRooms(int count) {
    QList<SavedRoom> rooms;
    rooms.reserve(count);
    const QDateTime exported(QDate(2024, 5, 2), QTime(9, 30), Qt::UTC);
    for (int i = 0; i < count; ++i)
        rooms.append({QUuid::createUuid(), QStringLiteral("가족 단톡방 %1").arg(i),
                      i % 2 ? std::optional(exported.addSecs(i)) : std::nullopt});
    return rooms;
}

void SettingsWithRegisteredRooms(benchmark::State& state) {
    const int roomCount = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillary.conf"));
        Preferences prefs(path);
        QList<SavedRoom> rooms = registeredRooms(roomCount);
        SavedRoom::store(rooms, prefs);
        state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
        FileWrites writes(path);

        ProductSettingsWindow holder(prefs);
        holder.show(QStringLiteral("Quillary"), [] { return new QWidget; });
        QMainWindow* window = holder.window();
        idle(1000);
        writes.take();

        // The drag: each move is handled before the next comes, as the window system sends them.
        EventLoopProbe probe;
        QElapsedTimer clock;
        clock.start();
        ThreadCpuTimer cpu;
        const QPoint start = window->pos();
        for (int step = 1; step <= 40; ++step) {
            window->move(start + QPoint(step * 4, step * 3));
            QCoreApplication::processEvents();
        }
        state.counters["drag_ms"] = double(clock.elapsed());
        state.counters["drag_cpu_ms"] = double(cpu.elapsedMs());
        state.counters["drag_writes"] = writes.take();
        state.counters["drag_stall_ms"] = double(probe.longestGapMs());
        // Left alone: the frame settles.
        probe.reset();
        idle(1500);
        state.counters["settle_writes"] = writes.take();
        state.counters["settle_stall_ms"] = double(probe.longestGapMs());
        window->close();
        idle(100);
        state.counters["close_writes"] = writes.take();

        clock.restart();
        cpu = ThreadCpuTimer();
        prefs.setValue(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
        state.counters["mode_ms"] = double(clock.elapsed());
        state.counters["mode_cpu_ms"] = double(cpu.elapsedMs());
        idle(100);
        state.counters["mode_writes"] = writes.take();

        rooms.append({QUuid::createUuid(), QStringLiteral("새 방"), std::nullopt});
        clock.restart();
        cpu = ThreadCpuTimer();
        SavedRoom::store(rooms, prefs);
        state.counters["room_added_ms"] = double(clock.elapsed());
        state.counters["room_added_cpu_ms"] = double(cpu.elapsedMs());
        idle(100);
        state.counters["room_added_writes"] = writes.take();
    }
}

BENCHMARK(SettingsWithRegisteredRooms)
    ->Arg(10)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchMain::runWith<QApplication>(argc, argv);
}
