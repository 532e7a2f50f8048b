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
#include "bench/bench_main.h"
#include "bench/screen_open.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;

BinnedAnnotatedHome* screens = nullptr;
AppToast* toast = nullptr;
constexpr QSize kPhone(390, 844);

void openMineTab(benchmark::State& state)
{
    measureScreenOpen<MineScreen>(
        state, kPhone,
        [] {
            MineScreenDeps deps;
            deps.readingStatistics = &screens->home.statistics;
            deps.theme = &screens->theme;
            deps.toast = toast;
            return new MineScreen(std::move(deps));
        },
        [](MineScreen& screen) { return screen.stats().has_value(); },
        [](MineScreen& screen) { return qsizetype(screen.stats()->highlights + screen.stats()->notes); });
}
BENCHMARK(openMineTab)->Unit(benchmark::kMillisecond)->UseRealTime();

void openRecall(benchmark::State& state)
{
    measureScreenOpen<RecallScreen>(
        state, kPhone,
        [] {
            return new RecallScreen({.repository = &screens->home.repository,
                                     .database = &screens->home.db,
                                     .theme = &screens->theme,
                                     .clock = &Clock::system()});
        },
        [](RecallScreen& screen) { return !screen.loading(); },
        [](RecallScreen& screen) { return screen.pool().size(); });
}
BENCHMARK(openRecall)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BinnedAnnotatedHome home(folder.path(), kArticles);
    AppToast shownToasts(Clock::system());
    screens = &home;
    toast = &shownToasts;

    runBenchmarks(argc, argv);
    screens = nullptr;
    toast = nullptr;
    return 0;
}
