// Quitting the real application while something is open or running (the end-to-end test's quits, each by
// its signal): the time from the signal until the whole process has ended, each quit started anew a few
// times; `Time` is the mean, `longest_ms` the longest. The optimised build ends within a second whatever is
// open; the test bounds the quit only loosely, as a busy machine or the sanitizers' build take longer. The
// quit command is left out: it ends through the same quit as the signals, on a timer of the probe's.
#include "BenchMain.h"
#include "RunningApp.h"
#include "window/QuillaryApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <string>

namespace {

void QuitWith(benchmark::State& state, const runningApp::Home& home, const runningApp::Quit& quit) {
    qint64 longest = 0;
    for (auto _ : state) {
        // A room that an earlier start's export left would be tidied at the start, not by the quit.
        if (!quit.room.isEmpty())
            QDir(quit.room).removeRecursively();
        QProcess app;
        const bool there = home.start(app, quit.open) &&
                           home.waitFor(app, [&] { return home.probed().contains(quit.shown); }) &&
                           (!quit.ready || home.waitFor(app, quit.ready));
        if (!there) {
            state.SkipWithError("the application did not get there");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(app.processId()), quit.signal);
        if (!app.waitForFinished(30000)) {
            state.SkipWithError("the application did not end");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longest = std::max(longest, clock.elapsed());
    }
    state.counters["longest_ms"] = double(longest);
}

} // namespace

int main(int argc, char** argv) {
    benchMain::offscreenUnlessNamed();
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();
    const runningApp::Home home;
    const std::vector<runningApp::Quit> quits = runningApp::quits(home);
    for (const runningApp::Quit& quit : quits)
        if (quit.signal)
            benchmark::RegisterBenchmark(("QuitWith/" + std::string(quit.what)).c_str(), QuitWith,
                                         std::cref(home), std::cref(quit))
                ->Iterations(5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    return benchMain::run(argc, argv);
}
