// The phone search page over 10,000 articles that all match, in a 390 × 844 window: a keystroke
// while results show, and a search whose 10,000 results arrive and are shown. Each reports
// "ui_ms": the CPU time the UI thread spent (the search's worker not counted); a keystroke must
// stay under 16 ms and showing the results under 50 ms.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/search_history_manager.h"
#include "app/features/library/unique_millis.h"
#include "app/features/shell/phone/article_search_page.h"
#include "app/ui/app_toast.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/cpu_time.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSearchArticles = 10'000;

// The registered benchmark functions receive nothing but their state, so main() passes the
// dependencies through this pointer. It must be set before the benchmarks run.
ArticleSearchDeps* searchDeps = nullptr;

// Each title holds both 细读 and 文章, the two queries used below, so either one matches the whole
// library. The articles are a minute apart and span just under seven days.
void fillSearchLibrary(AppDatabase& db)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QCoro::waitFor(db.transaction([now](DbSession& s) {
        for (int i = 0; i < kSearchArticles; ++i) {
            const QString id = QString::number(1'700'000'000'000LL + i);
            s.insert(articlesTable(),
                     ArticlesCompanion::insert(
                         id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s, now - qint64(i) * 60'000,
                         {.url = u"https://example.com/posts/%1"_s.arg(i),
                          .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s.repeated(3),
                          .updatedAt = u"2026-01-15T10:00:00.000"_s}));
        }
    }));
}

// Submits `query` and waits until its results are shown.
void showResults(ArticleSearchPage& page, const QString& query)
{
    page.field()->setText(query);
    page.search().submit();
    // Waiting for events lets the thread sleep while the worker searches; a spinning loop would
    // add its own CPU time to the measurement.
    while (page.search().searching())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One more pass handles what is still pending once the search has ended, such as layout and
    // painting, so that the caller's timing includes it.
    QApplication::processEvents();
}

void searchShowResults(benchmark::State& state)
{
    // The page is built and shown outside the loop, so its construction is not part of ui_ms.
    ArticleSearchPage page(*searchDeps, {});
    page.resize(390, 844);
    page.show();
    bool other = false;
    double uiMs = 0;
    for (auto _ : state) {
        // Alternating the two queries makes each submitted text differ from the one before; the
        // first round searches for 细读.
        other = !other;
        const double before = threadCpuMs();
        showResults(page, other ? u"细读"_s : u"文章"_s);
        uiMs += threadCpuMs() - before;
    }
    // kAvgIterations divides the sum by the number of iterations: 90 ms over 3 rounds is reported
    // as 30.
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    // Read after the last round, this shows how many rows the result list really held.
    state.counters["shown"] = double(page.resultsModel()->rowCount());
}
BENCHMARK(searchShowResults)->Unit(benchmark::kMillisecond)->UseRealTime();

void searchKeystroke(benchmark::State& state)
{
    ArticleSearchPage page(*searchDeps, {});
    page.resize(390, 844);
    page.show();
    // Results must already be on the page, since the benchmark measures typing over a full list.
    showResults(page, u"文章"_s);
    QString typed = u"文章"_s;
    double uiMs = 0;
    for (auto _ : state) {
        typed += u'x';
        // The text grows from 2 to 40 characters, then falls back to the bare query, so its length
        // stays bounded however many iterations run.
        if (typed.size() > 40)
            typed = u"文章"_s;
        const double before = threadCpuMs();
        page.field()->setText(typed);
        // Handles the events that are pending without waiting for later ones; the query is not
        // submitted here.
        QApplication::processEvents();
        uiMs += threadCpuMs() - before;
    }
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed.
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    AppDatabase& db = home.db;
    Preferences& preferences = home.preferences;
    ArticleRepository& repository = home.repository;
    fillSearchLibrary(db);
    PaperThemeController theme(preferences);
    AppToast toast(Clock::system());
    SearchHistoryManager history(preferences);
    ArticleSearchDeps deps;
    deps.repository = &repository;
    deps.search = &home.search;
    deps.history = &history;
    deps.clock = &Clock::system();
    deps.theme = &theme;
    deps.toast = &toast;
    // `deps` points at locals of main(), which all outlive the benchmark run.
    searchDeps = &deps;

    runBenchmarks(argc, argv);
    searchDeps = nullptr;
    return 0;
}
