// Saving a link with no parse server: from "save" to the article readable (its page read in a
// hidden web page, extracted, its pictures stored, its row written), over 20 pages of a local
// sample site in five kinds (news, a blog with lazy pictures, JSON-LD, GBK, Big5). The goal is a
// median under 3 s.

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/original/hidden_page_reader.h"
#include "bench/bench_main.h"
#include "tests/support/sample_article_site.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPages = 20;

struct PageReadingBench {
    SampleArticleSite site;
    ArticleRepository* repository = nullptr;
    int saved = 0;
};

PageReadingBench* bench = nullptr;

// The next of the 20 addresses: five kinds of page, each under four addresses of its own.
QString nextPageUrl()
{
    static const QStringList kinds{
        QString::fromLatin1(SampleArticleSite::news), QString::fromLatin1(SampleArticleSite::blog),
        QString::fromLatin1(SampleArticleSite::jsonLd), SampleArticleSite::legacy(u"GBK"_s, u"header"_s),
        SampleArticleSite::traditional(u"meta"_s)};
    const int n = bench->saved++;
    return bench->site.url(kinds[n % kinds.size()]) + u"?copy="_s + QString::number(n);
}

void saveToReadable(benchmark::State& state)
{
    for (auto _ : state) {
        const QString url = nextPageUrl();
        QElapsedTimer timer;
        timer.start();
        const Article article = QCoro::waitFor(bench->repository->saveFromUrl(url));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!article.contentPath || article.imageStatus == ImageStatus::Partial)
            qFatal("%s was not saved readable with its pictures", qPrintable(url));
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(saveToReadable)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kPages)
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
    const QString dataDir = folder.filePath(u"data"_s);
    QDir().mkpath(dataDir);
    AppDatabase db(DatabaseConnection::atPath(folder.filePath(u"content.sqlite"_s)), Clock::system());
    QNetworkAccessManager network;
    Preferences preferences(folder.filePath(u"lumora.conf"_s));
    SaveBus bus;
    UniqueMillis millis;
    // Off the record, so no cache of an earlier run makes a page quicker.
    auto* profile = new QWebEngineProfile(&app);
    CaptureExtractor extractor;
    HiddenPageReader reader(extractor, {.profile = profile});
    ArticleRepository repository(
        db, std::make_unique<ParseService>(network, ParseServiceOptions{.pageReader = &reader}),
        {preferences, bus, millis, network}, {.dataDirResolver = [dataDir]() -> QCoro::Task<QString> {
            co_return QString(dataDir);
        }});
    PageReadingBench setup;
    setup.repository = &repository;
    bench = &setup;
    runBenchmarks(argc, argv);
    bench = nullptr;
    return 0;
}
