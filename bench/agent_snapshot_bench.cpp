// Building and encoding the agent snapshot of 10,000 articles with 20,000 highlights (every other
// one with a thought) and 2,000 article notes. The benchmark's time is the wall time of one
// snapshot; "ui_gap_ms" is the longest stretch the UI thread's event loop was held meanwhile. A run
// fails above 5 s of wall time or 50 ms of holding.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/agent/content_snapshot.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "bench/annotated_library.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/event_loop_gaps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;

ContentSnapshotBuilder* builder = nullptr;

void buildAndEncode(benchmark::State& state)
{
    qsizetype bytes = 0;
    qint64 slowestMs = 0;
    EventLoopGaps gaps;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        bytes = QCoro::waitFor(builder->buildEncoded()).size();
        slowestMs = std::max(slowestMs, wall.elapsed());
    }
    gaps.stop();
    state.counters["ui_gap_ms"] = double(gaps.longestMs());
    state.counters["bytes"] = double(bytes);
    std::printf("slowest snapshot %lld ms, longest UI-thread stretch %lld ms, %lld bytes\n",
                static_cast<long long>(slowestMs), static_cast<long long>(gaps.longestMs()),
                static_cast<long long>(bytes));
    if (slowestMs > 5000)
        state.SkipWithError("a snapshot took more than 5 s");
    if (gaps.longestMs() > 50)
        state.SkipWithError("the UI thread was held above 50 ms");
}
BENCHMARK(buildAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    AppDatabase& db = home.db;
    fillAnnotatedLibrary(db, {.articles = kArticles});
    ContentSnapshotBuilder snapshots(db, Clock::system());
    builder = &snapshots;
    std::printf("library of %d articles with %d highlights\n", kArticles,
                kArticles * kAnnotatedHighlightsPerArticle);

    runBenchmarks(argc, argv);
    builder = nullptr;
    return 0;
}
