// The phone library over 10,000 articles, shown in a 390 × 844 tab shell: a reload (the library
// read, the list composed and laid out) and a switch of the filter chip. Each reports "ui_ms": the
// CPU time the UI thread spent on it (the database worker not counted), which must stay under
// 50 ms for the list to feel immediate.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "app/features/shell/phone/library_screen.h"
#include "app/features/shell/phone/phone_tab_shell.h"
#include "app/ui/app_toast.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/cpu_time.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Times the phone library's reload and filter switch on a real tab shell, and splits the reload
// into parts: the repository's read alone, the reload without its paint, and the whole. main fills
// the database once and gathers the services in one deps object, from which the benchmarks build
// their own window. All of them add up the CPU time of the UI thread over the iterations and
// report the mean, while the benchmark's own time remains wall time.
constexpr int kArticles = 10'000;
constexpr qint64 kDayMs = 86'400'000;

PhoneTabShellDeps* phoneDeps = nullptr;

// Inserts rows only: the content paths name files that are not written here, which is enough for a
// list made from the rows. Articles lie 72 minutes apart, so the list spans about 500 days;
// statuses take turns in threes and every seventh article is starred.
void fillPhoneLibrary(AppDatabase& db)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QCoro::waitFor(db.transaction([now](DbSession& s) {
        for (int i = 0; i < kArticles; ++i) {
            const QString id = QString::number(1'700'000'000'000LL + i);
            s.insert(articlesTable(), ArticlesCompanion::insert(
                                          id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s,
                                          now - qint64(i) * kDayMs / 20,
                                          {.url = u"https://example.com/posts/%1"_s.arg(i),
                                           .contentPath = u"/data/articles/%1/content.md"_s.arg(id),
                                           .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s.repeated(3),
                                           .status = qint64(i % 3),
                                           .readProgress = (i % 100) / 100.0,
                                           .starred = qint64(i % 7 == 0),
                                           .updatedAt = u"2026-01-15T10:00:00.000"_s}));
        }
    }));
}

// A shown shell that has already loaded and painted when the constructor returns, so the first
// timed iteration is a reload like the others and not the first fill. phoneDeps must be set before
// one is made.
struct PhoneWindow {
    PhoneWindow()
        : shell(*phoneDeps, nullptr)
    {
        shell.resize(390, 844);
        shell.show();
        QCoro::waitFor(state().reload());
        // Works off the events that showing and loading left behind; otherwise the first iteration
        // would pay for them.
        QApplication::processEvents();
    }
    // The reference belongs to the library screen inside the shell, so it must not outlive the
    // window.
    LibraryScreenState& state() { return shell.library()->state(); }
    PhoneTabShell shell;
};

// Times the reload together with the repaint that follows. Its difference from
// phoneReloadUnpainted is what rebuilding and painting the list cost.
void phoneReload(benchmark::State& state)
{
    PhoneWindow window;
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QCoro::waitFor(window.state().reload());
        // The rebuild it asked for, painted.
        QApplication::processEvents();
        uiMs += threadCpuMs() - before;
    }
    // uiMs is the sum over the run, and kAvgIterations divides it by the number of iterations: 320
    // ms over 10 iterations is reported as 32.
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    // Shows how many articles the list really held, so that a quick time over an empty list would
    // be noticed.
    state.counters["listed"] = double(window.state().view().visible.size());
}
BENCHMARK(phoneReload)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the repository's read alone costs the UI thread, for comparison.
void phoneListRead(benchmark::State& state)
{
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        // The list is thrown away and no window exists, so the figure holds the read and its
        // delivery to this thread but no composing or layout.
        QCoro::waitFor(phoneDeps->library.repository->list());
        uiMs += threadCpuMs() - before;
    }
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(phoneListRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void phoneReloadUnpainted(benchmark::State& state)
{
    PhoneWindow window;
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        QCoro::waitFor(window.state().reload());
        // The clock is read before the events are processed. They still have to run inside the
        // loop, or the rebuild left pending would be charged to the next reload. Only ui_ms leaves
        // them out; the wall time has them.
        uiMs += threadCpuMs() - before;
        QApplication::processEvents();
    }
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(phoneReloadUnpainted)->Unit(benchmark::kMillisecond)->UseRealTime();

void phoneFilterSwitch(benchmark::State& state)
{
    PhoneWindow window;
    bool unread = false;
    double uiMs = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        // Turns over on each pass, so consecutive calls ask for different filters: unread first,
        // then all, then unread again. The mean therefore mixes switches to the shorter list with
        // switches back to the full one.
        unread = !unread;
        window.state().setFilter(unread ? LibraryFilter::unread : LibraryFilter::all);
        // Inside the measured span, so the rebuild and paint that the new filter causes are
        // counted.
        QApplication::processEvents();
        uiMs += threadCpuMs() - before;
    }
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(phoneFilterSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, because the platform is chosen when that is constructed.
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    AppDatabase& db = home.db;
    Preferences& preferences = home.preferences;
    SaveBus& bus = home.bus;
    ArticleRepository& repository = home.repository;
    // Filled before any window is made; the benchmarks only read the library, so all of them see
    // the same 10,000 rows.
    fillPhoneLibrary(db);
    PaperThemeController theme(preferences);
    AppToast toast(Clock::system());
    // Holds plain pointers to objects on this stack. The windows are local to the benchmarks, so
    // they are gone before the theme, the toast and the home are destroyed.
    PhoneTabShellDeps deps;
    deps.library.repository = &repository;
    deps.library.recycleBin = &home.recycleBin;
    deps.library.collections = &home.collections;
    deps.library.annotationStore = &home.annotationStore;
    deps.library.saveBus = &bus;
    deps.library.theme = &theme;
    deps.library.toast = &toast;
    deps.library.clock = &Clock::system();
    phoneDeps = &deps;

    runBenchmarks(argc, argv);
    phoneDeps = nullptr;
    return 0;
}
