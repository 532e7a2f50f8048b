// One reload of the desktop workspace over a library of 10,000 articles in 20 collections: the
// state alone, and the whole workspace on screen (sidebar, list pane and reader column rebuilt).
// Besides the wall time from the call to the stored result, each reports "ui_ms": the CPU time the
// UI thread spent on it (the database worker and the thread pool not counted), which is what
// decides whether the window stays responsive.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_sync_gateway.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "app/features/sync/content_lifecycle.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/cpu_time.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;
constexpr int kCollections = 20;
constexpr qint64 kDayMs = 86'400'000;

DesktopWorkspaceDeps* workspaceDeps = nullptr;

void fillLibrary(AppDatabase& db)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QCoro::waitFor(db.transaction([now](DbSession& s) {
        for (int i = 0; i < kArticles; ++i) {
            const QString id = QString::number(1'700'000'000'000LL + i);
            s.insert(articlesTable(), ArticlesCompanion::insert(
                                          id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s,
                                          now - qint64(i) * kDayMs / 20,
                                          {.url = u"https://example.com/posts/%1"_s.arg(i),
                                           .author = u"作者 %1"_s.arg(i % 97),
                                           .contentPath = u"/data/articles/%1/content.md"_s.arg(id),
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
            for (int i = c; i < kArticles; i += kCollections * 3) {
                s.insert(articleCollectionsTable(),
                         ArticleCollectionsCompanion::insert(QString::number(1'700'000'000'000LL + i),
                                                             collectionId, now - i));
            }
        }
    }));
}

void report(benchmark::State& state, double uiMs, qsizetype listed)
{
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    state.counters["listed"] = double(listed);
}

void reloadState(benchmark::State& state)
{
    DesktopWorkspaceShellState workspace(*workspaceDeps, DesktopLayoutMode::ThreePane);
    QCoro::waitFor(workspace.reload());
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QCoro::waitFor(workspace.reload());
        uiMs += threadCpuMs() - before;
    }
    report(state, uiMs, workspace.visibleArticles().size());
}
BENCHMARK(reloadState)->Unit(benchmark::kMillisecond)->UseRealTime();

void reloadShownWorkspace(benchmark::State& state)
{
    DesktopWorkspaceShell shell(nullptr, DesktopLayoutMode::ThreePane, *workspaceDeps);
    shell.resize(1280, 820);
    shell.show();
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
BENCHMARK(reloadShownWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime();

void reloadCollection(benchmark::State& state)
{
    DesktopWorkspaceShellState workspace(*workspaceDeps, DesktopLayoutMode::ThreePane);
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
BENCHMARK(reloadCollection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    AppDatabase& db = home.db;
    Preferences& preferences = home.preferences;
    SaveBus& bus = home.bus;
    ArticleRepository& repository = home.repository;
    fillLibrary(db);

    PaperThemeController theme(preferences);
    const CloudBackendMakers noStorage;
    ContentLifecycle lifecycle({.clock = Clock::system(), .preferences = preferences, .makers = noStorage});
    ContentLifecycleSyncGateway sync(lifecycle);
    DesktopWorkspaceDeps deps;
    deps.repository = &repository;
    deps.saveBus = &bus;
    deps.clock = &Clock::system();
    deps.theme = &theme;
    deps.sync = &sync;
    deps.toast = [](QWidget*, const QString&) {
    };
    deps.copyText = [](const QString&) {
    };
    deps.screens = DesktopWorkspaceScreens{};
    deps = deps.resolved();
    workspaceDeps = &deps;
    std::printf("library of %d articles in %d collections\n", kArticles, kCollections);

    runBenchmarks(argc, argv);
    workspaceDeps = nullptr;
    return 0;
}
