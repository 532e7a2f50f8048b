// Opening the thoughts screen over 20,000 highlights, the statistics dashboard over 10,000
// articles and the recycle bin over 10,000 binned articles, and one paint of the heatmap. Each
// open reports "ui_ms", the CPU time the UI thread spent from building the screen until its first
// paint of the loaded list (the database worker and the thread pool not counted), and
// "settle_ms", the same until nothing is left to do (the list's batched layout included); the
// benchmark's own time is the wall time.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "app/features/mine/activity_heatmap.h"
#include "app/features/mine/recycle_bin_screen.h"
#include "app/features/mine/stats_dashboard_screen.h"
#include "app/features/thoughts/thoughts_screen.h"
#include "bench/annotated_library.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "bench/screen_open.h"

#include <QApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Times the opening of three desktop screens over one shared library, with the bin's listing and a
// single heatmap paint beside them for comparison. The opens go through measureScreenOpen, which
// takes a function that builds the screen, one that tells when its data is there, and one that
// gives the number of items to report. The other two take the CPU time of the UI thread themselves
// and hand it to reportScreenOpen. The library is filled once in main and reached through a
// pointer that is valid only while the benchmarks run.
constexpr int kArticles = 10'000;

BinnedAnnotatedHome* screens = nullptr;
constexpr QSize kWindow(960, 760);

// The toast callback does nothing, as no message is to be shown during a measurement. The screen
// counts as loaded only when it has items, so the library must hold at least one highlight or note
// for that state to be reached.
void openThoughts(benchmark::State& state)
{
    measureScreenOpen<ThoughtsScreen>(
        state, kWindow,
        [] {
            return new ThoughtsScreen({.repository = &screens->home.repository,
                                       .annotationStore = &screens->home.annotationStore,
                                       .annotations = &screens->home.annotations,
                                       .database = &screens->home.db,
                                       .theme = &screens->theme,
                                       .clock = &Clock::system(),
                                       .toast = [](QWidget*, const QString&) {
                                       }});
        },
        [](ThoughtsScreen& screen) { return !screen.loading() && !screen.items().isEmpty(); },
        [](ThoughtsScreen& screen) { return screen.items().size(); });
}
BENCHMARK(openThoughts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dashboard is taken as loaded once its heatmap has days, so the library must hold some
// activity.
void openStatsDashboard(benchmark::State& state)
{
    measureScreenOpen<StatsDashboardScreen>(
        state, kWindow,
        [] {
            return new StatsDashboardScreen({.statistics = &screens->home.statistics,
                                             .theme = &screens->theme,
                                             .clock = &Clock::system()});
        },
        [](StatsDashboardScreen& screen) { return !screen.heatmap()->days().isEmpty(); },
        [](StatsDashboardScreen& screen) { return screen.heatmap()->days().size(); });
}
BENCHMARK(openStatsDashboard)->Unit(benchmark::kMillisecond)->UseRealTime();

// Asks the screen's own loaded flag and not whether it has items, so an empty bin would count as
// loaded too.
void openRecycleBin(benchmark::State& state)
{
    measureScreenOpen<RecycleBinScreen>(
        state, kWindow,
        [] {
            return new RecycleBinScreen({.repository = &screens->home.repository,
                                         .recycleBin = &screens->home.recycleBin,
                                         .theme = &screens->theme,
                                         .toast = [](QWidget*, const QString&) {
                                         }});
        },
        [](RecycleBinScreen& screen) { return screen.loaded(); },
        [](RecycleBinScreen& screen) { return screen.items().size(); });
}
BENCHMARK(openRecycleBin)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repository's listing alone, for comparison with the screen's open.
void listRecycleBin(benchmark::State& state)
{
    double uiMs = 0;
    qsizetype count = 0;
    for (auto _ : state) {
        // CPU time of this thread, so the time spent asleep waiting for the database isn't in it;
        // the wall time of the benchmark does include it.
        const double before = threadCpuMs();
        count = QCoro::waitFor(screens->home.recycleBin.listRecycleBin()).size();
        uiMs += threadCpuMs() - before;
    }
    // The same sum goes in for both figures: a bare listing has no first paint and no later layout
    // that could tell them apart.
    reportScreenOpen(state, uiMs, uiMs, count);
}
BENCHMARK(listRecycleBin)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen is built and loaded once, outside the loop, so that the iterations hold nothing but
// the drawing of a heatmap that has its data.
void paintHeatmap(benchmark::State& state)
{
    StatsDashboardScreen screen(
        {.statistics = &screens->home.statistics, .theme = &screens->theme, .clock = &Clock::system()});
    screen.resize(960, 760);
    screen.show();
    // Sleeps until events arrive instead of spinning. It leaves only when the activity is there,
    // so with a library without any it would wait forever.
    while (screen.heatmap()->days().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ActivityHeatmap* heatmap = screen.heatmap();
    // Twice the widget's size with a pixel ratio of 2, as on a high-density display: a heatmap of
    // 700 × 120 is drawn into 1,400 × 240 pixels. The size is read after the screen was shown and
    // loaded, and the ratio is set before the first render; without it the drawing would fill only
    // a quarter of the image.
    QImage image(heatmap->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        heatmap->render(&image);
        uiMs += threadCpuMs() - before;
    }
    reportScreenOpen(state, uiMs, uiMs, heatmap->days().size());
}
BENCHMARK(paintHeatmap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks the platform plugin when it is constructed.
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    // Declared after the application it needs and after the folder it lives in, so it is destroyed
    // before both.
    BinnedAnnotatedHome home(folder.path(), kArticles);
    screens = &home;

    runBenchmarks(argc, argv);
    screens = nullptr;
    return 0;
}
