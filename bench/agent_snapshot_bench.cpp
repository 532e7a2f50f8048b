// Building and encoding the agent snapshot of 10,000 articles with 20,000 highlights (every other
// one with a thought) and 2,000 article notes. The benchmark's time is the wall time of one
// snapshot; "ui_gap_ms" is the longest stretch the UI thread's event loop was held meanwhile. A run
// fails above 5 s of wall time or 50 ms of holding.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/agent/content_snapshot.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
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
constexpr int kHighlightsPerArticle = 2;
constexpr qint64 kDayMs = 86'400'000;

ContentSnapshotBuilder* builder = nullptr;

void fillLibrary(AppDatabase& db)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString today = isoLocalText(QDateTime::currentDateTime());
    QCoro::waitFor(db.transaction([now, today](DbSession& s) {
        for (int i = 0; i < kArticles; ++i) {
            const QString id = QString::number(1'700'000'000'000LL + i);
            const qint64 savedAt = now - qint64(i) * kDayMs / 30;
            s.insert(articlesTable(), ArticlesCompanion::insert(
                                          id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s, savedAt,
                                          {.url = u"https://example.com/posts/%1"_s.arg(i),
                                           .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s,
                                           .status = qint64(i % 3),
                                           .updatedAt = today}));
            for (int h = 0; h < kHighlightsPerArticle; ++h) {
                const QString highlightId = u"hl-%1-%2"_s.arg(i).arg(h);
                s.insert(highlightsTable(),
                         HighlightsCompanion::insert(highlightId, id,
                                                     u"值得划下来的一句话，关于慢慢读书与认真思考。"_s,
                                                     savedAt + h * 60'000, {.percentage = 0.3 + 0.3 * h}));
                if (h == 0)
                    s.insert(highlightNotesTable(),
                             HighlightNotesCompanion::insert(u"note-%1"_s.arg(i), highlightId,
                                                             u"读到这里想到的事情。"_s, savedAt + 90'000));
            }
            if (i % 5 == 0)
                s.insert(articleNotesTable(),
                         ArticleNotesCompanion::insert(u"anote-%1"_s.arg(i), id, u"全篇札记"_s,
                                                       savedAt + 120'000));
        }
    }));
}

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
    const QString dataDir = folder.filePath(u"data"_s);
    AppDatabase db(DatabaseConnection::atPath(folder.filePath(u"content.sqlite"_s)));
    QNetworkAccessManager network;
    Preferences preferences(folder.filePath(u"lumora.conf"_s));
    SaveBus bus;
    UniqueMillis millis;
    ArticleRepository repository(db, std::make_unique<ParseService>(network, ParseServiceOptions{}),
                                 {preferences, bus, millis, network},
                                 {.dataDirResolver = [dataDir]() -> QCoro::Task<QString> {
                                     co_return QString(dataDir);
                                 }});
    fillLibrary(db);
    ContentSnapshotBuilder snapshots(repository, db, Clock::system());
    builder = &snapshots;
    std::printf("library of %d articles with %d highlights\n", kArticles, kArticles * kHighlightsPerArticle);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    builder = nullptr;
    return 0;
}
