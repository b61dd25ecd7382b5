// A drawer download of 45 videos of 8 MB each against the simulated messenger, with the Downloads folder on
// another file system than the export folder (tmpfs against the disk), so that placing each batch in the room
// folder is a byte copy; and on the same file system (a rename) for comparison. A probe timer on the main
// thread records the longest gap between its ticks (the longest time the window could not respond), leaving
// out the gaps in which the simulated messenger itself writes a batch into Downloads.
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "automation/KakaoDrawer.h"
#include "platform/Clock.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using namespace benchdata;

constexpr int videos = 45;
constexpr int videoBytes = 8 * 1024 * 1024;

void VideosIntoTheRoomFolder(benchmark::State& state) {
    const bool otherFileSystem = state.range(0) != 0;
    for (auto _ : state) {
        QTemporaryDir disk;
        QTemporaryDir memory(QStringLiteral("/dev/shm/quillary-bench-XXXXXX"));
        const QString home = disk.filePath(QStringLiteral("home"));
        os::Services services;
        services.home = home;
        services.fullName = QStringLiteral("김민수");
        services.downloads = otherFileSystem ? memory.filePath(QStringLiteral("Downloads"))
                                             : home + QStringLiteral("/Downloads");
        services.volumeNameOf = [](const QString&) { return QStringLiteral("Macintosh HD"); };
        QDir().mkpath(services.downloads);
        QDir().mkpath(disk.filePath(QStringLiteral("export")));

        sim::Scenario scenario;
        scenario.running = true;
        sim::Room room;
        room.id = 1;
        room.displayName = QStringLiteral("가족");
        room.participants = {QStringLiteral("엄마")};
        for (int i = 0; i < videos; ++i) {
            sim::MediaItem item;
            item.month = QStringLiteral("2024년 5월");
            item.kind = sim::MediaKind::video;
            room.media.push_back(item);
        }
        scenario.rooms = {room};
        scenario.itemContent = [](const sim::Room&, bool, int index) {
            return QByteArray(videoBytes, char('a' + index % 26));
        };

        VirtualClock clock;
        sim::SimDesktop desk(clock, services, scenario);
        desk.messenger().userOpenDrawer(room.id, true);
        desk.activate(*desk.messengerPid());
        clock.runFor(std::chrono::milliseconds(100));

        const qint32 pid = *desk.messengerPid();
        KakaoDrawer drawer;
        drawer.app = pid;
        drawer.root = AXNode(desk.applicationElement(pid));
        drawer.window = AXNode(desk.handle(desk.messenger().drawerWindow()));
        drawer.roomName = room.displayName;
        drawer.matchedName = room.displayName;
        drawer.media = true;
        drawer.destination = disk.filePath(QStringLiteral("export/Quillary/가족/첨부"));
        drawer.platform = KakaoPlatform::of(desk, clock, services);

        EventLoopProbe watchdog;
        desk.on(sim::Hook::downloadStarted, [&](const sim::HookEvent&) { watchdog.skipGap(); });
        QElapsedTimer wall;
        wall.start();
        const KakaoDrawer::DownloadResult result = clock.run(drawer.downloadAll());
        state.counters["wall_ms"] = double(wall.elapsed());
        state.counters["organized"] = result.organized;
        state.counters["MB"] = double(videos) * videoBytes / (1024 * 1024);
        state.counters["longest_main_thread_gap_ms"] = double(watchdog.longestGapMs());
    }
}

// 0: the same file system (a rename); 1: tmpfs against the disk (a byte copy).
BENCHMARK(VideosIntoTheRoomFolder)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchMain::runWith<QApplication>(argc, argv);
}
