#pragma once

#include "tests/support/cpu_time.h"

#include <QCoreApplication>
#include <QSize>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

// The counters of a screen's open: "ui_ms", the CPU time the UI thread spent until the first
// paint of the loaded screen; "settle_ms", the same until nothing was left to do; "listed", how
// many things it shows.
inline void reportScreenOpen(benchmark::State& state, double uiMs, double settleMs, qsizetype listed)
{
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    state.counters["settle_ms"] = benchmark::Counter(settleMs, benchmark::Counter::kAvgIterations);
    state.counters["listed"] = double(listed);
}

// Builds a screen of `size`, waits (without spinning) until `ready`, paints it once, then lets it
// settle; the screen's teardown is not timed.
template <typename Screen>
void measureScreenOpen(benchmark::State& state, QSize size, const std::function<Screen*()>& make,
                       const std::function<bool(Screen&)>& ready,
                       const std::function<qsizetype(Screen&)>& listed)
{
    double uiMs = 0;
    double settleMs = 0;
    qsizetype count = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        std::unique_ptr<Screen> screen(make());
        screen->resize(size);
        screen->show();
        while (!ready(*screen))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        screen->repaint();
        uiMs += threadCpuMs() - before;
        QCoreApplication::processEvents();
        settleMs += threadCpuMs() - before;
        count = listed(*screen);
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    reportScreenOpen(state, uiMs, settleMs, count);
}
