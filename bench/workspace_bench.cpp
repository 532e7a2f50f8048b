// One reload of the desktop workspace over a library of 10,000 and one of 50,000 articles in 20
// collections, each article with its folder and content file on disk and one in 200 with an image:
// the state alone, and the whole workspace on screen (sidebar, list pane and reader column rebuilt).
// Besides the wall time from the call to the stored result, each reports "ui_ms": the CPU time the
// UI thread spent on it (the database worker and the thread pool not counted), which is what
// decides whether the window stays responsive.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_article_filter.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "app/features/sync/content_lifecycle.h"
#include "app/features/sync/sync_gateway.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/cpu_time.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCollections = 20;
constexpr qint64 kDayMs = 86'400'000;
constexpr int kImageEvery = 200;

// The article folders as saves leave them: content.md, and for some an images folder.
void writeFolders(const QString& dataDir, int articles)
{
    for (int i = 0; i < articles; ++i) {
        // The folder name must equal the article id that fillLibrary derives from the same index,
        // since contentPath is built from that id.
        const QString folder = dataDir + u"/articles/"_s + QString::number(1'700'000'000'000LL + i);
        QDir().mkpath(folder);
        QFile content(folder + u"/content.md"_s);
        // Ends the program, because timings over a partly written library would mean nothing.
        if (!content.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(content.fileName()));
        content.write(u"# 一篇值得细读的文章\n\n本地优先的软件让数据留在自己的机器上。\n"_s.toUtf8());
        // The first image belongs to article 199, the next to 399: 50 images for 10,000 articles
        // and 250 for 50,000.
        if (i % kImageEvery == kImageEvery - 1) {
            QDir().mkpath(folder + u"/images"_s);
            QFile image(folder + u"/images/01.png"_s);
            if (!image.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(image.fileName()));
            // Three bytes of text, not a decodable picture.
            image.write("png");
        }
    }
}

void fillLibrary(AppDatabase& db, const QString& dataDir, int articles)
{
    // Files come before rows, so every contentPath stored below points to a file that exists.
    writeFolders(dataDir, articles);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QCoro::waitFor(db.transaction([now, dataDir, articles](DbSession& s) {
        for (int i = 0; i < articles; ++i) {
            const QString id = QString::number(1'700'000'000'000LL + i);
            // Twenty articles fall on each day, 72 minutes apart, so 10,000 span 500 days and
            // 50,000 span 2,500. Status repeats every 3 rows, the star every 7 and the progress
            // every 100; as these share no factor, every status occurs with and without a star.
            s.insert(articlesTable(), ArticlesCompanion::insert(
                                          id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s,
                                          now - qint64(i) * kDayMs / 20,
                                          {.url = u"https://example.com/posts/%1"_s.arg(i),
                                           .author = u"作者 %1"_s.arg(i % 97),
                                           .contentPath = dataDir + u"/articles/%1/content.md"_s.arg(id),
                                           .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s.repeated(3),
                                           .status = qint64(i % 3),
                                           .readProgress = (i % 100) / 100.0,
                                           .starred = qint64(i % 7 == 0),
                                           .updatedAt = u"2026-01-15T10:00:00.000"_s}));
        }
        for (int c = 0; c < kCollections; ++c) {
            const QString collectionId = u"col-%1"_s.arg(c);
            s.insert(collectionsTable(),
                     CollectionsCompanion::insert(collectionId, u"合集 %1"_s.arg(c), now));
            // Steps of 60 from the collection's own number: col-3 takes articles 3, 63, 123 and so
            // on. Remainders 0 to 19 are covered, so about a third of the articles are in exactly
            // one collection and the others in none.
            for (int i = c; i < articles; i += kCollections * 3) {
                s.insert(articleCollectionsTable(),
                         ArticleCollectionsCompanion::insert(QString::number(1'700'000'000'000LL + i),
                                                             collectionId, now - i));
            }
        }
    }));
}

// One library home with its workspace services, made on first use per size.
struct WorkspaceLibrary {
    // The members are built in the order of their declaration, each from earlier ones: home from
    // the folder's path, theme and lifecycle from home's preferences, sync from the lifecycle. The
    // body then fills the database and points deps at those members, so the object must stay where
    // it was made.
    WorkspaceLibrary(int articles)
        : home(folder.path())
        , theme(home.preferences)
        , lifecycle({.clock = Clock::system(),
                     .preferences = home.preferences,
                     .makers = noStorage,
                     .deviceIds = []() -> QCoro::Task<QString> {
                         co_return u"bench-device"_s;
                     }})
        , sync(lifecycle)
    {
        fillLibrary(home.db, home.dataDir, articles);
        deps.repository = &home.repository;
        deps.search = &home.search;
        deps.recycleBin = &home.recycleBin;
        deps.collections = &home.collections;
        deps.annotationStore = &home.annotationStore;
        deps.saveBus = &home.bus;
        deps.clock = &Clock::system();
        deps.theme = &theme;
        deps.sync = &sync;
        deps.toast = [](QWidget*, const QString&) {
        };
        deps.copyText = [](const QString&) {
        };
        deps.screens = DesktopWorkspaceScreens{};
        // Comes last, after every field above has been set.
        deps = deps.resolved();
    }

    // First, so that it is removed last, after the library home that keeps its files in it.
    QTemporaryDir folder;
    BenchLibraryHome home;
    PaperThemeController theme;
    // Left empty, so the lifecycle has no storage backend to make. It has to stand before
    // lifecycle, whose initializer uses it.
    const CloudBackendMakers noStorage;
    ContentLifecycle lifecycle;
    ContentLifecycleSyncGateway sync;
    DesktopWorkspaceDeps deps;
};

// Points to a map in main, not to a static one, so the libraries can be destroyed while
// QApplication still exists.
std::map<int, std::unique_ptr<WorkspaceLibrary>>* libraries = nullptr;

// Builds the library at the first call for a size and hands out the same one afterwards, also when
// the benchmark library calls a function again to settle its iteration count. The returned
// reference stays valid as the map grows, because each library has its own heap allocation.
// Benchmarks call this before their timed loop, so that the filling is not measured.
DesktopWorkspaceDeps& depsFor(const benchmark::State& state)
{
    const int articles = int(state.range(0));
    std::unique_ptr<WorkspaceLibrary>& library = (*libraries)[articles];
    if (!library) {
        library = std::make_unique<WorkspaceLibrary>(articles);
        std::printf("library of %d articles in %d collections\n", articles, kCollections);
    }
    return library->deps;
}

void report(benchmark::State& state, double uiMs, qsizetype listed)
{
    // kAvgIterations divides the sum by the number of iterations: 120 ms over 4 iterations is
    // reported as 30.
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    state.counters["listed"] = double(listed);
}

void reloadState(benchmark::State& state)
{
    DesktopWorkspaceShellState workspace(depsFor(state), DesktopLayoutMode::ThreePane);
    // The first reload fills an empty state and is left out of the timing; the loop measures
    // reloads of a state already loaded.
    QCoro::waitFor(workspace.reload());
    double uiMs = 0;
    for (auto _ : state) {
        // Read on the UI thread before and after. waitFor runs the event loop on this same thread,
        // so the handlers it calls are counted, while time spent waiting costs nothing.
        const double before = threadCpuMs();
        QCoro::waitFor(workspace.reload());
        uiMs += threadCpuMs() - before;
    }
    report(state, uiMs, workspace.visibleArticles().size());
}
// Real time decides the iteration count, since much of a reload is spent waiting for other threads
// and this thread's CPU time would understate it.
BENCHMARK(reloadState)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void reloadShownWorkspace(benchmark::State& state)
{
    DesktopWorkspaceShell shell(nullptr, DesktopLayoutMode::ThreePane, depsFor(state));
    // A fixed size keeps the area to be painted the same for both library sizes.
    shell.resize(1280, 820);
    shell.show();
    // Loads and fills the window once before timing, so that the loop measures rebuilds.
    QCoro::waitFor(shell.state().reload());
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QCoro::waitFor(shell.state().reload());
        // The rebuild it asked for, painted.
        QApplication::processEvents();
        uiMs += threadCpuMs() - before;
    }
    report(state, uiMs, shell.state().visibleArticles().size());
}
BENCHMARK(reloadShownWorkspace)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void reloadCollection(benchmark::State& state)
{
    DesktopWorkspaceShellState workspace(depsFor(state), DesktopLayoutMode::ThreePane);
    // Chosen before the first load. By the filling above, col-3 holds 167 of 10,000 articles and
    // 834 of 50,000.
    workspace.setSectionQuietly(DesktopNavSection::collection(u"col-3"_s));
    QCoro::waitFor(workspace.reload(true));
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QCoro::waitFor(workspace.reload());
        uiMs += threadCpuMs() - before;
    }
    report(state, uiMs, workspace.visibleArticles().size());
}
BENCHMARK(reloadCollection)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of a reload alone: wall time, and the processor time of every thread it used.
void readArticles(benchmark::State& state)
{
    ArticleRepository& repository = *depsFor(state).repository;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(repository.list()).size());
}
// Process CPU time is measured because the work happens on other threads too; the calling thread's
// time alone would leave that out.
BENCHMARK(readArticles)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void readCollections(benchmark::State& state)
{
    CollectionStore& collections = *depsFor(state).collections;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(collections.listCollections()).size());
}
BENCHMARK(readCollections)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void readPrimaryNames(benchmark::State& state)
{
    ArticleRepository& repository = *depsFor(state).repository;
    // The ids are gathered outside the loop, so the article query is not part of the timing. All
    // of them go into one call, 50,000 at the larger size. Inside the loop depsFor is just a map
    // lookup.
    QStringList ids;
    for (const Article& article : QCoro::waitFor(repository.list()))
        ids.append(article.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QCoro::waitFor(depsFor(state).collections->primaryCollectionNames(ids)).size());
}
BENCHMARK(readPrimaryNames)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// What the thread pool makes of the articles while the database reads the rest.
void filterOfLibrary(benchmark::State& state)
{
    // Read once, untimed. QList shares its data, so passing it on does not in itself copy the
    // articles; each iteration times a newly built filter.
    const QList<Article> articles = QCoro::waitFor(depsFor(state).repository->list());
    for (auto _ : state)
        benchmark::DoNotOptimize(DesktopArticleFilter(articles).articles().size());
}
BENCHMARK(filterOfLibrary)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    // Declared after app, so that an unwinding scope would also destroy the libraries first.
    std::map<int, std::unique_ptr<WorkspaceLibrary>> made;
    libraries = &made;
    runBenchmarks(argc, argv);
    // Destroys the libraries, with their widgets' services and temporary folders, while the
    // application object is still there.
    made.clear();
    libraries = nullptr;
    return 0;
}
