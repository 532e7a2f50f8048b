// Opening the "我的" tab and the recall screen over 10,000 articles with 20,000 highlights (and
// 10,000 articles in the recycle bin). Each open reports "ui_ms", the CPU time the UI thread spent
// from building the screen until its first paint with the figures or the first card shown (the
// database worker and the thread pool not counted), and "settle_ms", the same until nothing is
// left to do; the benchmark's own time is the wall time.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "app/features/mine/mine_screen.h"
#include "app/features/mine/recall_screen.h"
#include "app/ui/app_toast.h"
#include "bench/annotated_library.h"
#include "bench/bench_library_home.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;

struct Library {
    ArticleRepository* repository = nullptr;
    AppDatabase* database = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
};
Library library;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void report(benchmark::State& state, double uiMs, double settleMs, qsizetype listed)
{
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    state.counters["settle_ms"] = benchmark::Counter(settleMs, benchmark::Counter::kAvgIterations);
    state.counters["listed"] = double(listed);
}

// Builds a screen, waits (without spinning) until `ready`, paints it once, then lets it settle.
template <typename Screen>
void measureOpen(benchmark::State& state, const std::function<Screen*()>& make,
                 const std::function<bool(Screen&)>& ready, const std::function<qsizetype(Screen&)>& listed)
{
    double uiMs = 0;
    double settleMs = 0;
    qsizetype count = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        std::unique_ptr<Screen> screen(make());
        screen->resize(390, 844);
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
    report(state, uiMs, settleMs, count);
}

void openMineTab(benchmark::State& state)
{
    measureOpen<MineScreen>(
        state,
        [] {
            MineScreenDeps deps;
            deps.repository = library.repository;
            deps.theme = library.theme;
            deps.toast = library.toast;
            return new MineScreen(std::move(deps));
        },
        [](MineScreen& screen) { return screen.stats().has_value(); },
        [](MineScreen& screen) { return qsizetype(screen.stats()->highlights + screen.stats()->notes); });
}
BENCHMARK(openMineTab)->Unit(benchmark::kMillisecond)->UseRealTime();

void openRecall(benchmark::State& state)
{
    measureOpen<RecallScreen>(
        state,
        [] {
            return new RecallScreen({.repository = library.repository,
                                     .database = library.database,
                                     .theme = library.theme,
                                     .clock = &Clock::system()});
        },
        [](RecallScreen& screen) { return !screen.loading(); },
        [](RecallScreen& screen) { return screen.pool().size(); });
}
BENCHMARK(openRecall)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    AppDatabase& db = home.db;
    Preferences& preferences = home.preferences;
    ArticleRepository& repository = home.repository;
    fillAnnotatedLibrary(db, {.articles = kArticles, .withRecycleBin = true});
    PaperThemeController theme(preferences);
    AppToast toast(Clock::system());
    library = {&repository, &db, &theme, &toast};
    std::printf("library of %d articles with %d highlights, and %d articles in the recycle bin\n", kArticles,
                kArticles * kAnnotatedHighlightsPerArticle, kArticles);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    library = {};
    return 0;
}
