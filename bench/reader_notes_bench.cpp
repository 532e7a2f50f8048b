// Opening the article notes screen over one article with 500 highlights, each with a thought in
// Markdown. "first_screen_ms" is the wall time from building the screen until its first paint with
// the article notes loaded; "ui_ms" the UI thread's CPU time over the same stretch; "settle_ms" the
// CPU time until every card is built; "ui_gap_ms" the UI thread's longest stretch meanwhile.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/ui/app_toast.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/cpu_time.h"
#include "tests/support/event_loop_gaps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// This count feeds both the loop that makes the highlights and the modulus that spreads them over
// the article, so changing it keeps every position distinct as long as it shares no factor with
// 37.
constexpr int kHighlights = 500;

// What main prepares once and each iteration reads. The pointers are borrowed from main's locals,
// while the article and the highlights are held by value.
struct NotesBenchServices {
    AnnotationStore* annotationStore = nullptr;
    AnnotationEditor* annotations = nullptr;
    AppToast* toast = nullptr;
    Article article;
    QList<Highlight> highlights;
};
NotesBenchServices services;

// The highlights go straight to the screen's inputs and are not written to the store, so the
// measurement covers showing them, not reading them back.
QList<Highlight> markdownHighlights()
{
    QList<Highlight> highlights;
    for (int index = 0; index < kHighlights; ++index) {
        Highlight highlight;
        highlight.id = u"hl-%1"_s.arg(index);
        highlight.quote =
            u"第 %1 处划线：慢一点读，才能读出字里行间的意思，也才能留下自己的想法。"_s.arg(index);
        // Reading order differs from the order given, so the screen sorts.
        highlight.percentage = double((index * 37) % kHighlights) / kHighlights;
        highlight.createdAt = QDateTime::currentDateTime();
        highlight.notes = {HighlightNote{
            .id = u"note-%1"_s.arg(index),
            .content =
                u"## 想法 %1\n\n这段话说的是**慢读**的好处：\n\n- 看清 `结构`\n- 记下 *疑问*\n\n> 引一句原文"_s
                    .arg(index),
            .createdAt = QDateTime::currentDateTime()}};
        highlights << highlight;
    }
    return highlights;
}

void openNotesScreen(benchmark::State& state)
{
    double firstMs = 0;
    double uiMs = 0;
    double settleMs = 0;
    qint64 longestBatchMs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double before = threadCpuMs();
        ArticleNotesScreen screen({.article = services.article, .highlights = services.highlights},
                                  {.annotationStore = services.annotationStore,
                                   .annotations = services.annotations,
                                   .toast = services.toast,
                                   .clock = &Clock::system()});
        screen.resize(960, 760);
        screen.show();
        // Sleeps between events, so waiting adds to the wall time but not to the thread's CPU
        // time.
        while (screen.loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Paints at once instead of queueing an update, so the first paint falls inside both
        // readings below.
        screen.repaint();
        firstMs += double(wall.nsecsElapsed()) / 1e6;
        uiMs += threadCpuMs() - before;
        // Starts after the first paint, so the longest gap covers only the building of the
        // remaining cards.
        EventLoopGaps gaps;
        while (!screen.allCardsBuilt())
            QCoreApplication::processEvents();
        // Counted from the same start as the first-screen CPU time, so it includes that time
        // rather than adding to it.
        settleMs += threadCpuMs() - before;
        gaps.stop();
        longestBatchMs = std::max(longestBatchMs, gaps.longestMs());
    }
    state.counters["first_screen_ms"] = benchmark::Counter(firstMs, benchmark::Counter::kAvgIterations);
    state.counters["ui_ms"] = benchmark::Counter(uiMs, benchmark::Counter::kAvgIterations);
    state.counters["settle_ms"] = benchmark::Counter(settleMs, benchmark::Counter::kAvgIterations);
    // The worst gap over all iterations, so unlike the sums above it is not divided by their
    // number.
    state.counters["ui_gap_ms"] = double(longestBatchMs);
}
BENCHMARK(openNotesScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when it is constructed.
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    ArticleRepository& repository = home.repository;
    AppToast toast(Clock::system());
    const Article article = QCoro::waitFor(repository.saveManual(u"慢读的理由"_s, u"# 慢读\n\n正文。\n"_s));
    services = {&home.annotationStore, &home.annotations, &toast, article, markdownHighlights()};
    std::printf("one article with %d highlights, each with a thought in Markdown\n", kHighlights);

    runBenchmarks(argc, argv);
    // Drops the borrowed pointers and the copied Qt data while the objects in main are still
    // alive.
    services = {};
    return 0;
}
