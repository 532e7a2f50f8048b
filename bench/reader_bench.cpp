// Moving from one article to the next in the desktop workspace over a library of 10,000 articles,
// with the real web view, as a reader does: the time from a press of the down key to the next
// article's text shown in the reader column (its page has taken the article and the loading cover
// is gone), one article after another; and the main process's resident memory with one article
// open, then after fifty opened in a row. The first article's text is timed from the window shown,
// with the reader's page started as the program starts it; bench/first_article times the same in
// the released program itself.
//
// Under a display (QT_QPA_PLATFORM=xcb with DISPLAY set) it measures the window as a user sees it;
// offscreen otherwise. LUMORA_BENCH_BUSY_THREADS=N keeps N threads busy meanwhile; for a machine
// busy as a user's would be, run it under `stress --cpu $(nproc)` instead.
// LUMORA_BENCH_ARTICLES=N makes the library N articles long.
// LUMORA_BENCH_WRITE_LIBRARY=<data folder> only writes the same library there (the database and
// the article files), for measuring the application itself over it.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/platform/reader_web_page.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_search.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/unique_millis.h"
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/app_toast.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int libraryArticles()
{
    const int asked = qEnvironmentVariableIntValue("LUMORA_BENCH_ARTICLES");
    return asked > 0 ? asked : 10'000;
}
// The articles that are opened, the newest first: the first one, fifty for the memory reading,
// then the timed switches.
constexpr int kOpened = 80;
constexpr qint64 kDayMs = 86'400'000;

class IdleSync final : public SyncGateway {
public:
    Phase phase() const override { return Phase::Idle; }
    QCoro::Task<std::optional<Outcome>> syncNow(QString) override { co_return std::nullopt; }
};

struct Setup {
    DesktopWorkspaceShell* shell = nullptr;
    QStringList opened; // ids of the articles with a body, newest first
    int next = 0;
};
Setup* setup = nullptr;

// A long read of about 9,000 characters: headings, paragraphs, a list and a quote.
QByteArray articleMarkdown(int n)
{
    QString markdown = u"# 第 %1 篇：慢一点读\n\n"_s.arg(n);
    for (int section = 1; section <= 6; ++section) {
        markdown += u"## 第 %1 节\n\n"_s.arg(section);
        for (int p = 0; p < 5; ++p)
            markdown += u"本地优先的软件让数据留在自己的机器上，阅读也是一样：文章存在本地，"
                        u"离线也能读，划线和想法都跟着文章走。这一段是第 %1 节的第 %2 段，"
                        u"用来撑起一篇足够长的正文，让排版和划线都有事可做。\n\n"_s.arg(section)
                            .arg(p + 1);
        markdown += u"- 第一点：先读完\n- 第二点：再回头划线\n- 第三点：写下想法\n\n"
                    u"> 读书不是为了记住，而是为了改变。\n\n"_s;
    }
    return markdown.toUtf8();
}

void fillLibrary(AppDatabase& db, const QString& dataDir, Setup& into)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QStringList withBody;
    for (int i = 0; i < kOpened; ++i) {
        const QString id = QString::number(1'700'000'000'000LL + i);
        const QString folder = dataDir + u"/articles/"_s + id;
        QDir().mkpath(folder);
        QFile file(folder + u"/content.md"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(articleMarkdown(i + 1)) < 0)
            qFatal("cannot write the article files");
        withBody.append(id);
    }
    QCoro::waitFor(db.transaction([now, dataDir, articles = libraryArticles()](DbSession& s) {
        for (int i = 0; i < articles; ++i) {
            const QString id = QString::number(1'700'000'000'000LL + i);
            s.insert(articlesTable(), ArticlesCompanion::insert(
                                          id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i + 1), u"generic"_s,
                                          now - qint64(i) * kDayMs / 20,
                                          {.url = u"https://example.com/posts/%1"_s.arg(i),
                                           .author = u"作者 %1"_s.arg(i % 97),
                                           .contentPath = dataDir + u"/articles/%1/content.md"_s.arg(id),
                                           .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s.repeated(3),
                                           .status = qint64(i % 3),
                                           .readProgress = 0.0,
                                           .starred = qint64(i % 7 == 0),
                                           .updatedAt = u"2026-01-15T10:00:00.000"_s}));
        }
    }));
    into.opened = withBody;
}

// Runs the event loop until `done`, checking every millisecond.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60'000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

ReaderDesktopPane* paneShowing(const QString& id)
{
    DesktopReaderColumn* column = setup->shell->readerColumn();
    if (column->shows() != DesktopReaderColumn::Shows::Reader || !column->reader() ||
        column->reader()->objectName() != u"desktop-reader-"_s + id)
        return nullptr;
    return qobject_cast<ReaderDesktopPane*>(column->reader());
}

// The milliseconds from the key press to each step of one opening.
struct Opening {
    double toReader = 0; // the reader column holds the article's reader
    double toPage = 0;   // its page is built and handed to the web view
    double toLoaded = 0; // the web view has the page
    double toText = 0;   // the page has taken the article: the text shows
};

QString nextArticle()
{
    const QString id = setup->opened.at(setup->next % setup->opened.size());
    ++setup->next;
    return id;
}

// Presses the down key in the workspace, which moves to the next article of the list, and waits
// until its text shows.
Opening openNextByKey()
{
    const QString id = nextArticle();
    Opening opening;
    QElapsedTimer timer;
    timer.start();
    const auto now = [&timer] {
        return double(timer.nsecsElapsed()) / 1e6;
    };
    QTest::keyClick(setup->shell, Qt::Key_Down);
    const bool shown = waitUntil([&] {
        ReaderDesktopPane* pane = paneShowing(id);
        if (pane && opening.toReader == 0)
            opening.toReader = now();
        if (pane && pane->screen()->bridge() && opening.toPage == 0)
            opening.toPage = now();
        if (pane && pane->screen()->progress().articleStarted() && opening.toLoaded == 0)
            opening.toLoaded = now();
        return pane && (!pane->screen()->isLoading() || pane->screen()->error());
    });
    opening.toText = now();
    if (!shown)
        qFatal("the next article's text did not show");
    if (const auto& error = paneShowing(id)->screen()->error())
        qFatal("the reader shows an error: %s", qPrintable(*error));
    return opening;
}

// A field of /proc/self/status in MB ("VmRSS", "RssAnon", "RssFile", "RssShmem").
double statusMb(const QByteArray& field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double residentMb()
{
    return statusMb("VmRSS");
}

// Where the resident memory is: anonymous (heaps), file-backed (code and data of libraries),
// shared memory; and what malloc holds in use.
void printBreakdown(const char* stage)
{
    const struct mallinfo2 heap = mallinfo2();
    constexpr double mb = 1024.0 * 1024.0;
    std::printf("%-14s rss %6.1f MB = anon %6.1f + file %6.1f + shmem %5.1f; malloc in use %6.1f, free in "
                "its arenas %6.1f MB\n",
                stage, statusMb("VmRSS"), statusMb("RssAnon"), statusMb("RssFile"), statusMb("RssShmem"),
                double(heap.uordblks + heap.hblkhd) / mb, double(heap.fordblks) / mb);
}

// Lets the page settle and what was dropped go before a reading.
void settleMemory()
{
    // Longer than the app waits before it hands freed memory back, as a user would see it a
    // moment later.
    waitUntil([] { return false; }, 3000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// First, in a fresh process: the workspace as it starts (the newest article open), then after
// opening 49 more, one after another.
void residentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        settleMemory();
        printBreakdown("one article");
        const double first = residentMb();
        state.counters["one_article_mb"] = first;
        for (int i = 0; i < 49; ++i)
            openNextByKey();
        settleMemory();
        printBreakdown("fifty articles");
        state.counters["fifty_articles_mb"] = residentMb();
        state.counters["growth_mb"] = residentMb() - first;
    }
}
BENCHMARK(residentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One article after another, each once the previous one shows.
void keyToText(benchmark::State& state)
{
    for (auto _ : state) {
        const Opening opening = openNextByKey();
        state.SetIterationTime(opening.toText / 1000.0);
        state.counters["reader_ms"] = opening.toReader;
        state.counters["page_ms"] = opening.toPage;
        state.counters["loaded_ms"] = opening.toLoaded;
    }
}
BENCHMARK(keyToText)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setApplicationName(u"lumora"_s);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QTemporaryDir folder;
    const QString libraryOnly = qEnvironmentVariable("LUMORA_BENCH_WRITE_LIBRARY");
    const QString supportDir = folder.filePath(u"support"_s);
    const QString dataDir = libraryOnly.isEmpty() ? supportDir + u"/Lumora"_s : libraryOnly;
    QDir().mkpath(dataDir);
    AppDatabase db(DatabaseConnection::atPath(libraryOnly.isEmpty() ? folder.filePath(u"content.sqlite"_s)
                                                                    : dataDir + u"/content.sqlite"_s),
                   Clock::system());
    QNetworkAccessManager network;
    Preferences preferences(folder.filePath(u"lumora.conf"_s));
    SaveBus bus;
    UniqueMillis millis;
    ArticleRepository repository(db, std::make_unique<ParseService>(network, ParseServiceOptions{}),
                                 {preferences, bus, millis, network},
                                 {.dataDirResolver = [dataDir]() -> QCoro::Task<QString> {
                                     co_return QString(dataDir);
                                 }});
    Setup bench;
    fillLibrary(db, dataDir, bench);
    if (!libraryOnly.isEmpty()) {
        std::printf("library of %d articles written to %s\n", libraryArticles(), qPrintable(dataDir));
        return 0;
    }

    PaperThemeController theme(preferences);
    AppToast toast(Clock::system());
    IdleSync sync;
    StartupReady ready;
    ready.markReady();

    AnnotationStore annotationStore(repository.store());
    AnnotationEditor annotations(annotationStore);
    RecycleBin recycleBin(repository.store());
    CollectionStore collections(repository.store(), preferences);
    ReaderScreenServices readerServices;
    readerServices.repository = &repository;
    readerServices.recycleBin = &recycleBin;
    readerServices.collections = &collections;
    readerServices.annotationStore = &annotationStore;
    readerServices.annotations = &annotations;
    readerServices.sessions = &db.readingSessionsDao();
    readerServices.preferences = &preferences;
    readerServices.theme = &theme;
    readerServices.clock = &Clock::system();
    readerServices.toast = &toast;
    readerServices.supportDir = supportDir;
    ReaderWebViewPool views;
    readerServices.bridgeFactory = webViewReaderBridges(views);
    readerServices.scheduleAgentPush = [] {
    };
    readerServices.sheets = ReaderScreenSheets{};

    LibrarySearch search(repository.store());
    DesktopWorkspaceDeps deps;
    deps.repository = &repository;
    deps.search = &search;
    deps.recycleBin = &recycleBin;
    deps.collections = &collections;
    deps.annotationStore = &annotationStore;
    deps.saveBus = &bus;
    deps.clock = &Clock::system();
    deps.theme = &theme;
    deps.sync = &sync;
    deps.toast = [](QWidget*, const QString&) {
    };
    deps.copyText = [](const QString&) {
    };
    DesktopWorkspaceScreens screens;
    screens.embeddedReader = [readerServices](const DesktopEmbeddedReaderInputs& inputs,
                                              QWidget* parent) -> DesktopEmbeddedReader* {
        return new ReaderDesktopPane(inputs, inputs.embedController, readerServices, parent);
    };
    deps.screens = screens;

    settleMemory();
    printBreakdown("library only");

    auto shell =
        std::make_unique<DesktopWorkspaceShell>(&ready, DesktopLayoutMode::ThreePane, deps.resolved());
    shell->resize(1280, 820);
    QElapsedTimer sinceShown;
    sinceShown.start();
    shell->show();
    // As the program's start-up does once its window shows (there the page file is written off
    // the UI thread).
    views.warm(readerFolder(supportDir), writeBlankReaderPage(supportDir));
    bench.shell = shell.get();
    setup = &bench;
    // The workspace opens the newest article as it starts.
    const QString first = nextArticle();
    if (!waitUntil([&first] {
            ReaderDesktopPane* pane = paneShowing(first);
            return pane && !pane->screen()->isLoading();
        }))
        qFatal("the first article did not open");
    std::printf("the first article's text showed %lld ms after the window\n", sinceShown.elapsed());

    const int busy = qEnvironmentVariableIntValue("LUMORA_BENCH_BUSY_THREADS");
    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    for (int i = 0; i < busy; ++i)
        burners.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    std::printf("library of %d articles, %d busy threads\n", libraryArticles(), busy);

    runBenchmarks(argc, argv);

    stop = true;
    for (std::thread& burner : burners)
        burner.join();
    setup = nullptr;
    // The warm web view goes before the web engine does.
    shell.reset();
    views.clear();
    return 0;
}
