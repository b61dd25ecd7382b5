// Two calls the main window makes that reach outside the process, timed on the main thread:
//   - showing a file in the file manager while the file manager starts up (it answers after 800 ms), on a
//     D-Bus daemon of the benchmark's own: the time the call takes and the longest main-thread gap until the
//     file manager has answered;
//   - the start-up tidying of cut-off exports in an export folder of 2,000 room folders, each with
//     transcripts, PDFs and the temporary folder of an export the last quit cut off, with and without one
//     room folder held for a second by a running export of another instance: the time `appear` takes and the
//     longest main-thread gap until the tidying is done.
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "PrivateBus.h"
#include "appmodel/Desktop.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "core/ChatExport.h"
#include "platform/DirHandle.h"
#include "platform/Preferences.h"
#include "platform/WorkerPools.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <thread>

namespace {

using namespace benchdata;

// A file manager that takes its time to come up before it shows the file; it lives on a thread of its own.
class StartingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::atomic<int> answered{0};

public slots:
    void ShowItems(const QStringList&, const QString&) {
        QThread::msleep(800);
        ++answered;
    }
};

struct NoOpening : Desktop {
    bool open(const QUrl&) override { return true; }
};

void RevealWhileTheFileManagerStarts(benchmark::State& state) {
    // The daemon must be running before the session bus is first used: both the desktop and the file
    // manager find it through the address in the environment.
    static privatebus::Bus bus;
    static const QString address = bus.start();
    if (address.isEmpty()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    QThread managerThread;
    managerThread.start();
    auto* manager = new StartingFileManager;
    manager->moveToThread(&managerThread);
    QDBusConnection managerBus = QDBusConnection::connectToBus(
        QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("starting-file-manager"));
    managerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), manager,
                              QDBusConnection::ExportAllSlots);
    managerBus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    NoOpening desktop;
    for (auto _ : state) {
        const int before = manager->answered;
        EventLoopProbe watchdog;
        QElapsedTimer clock;
        clock.start();
        desktop.reveal(QStringLiteral("/home/someone/Quillary/가족/가족_2024-05-02_211000.pdf"));
        const qint64 callMs = clock.elapsed();
        spinUntil([&] { return manager->answered > before; });
        QThread::msleep(5);
        idle(50);
        state.counters["reveal_call_ms"] = double(callMs);
        state.counters["answer_ms"] = double(clock.elapsed());
        state.counters["longest_main_thread_gap_ms"] = double(watchdog.longestGapMs());
    }
    managerBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("starting-file-manager"));
    managerThread.quit();
    managerThread.wait();
    delete manager;
}

constexpr int rooms = 2000;

void StartUpTidying(benchmark::State& state) {
    const bool held = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString exports = dir.filePath(QStringLiteral("exports"));
        const QString root = exports + QLatin1Char('/') + ChatExport::rootFolderName;
        for (int i = 0; i < rooms; ++i) {
            const QString room = root + QStringLiteral("/방 %1").arg(i);
            const QString cut = room + QLatin1Char('/') + ChatExport::temporaryFolderPrefix +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QDir().mkpath(cut);
            QDir().mkpath(room + QStringLiteral("/첨부"));
            for (int t = 0; t < 3; ++t) {
                QFile transcript(room + QStringLiteral("/방 %1_2024-05-0%2_211000.txt").arg(i).arg(t + 1));
                transcript.open(QIODevice::WriteOnly);
                transcript.write("방 님과 카카오톡 대화\n");
                QFile pdf(room + QStringLiteral("/방 %1_2024-05-0%2_211000.pdf").arg(i).arg(t + 1));
                pdf.open(QIODevice::WriteOnly);
                pdf.write("%PDF-1.4\n%%EOF\n");
            }
            QFile partial(cut + QStringLiteral("/방 %1.pdf").arg(i));
            partial.open(QIODevice::WriteOnly);
            partial.write(QByteArray(4096, 'x'));
        }
        std::atomic<bool> holding{false};
        std::thread holder;
        if (held) {
            holder = std::thread([&] {
                const fsx::DirHandle folder = fsx::DirHandle::open(root + QStringLiteral("/방 7"));
                folder.lock(true);
                holding = true;
                QThread::msleep(1000);
                folder.unlock();
            });
            while (!holding)
                QThread::msleep(1);
        }
        Preferences prefs(dir.filePath(QStringLiteral("defaults.ini")));
        prefs.setValue(ArchiveState::exportFolderKey, exports);
        State<bool> showingAdd(false);
        QuillAccessibilityAccess access([] { return true; });
        RoomBoardModel board(
            showingAdd.binding(), QStringLiteral("김민수"), [] {}, [](bool) {}, prefs,
            dir.filePath(QStringLiteral("Downloads")), access);
        state.ResumeTiming();

        EventLoopProbe watchdog;
        QElapsedTimer clock;
        clock.start();
        board.appear();
        const qint64 appearMs = clock.elapsed();
        const auto tidied = [&] {
            return QDir(root + QStringLiteral("/방 7"))
                       .entryList({ChatExport::temporaryFolderPrefix + QLatin1Char('*')},
                                  QDir::Dirs | QDir::Hidden)
                       .isEmpty() &&
                   QDir(root + QStringLiteral("/방 %1").arg(rooms - 1))
                       .entryList({ChatExport::temporaryFolderPrefix + QLatin1Char('*')},
                                  QDir::Dirs | QDir::Hidden)
                       .isEmpty();
        };
        spinUntil(tidied);
        const qint64 tidiedMs = clock.elapsed();
        idle(100);
        state.counters["rooms"] = rooms;
        state.counters["appear_ms"] = double(appearMs);
        state.counters["tidied_ms"] = double(tidiedMs);
        state.counters["longest_main_thread_gap_ms"] = double(watchdog.longestGapMs());
        state.PauseTiming();
        if (holder.joinable())
            holder.join();
        workerPools::utility()->waitForDone();
        state.ResumeTiming();
    }
}

BENCHMARK(RevealWhileTheFileManagerStarts)->Iterations(3)->Unit(benchmark::kMillisecond);
// 0: no folder held; 1: one room folder held for a second by a running export.
BENCHMARK(StartUpTidying)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchMain::runWith<QGuiApplication>(argc, argv);
}

#include "MainThreadCallsBench.moc"
