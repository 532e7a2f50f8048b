// The article and annotation sync against a real Apache WebDAV server started on a loopback port:
// the first sync of a library of 10,000 articles with 20,000 highlights (every record and every
// annotation bundle uploaded) and then a run that moves nothing. Pacing is off, so the run's time is
// its time outside the throttle's waits; it must stay within 2 % of the throttle's own bound
// (20,000 uploads × 700 ms). The quiet run may ask the storage for one listing per stage and nothing
// else (Apache's access log). Neither may hold the UI thread above 50 ms.

#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/annotation_sync_marker.h"
#include "app/core/database/app_database.h"
#include "app/features/sync/annotation_sync_engine.h"
#include "app/features/sync/content_lifecycle.h"
#include "bench/bench_main.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/support/event_loop_gaps.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;
constexpr int kHighlightsPerArticle = 2;
// One record file and one annotation bundle per article.
constexpr int kUploads = 2 * kArticles;
// 20,000 × 700 gives 14,000,000 ms, so the 2 % that firstSync allows is 280,000 ms.
constexpr double kThrottleBoundMs = kUploads * 700.0;

// Members are destroyed in reverse order, so the order here matters: the lifecycle goes first,
// while the makers, network, preferences and database it was set up with still exist, and the
// folder goes last, after the database and preferences whose files lie in it.
struct SyncBench {
    QTemporaryDir folder;
    std::unique_ptr<DavTestServer> server;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<Preferences> preferences;
    QNetworkAccessManager network;
    CloudBackendMakers makers;
    std::unique_ptr<ContentLifecycle> lifecycle;
};

// Benchmark functions receive nothing but their State, so main hands its fixture over through this
// pointer. It is set just for the time of runBenchmarks.
SyncBench* bench = nullptr;

void fillLibrary(AppDatabase& database)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One transaction holds all the rows, and waitFor runs the event loop until it has finished,
    // so the library is complete when this returns.
    QCoro::waitFor(database.transaction([now](DbSession& session) {
        for (int i = 0; i < kArticles; ++i) {
            ArticleRow row;
            row.id = QString::number(1'700'000'000'000 + i);
            row.url = u"https://example.com/post/%1"_s.arg(i);
            row.title = u"第 %1 篇：本地优先的阅读"_s.arg(i);
            row.source = u"generic"_s;
            row.excerpt = u"慢慢读一篇长文，划出值得反复回味的句子。"_s;
            // Articles lie one minute apart, going back from now; the last is about 6.9 days old.
            // The product is computed in int: 9,999 × 60,000 = 599,940,000 fits, but an index
            // above 35,791 would not.
            row.savedAt = now - i * 60'000;
            row.syncStatus = u"pending"_s;
            row.revision = 1;
            session.insert(articlesTable(), row);
            for (int h = 0; h < kHighlightsPerArticle; ++h) {
                const QString highlightId = u"hl-%1-%2"_s.arg(i).arg(h);
                session.insert(highlightsTable(),
                               HighlightsCompanion::insert(highlightId, row.id, u"值得反复回味的句子"_s, now,
                                                           {.percentage = 0.5}));
                session.insert(highlightNotesTable(),
                               HighlightNotesCompanion::insert(u"note-%1-%2"_s.arg(i).arg(h), highlightId,
                                                               u"想法"_s, now));
            }
            // Marked once per article and not once per highlight, which is why 20,000 highlights
            // make 10,000 bundles and kUploads counts two files per article.
            markArticleAnnotationsDirty(session, row.id, u"2026-01-01T00:00:00.000Z"_s);
        }
    }));
}

// Runs the sync in the benchmark loop while the gap counter watches this thread's event loop.
// waitFor keeps that loop turning, so a long gap means that something blocked the thread. With the
// single iteration both benchmarks register, the returned result is that of the one run.
std::optional<SyncResult> timedRun(benchmark::State& state, const QString& trigger)
{
    std::optional<SyncResult> result;
    EventLoopGaps gaps;
    for (auto _ : state)
        result = QCoro::waitFor(bench->lifecycle->syncNow(trigger));
    gaps.stop();
    state.counters["ui_gap_ms"] = double(gaps.longestMs());
    // The result is returned even after this error, so the caller still checks its own conditions.
    if (gaps.longestMs() > 50)
        state.SkipWithError("the UI thread was held above 50 ms");
    return result;
}

void firstSync(benchmark::State& state)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<SyncResult> result = timedRun(state, u"手动"_s);
    const double ms = double(elapsed.elapsed());
    state.counters["pushed"] = result ? result->pushed : 0;
    // A run of 140,000 ms would report 1.0 here.
    state.counters["share_of_throttle_bound_pct"] = 100.0 * ms / kThrottleBoundMs;
    // Completeness is checked before time, because a run that stopped early could look fast.
    if (!result || result->error || result->pushed != kUploads)
        state.SkipWithError("the first sync did not upload every article and annotation bundle");
    else if (ms > 0.02 * kThrottleBoundMs)
        state.SkipWithError("the first sync took more than 2 % of the throttle's bound");
}
// One iteration is all there can be: a second would find the library already uploaded. It is
// registered before quietSync, which needs the storage and database this run leaves behind.
BENCHMARK(firstSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void quietSync(benchmark::State& state)
{
    // The log already holds the first sync's requests, so the length taken here marks where this
    // run's lines begin.
    const qsizetype before = bench->server->accessLog().size();
    const std::optional<SyncResult> result = timedRun(state, u"手动"_s);
    const QStringList requests = bench->server->accessLog().mid(before);
    state.counters["requests"] = double(requests.size());
    // Relies on each log line beginning with the request method. all_of is also true of an empty
    // list, so the count of 3 below is what catches a run that sent nothing.
    const bool listingsOnly = std::all_of(requests.cbegin(), requests.cend(),
                                          [](const QString& line) { return line.startsWith(u"PROPFIND"_s); });
    if (!result || result->error || result->pulled + result->pushed != 0)
        state.SkipWithError("the quiet run moved records or failed");
    else if (requests.size() != 3 || !listingsOnly)
        state.SkipWithError("the quiet run asked more than one listing per stage");
}
BENCHMARK(quietSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(u"lumora-sync-bench"_s);
    // Must come before QApplication, whose constructor picks the platform plugin.
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    // Declared after app, so the network manager and the lifecycle are gone before the application
    // object is.
    SyncBench setup;
    QString whyMissing;
    setup.server = DavTestServer::start(DavTestServer::Kind::Apache, &whyMissing);
    // Without a server nothing can be measured, so the program prints the reason and ends with 1
    // before any benchmark starts.
    if (!setup.server) {
        std::fprintf(stderr, "sync_bench: %s\n", qPrintable(whyMissing));
        return 1;
    }
    setup.database = std::make_unique<AppDatabase>(
        DatabaseConnection::atPath(setup.folder.filePath(u"content.sqlite"_s)), Clock::system());
    setup.preferences = std::make_unique<Preferences>(setup.folder.filePath(u"lumora.conf"_s));
    registerWebDavBackend(setup.makers, setup.network, Clock::system());
    // The interval of 0 is what turns pacing off. At 700 ms the 20,000 uploads would need almost
    // four hours.
    setup.lifecycle = std::make_unique<ContentLifecycle>(
        ContentLifecycle::Services{.clock = Clock::system(),
                                   .preferences = *setup.preferences,
                                   .makers = setup.makers,
                                   .deviceIds = []() -> QCoro::Task<QString> { co_return u"bench-device"_s; },
                                   .throttleIntervalMs = 0});
    // Set before the credential arrives, so that no automatic run uploads records ahead of the
    // timed one.
    setup.preferences->setBool(u"pref_auto_sync"_s, false);
    ContentSyncStageMakers stages;
    // Captures setup by reference, which holds because the lifecycle that keeps this maker is
    // itself a member of setup.
    stages.annotations = [&setup](const CloudCredential& credential, AppDatabase& database,
                                  SyncThrottle& throttle,
                                  const QString& workDir) -> std::unique_ptr<AnnotationSyncStage> {
        return std::make_unique<AnnotationSyncEngine>(
            AnnotationSyncEngine::Setup{.makers = setup.makers,
                                        .credential = credential,
                                        .database = database,
                                        .throttle = throttle,
                                        .preferences = *setup.preferences,
                                        .clock = Clock::system(),
                                        .workDir = workDir});
    };
    setup.lifecycle->setStageMakers(std::move(stages));
    setup.lifecycle->bindDatabase(*setup.database);
    // The rows are written before the credential is applied, so the storage is connected to a
    // complete library.
    fillLibrary(*setup.database);
    setup.lifecycle->onCloudCredentialApplied(
        CloudCredential(u"webdav"_s, Json{{"serverUrl", setup.server->serverUrl().toStdString()},
                                          {"username", setup.server->username().toStdString()},
                                          {"password", setup.server->password().toStdString()}}));
    bench = &setup;
    runBenchmarks(argc, argv);
    // setup lives on main's stack, so the pointer is cleared before it goes.
    bench = nullptr;
    return 0;
}
