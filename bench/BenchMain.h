#pragma once

// How a benchmark program starts and runs its benchmarks.

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace benchMain {

// Windows are drawn offscreen unless a platform is named (a desktop session names its own).
inline void offscreenUnlessNamed() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the registered benchmarks with the command line's options.
inline int run(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A whole `main`: the application object of type `Application`, `setUp` once it stands, then the benchmarks.
template <typename Application> int runWith(int argc, char** argv, void (*setUp)() = nullptr) {
    offscreenUnlessNamed();
    Application application(argc, argv);
    if (setUp)
        setUp();
    return run(argc, argv);
}

} // namespace benchMain
