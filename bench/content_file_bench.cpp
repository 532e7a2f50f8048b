// The article file sync against a real Apache WebDAV server started on a loopback port. A pass over a
// library of 10,000 articles whose files are all in the storage may cost four database reads and
// one listing of the storage's texts (a storage that lost a text gets it again); copying an article of 50
// images up and down into a second library may not hold the UI thread above 50 ms, nor may the quiet pass.

#include "account/src/cloud/cloud_paths.h"
#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/utils/clock.h"
#include "app/core/database/app_database.h"
#include "app/core/database/tables/articles_table.h"
#include "app/features/sync/content_file_sync.h"
#include "bench/bench_main.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/support/event_loop_gaps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;
constexpr int kImages = 50;
// With kImages this makes 50 × 409,600 = 20,480,000 bytes of pictures for the one article.
constexpr int kImageBytes = 400 * 1024;

// Counts over every connection opened after main has registered the hook. SQLite calls the trace
// callback on the thread that runs the statement, so the counter is atomic.
std::atomic<int> statements{0};

int countStatement(unsigned, void*, void*, void*)
{
    ++statements;
    return 0;
}

// Runs inside the opening of every SQLite connection.
int traceStatements(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countStatement, nullptr);
    // Any other result would make SQLite fail the opening of the connection.
    return SQLITE_OK;
}

// One library: its database, data folder and file sync, bound to the server.
struct Library {
    Library(const QString& folder, const CloudBackendMakers& makers, const CloudCredential& credential)
        : dataDir(folder + u"/data"_s)
        , database(DatabaseConnection::atPath(folder + u"/content.sqlite"_s), Clock::system())
        , sync(ContentFileSyncServices{database, makers, Clock::system(),
                                       [data = dataDir]() -> QCoro::Task<QString> {
                                           co_return data;
                                       }},
               [] {})
    {
        QDir().mkpath(dataDir);
        // Blocks until the credential is bound, so a pass can start once the constructor returns,
        // and whatever the binding costs falls before quietPass takes its starting counts.
        QCoro::waitFor(sync.bindCredential(credential));
    }

    // The order of declaration matters: database and sync are both built after the path they
    // depend on, and sync, which is given database, is destroyed before it.
    QString dataDir;
    AppDatabase database;
    ContentFileSync sync;
};

// Lives on main's stack for the whole run. Both benchmarks build their libraries from the same
// makers and credential, which is why what library a pushes in fiftyImages can reach library b.
struct ContentFileBench {
    QTemporaryDir folder;
    std::unique_ptr<DavTestServer> server;
    QNetworkAccessManager network;
    CloudBackendMakers makers;
    CloudCredential credential;
};

ContentFileBench* bench = nullptr;

// Runs the pass under the benchmark's timer while EventLoopGaps watches the UI thread, and marks
// the run as failed when the longest gap exceeds 50 ms; exactly 50 still passes. The outcome
// returned is that of the last iteration.
ContentFileSyncOutcome timedPass(benchmark::State& state, Library& library)
{
    ContentFileSyncOutcome outcome;
    EventLoopGaps gaps;
    for (auto _ : state)
        outcome = QCoro::waitFor(library.sync.run(std::nullopt));
    gaps.stop();
    state.counters["ui_gap_ms"] = double(gaps.longestMs());
    if (gaps.longestMs() > 50)
        state.SkipWithError("the UI thread was held above 50 ms");
    return outcome;
}

// Builds a library and a storage that already agree, then checks that a pass moves nothing and
// costs exactly the expected reads and requests. The rows, the storage folders and the permissions
// are all prepared before the counters are taken.
void quietPass(benchmark::State& state)
{
    Library library(bench->folder.filePath(u"quiet"_s), bench->makers, bench->credential);
    QCoro::waitFor(library.database.transaction([dataDir = library.dataDir](DbSession& session) {
        for (int i = 0; i < kArticles; ++i) {
            ArticleRow row;
            row.id = QString::number(1'700'000'000'000 + i);
            row.title = u"第 %1 篇"_s.arg(i);
            row.source = u"generic"_s;
            // The row only names this path: the benchmark writes the texts into the storage, not
            // into the library's data folder.
            row.contentPath = dataDir + u"/articles/"_s + row.id + u"/content.md"_s;
            row.syncStatus = u"synced"_s;
            row.contentSynced = true;
            row.contentVersion = 3;
            // Both versions are equal and contentSynced is set, so the row gives the pass nothing
            // to push or pull.
            row.localContentVersion = 3;
            session.insert(articlesTable(), row);
        }
    }));
    // The storage holds every text, as it does for a library that synced: written straight into
    // the server's share, for 10,000 uploads would take minutes.
    const QString stored =
        bench->server->sharePath() + u'/' + TovaniCloudPaths::workDirFor(bench->credential) + u"/content/"_s;
    for (int i = 0; i < kArticles; ++i) {
        // The ids repeat the formula used for the rows, so every row has its text; article 5 is
        // 1700000000005 in both places.
        const QString folder = stored + QString::number(1'700'000'000'000 + i);
        QDir().mkpath(folder);
        QFile text(folder + u"/content.md"_s);
        if (!text.open(QIODevice::WriteOnly) || text.write("正文\n") < 0)
            qFatal("cannot write the storage's texts");
    }
    // The server, running as another user, still makes folders of its own beside these.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // cdUp runs inside the condition, so the body sees the parent: the first folder opened is the
    // one above content, the last is the share itself, and then the comparison ends the loop. The
    // parents matter because a process must be able to enter every folder on a path to reach its
    // end.
    for (QDir up(stored); up.path() != QDir(bench->server->sharePath()).path() && up.cdUp();)
        QFile::setPermissions(up.path(), open);
    // The loop starts one level above this folder, so it needs a call of its own.
    QFile::setPermissions(stored, open);
    // The log also holds earlier requests, so the pass is charged only with the growth from here.
    // Resetting the statement counter next to it leaves out the 10,000 inserts in the same way.
    const qsizetype requestsBefore = bench->server->accessLog().size();
    statements = 0;
    const ContentFileSyncOutcome outcome = timedPass(state, library);
    state.counters["statements"] = statements.load();
    const qsizetype requests = bench->server->accessLog().size() - requestsBefore;
    state.counters["requests"] = double(requests);
    // The cost is checked only if no file moved, since a pass that transfers something naturally
    // costs more. The comparison is exact: three statements fail the benchmark just as five do.
    if (outcome.pushed + outcome.pulled + outcome.failed != 0)
        state.SkipWithError("the quiet pass moved files");
    else if (statements.load() != 4 || requests != 1)
        state.SkipWithError(QStringLiteral("the quiet pass cost %1 database statements and %2 requests")
                                .arg(statements.load())
                                .arg(requests)
                                .toStdString()
                                .c_str());
}
// Real time is used because the work waits on a server in another process, which the benchmark
// thread's processor time would not show.
BENCHMARK(quietPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Library a holds the article on disk and b only its row; a's pass has to finish before b's, which
// fetches what a has stored.
void fiftyImages(benchmark::State& state)
{
    Library a(bench->folder.filePath(u"a"_s), bench->makers, bench->credential);
    const QString id = u"pictures"_s;
    const QString articleDir = a.dataDir + u"/articles/"_s + id;
    QDir().mkpath(articleDir + u"/images"_s);
    QFile content(articleDir + u"/content.md"_s);
    if (!content.open(QIODevice::WriteOnly) || content.write("# 五十张图\n") < 0)
        state.SkipWithError("cannot write the article");
    // Closing flushes QFile's buffer. The object lives until the function ends, so without this
    // the sync could read an empty text; each image is closed by its destructor at the end of its
    // loop turn.
    content.close();
    for (int i = 0; i < kImages; ++i) {
        // Pads the number to three digits, giving 000.png to 049.png.
        QFile image(articleDir + u"/images/%1.png"_s.arg(i, 3, 10, QChar(u'0')));
        if (!image.open(QIODevice::WriteOnly) || image.write(QByteArray(kImageBytes, char(i))) != kImageBytes)
            state.SkipWithError("cannot write an image");
    }
    ArticleRow row;
    row.id = id;
    row.title = u"五十张图"_s;
    row.source = u"manual"_s;
    row.contentPath = articleDir + u"/content.md"_s;
    row.contentVersion = 1;
    row.localContentVersion = 1;
    QCoro::waitFor(a.database.insert(articlesTable(), row));

    Library b(bench->folder.filePath(u"b"_s), bench->makers, bench->credential);
    // The same row as b would know it before any file arrives: content version 1 exists and is
    // synced, but the local version is 0 and there is no path.
    row.contentPath = std::nullopt;
    row.contentSynced = true;
    row.localContentVersion = 0;
    QCoro::waitFor(b.database.insert(articlesTable(), row));

    ContentFileSyncOutcome pushed;
    ContentFileSyncOutcome pulled;
    EventLoopGaps gaps;
    for (auto _ : state) {
        pushed = QCoro::waitFor(a.sync.run(std::nullopt));
        pulled = QCoro::waitFor(b.sync.run(std::nullopt));
    }
    gaps.stop();
    state.counters["ui_gap_ms"] = double(gaps.longestMs());
    // Counted on b's disk rather than taken from the outcome, so a pull that reports success with
    // an image missing is still caught.
    const int arrived =
        int(QDir(b.dataDir + u"/articles/"_s + id + u"/images"_s).entryList(QDir::Files).size());
    state.counters["images"] = arrived;
    if (pushed.pushed != 1 || pulled.pulled != 1 || arrived != kImages)
        state.SkipWithError("the article did not arrive whole");
    else if (gaps.longestMs() > 50)
        state.SkipWithError("the UI thread was held above 50 ms");
}
// One iteration only: a second would find the files already copied, and its outcome would replace
// the one checked above.
BENCHMARK(fiftyImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(u"lumora-content-file-bench"_s);
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    // Must come before the first Library, since the hook reaches only connections opened later.
    // The cast is the form SQLite's interface asks for; SQLite calls the function with its three
    // real arguments.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceStatements));
    ContentFileBench setup;
    QString whyMissing;
    setup.server = DavTestServer::start(DavTestServer::Kind::Apache, &whyMissing);
    if (!setup.server) {
        std::fprintf(stderr, "content_file_bench: %s\n", qPrintable(whyMissing));
        return 1;
    }
    registerWebDavBackend(setup.makers, setup.network, Clock::system());
    setup.credential =
        CloudCredential(u"webdav"_s, Json{{"serverUrl", setup.server->serverUrl().toStdString()},
                                          {"username", setup.server->username().toStdString()},
                                          {"password", setup.server->password().toStdString()}});
    bench = &setup;
    runBenchmarks(argc, argv);
    bench = nullptr;
    return 0;
}
