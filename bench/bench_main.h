#pragma once

#include <QtGlobal>
#include <benchmark/benchmark.h>

// The benchmarks' windows are drawn offscreen unless a platform is named: they run without a display.
inline void drawOffscreenUnlessNamed()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the benchmarks that Google Benchmark's flags on the command line pick, all by default.
inline void runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
