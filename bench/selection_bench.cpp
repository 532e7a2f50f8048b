// The reader's selection layer on the real web view: the time from "划线" to the mark drawn in the
// page, and the time to open a 100 KB article with 50 local images and 200 highlights until the
// loading cover is gone with the text and every mark shown.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/platform/reader_web_page.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/unique_millis.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/selection/reader_highlights.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/ui/app_toast.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBenchImages = 50;
constexpr int kBenchHighlights = 200;

// Filled once by main and read through the global pointer below. The services point at main's
// locals, so nothing here may be used after main starts tearing down.
struct BenchSetup {
    ArticleRepository* repository = nullptr;
    ReaderScreenServices services;
    Article plain;  // a short article to highlight in
    Article loaded; // 100 KB, 50 images, 200 highlights
    Article bare;   // the same without highlights
};
BenchSetup* bench = nullptr;

// Runs a nested event loop that tests the condition every millisecond, and returns false on a
// timeout. The condition is called once more after the loop ends, so it must be repeatable. With a
// condition that is never true, it serves as a pause during which the page keeps working.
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
    // The loop is the timer's context object, so a timeout still pending when the wait succeeds is
    // dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Turns the page's asynchronous answer into a return value by running the event loop until it
// arrives. A screen without a web view, or no answer in time, gives an invalid QVariant, which
// reads as 0 through toInt().
QVariant evaluate(ReaderScreen& screen, const QString& expression)
{
    auto* view = qobject_cast<QWebEngineView*>(screen.pageView());
    if (!view)
        return {};
    // Shared with the callback, so an answer that comes after the wait has timed out still has
    // somewhere valid to be written.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(expression, 0, [result](const QVariant& value) { *result = value; });
    waitUntil([&] { return result->has_value(); });
    return result->value_or(QVariant());
}

// Returns as soon as the window is shown, while the article is still loading, so callers wait for
// isLoading() to turn false. It reads the global setup, which must be set first.
std::unique_ptr<ReaderScreen> openReader(const Article& article)
{
    ReaderScreenConfig config;
    config.article = article;
    auto screen = std::make_unique<ReaderScreen>(config, bench->services);
    screen->resize(900, 760);
    screen->show();
    return screen;
}

// The characters around the number keep one phrase from being found inside another: the phrase for
// 1 does not occur in the one for 11. Its length grows with the digits, 5 characters for 6 and 6
// for 12.
QString uniquePhrase(int n)
{
    return u"第%1号要点"_s.arg(n);
}

const QString kParagraphLead =
    u"本地优先的软件让数据留在自己的机器上，阅读也是一样：文章存在本地，离线也能读，"
    u"划线和想法都跟着文章走。"_s;
// Counted in UTF-16 units, as QString and JavaScript strings both do. It is computed from the lead
// above, so the lead must stay defined first.
const qint64 kPhraseOffset = kParagraphLead.size();

// About 100 KB of Markdown: 200 paragraphs, each with a phrase of its own, and 50 images.
QString heavyMarkdown()
{
    QString markdown;
    for (int n = 0; n < kBenchHighlights; ++n) {
        markdown += kParagraphLead + uniquePhrase(n) +
                    u"写在这里，好让每一段都有可以划的地方，也让正文足够长，排版和划线都有事可做。\n\n"_s;
        // A figure follows paragraphs 0, 4, 8 and so on. With 200 paragraphs the last is figure 49
        // after paragraph 196, which uses up exactly the 50 images.
        if (n % 4 == 0 && n / 4 < kBenchImages)
            markdown += u"![图 %1](images/figure-%1.png)\n\n"_s.arg(n / 4);
    }
    return markdown;
}

// Saves the article first, because its content path tells where the image folder belongs, then
// writes the pictures and stores the requested number of highlights. Passing 0 gives the same text
// and images with no marks.
Article makeHeavyArticle(ArticleRepository& repository, AnnotationStore& annotationStore, int highlights)
{
    const Article article = QCoro::waitFor(repository.saveManual(u"一篇有图有划线的长文"_s, heavyMarkdown()));
    // The Markdown links are relative, so the images go in a folder beside the content file.
    const QString folder = QFileInfo(*article.contentPath).path();
    QDir().mkpath(folder + u"/images"_s);
    for (int i = 0; i < kBenchImages; ++i) {
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 90, 220));
        image.save(folder + u"/images/figure-%1.png"_s.arg(i));
    }
    for (int n = 0; n < highlights; ++n) {
        Highlight highlight;
        highlight.quote = uniquePhrase(n);
        // The text on either side of the phrase, copied from the end of the lead and the start of
        // the sentence after it. It must change along with heavyMarkdown().
        highlight.prefix = u"跟着文章走。"_s;
        highlight.suffix = u"写在这里"_s;
        // Where the page puts the phrase: its paragraph follows n paragraphs and the figures
        // after every fourth one.
        const qint64 block = n + (n + 3) / 4;
        highlight.startPos = {block, kPhraseOffset};
        highlight.endPos = {block, kPhraseOffset + uniquePhrase(n).size()};
        // Types and colours cycle with different periods, 3 and 5, so the marks mix their
        // combinations.
        highlight.type = n % 3 == 0 ? HighlightType::Wavy : HighlightType::Straight;
        highlight.color = static_cast<HighlightColor>(n % 5);
        highlight.createdAt = QDateTime::currentDateTime();
        QCoro::waitFor(annotationStore.addHighlight(article.id, highlight));
    }
    return article;
}

// The user selects `phrase` on the page; the reader then holds the selection.
bool selectOnPage(ReaderScreen& screen, const QString& phrase)
{
    // Walks the text nodes and selects the first match, which must lie within a single node. The
    // phrase is pasted into a quoted JavaScript string, so it must contain no quote or backslash.
    evaluate(screen, uR"((function () {
          var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          while (walker.nextNode()) {
            var at = walker.currentNode.data.indexOf('%1');
            if (at < 0) continue;
            var range = document.createRange();
            range.setStart(walker.currentNode, at);
            range.setEnd(walker.currentNode, at + %2);
            window.getSelection().removeAllRanges();
            window.getSelection().addRange(range);
            return true;
          }
          return false;
        })())"_s.arg(phrase)
                         .arg(phrase.size()));
    // The script's own result is ignored; what counts is that the reader reports the same text,
    // since the bubble acts on the reader's selection. A phrase missing from the page therefore
    // shows up as a timeout.
    return waitUntil([&] {
        return screen.tools().selection->selection() && screen.tools().selection->selection()->text == phrase;
    });
}

// The opening and the selecting happen before the timer starts. The time runs from the click until
// a query finds the mark in the page, so it includes the round trip of the queries.
void highlightToMark(benchmark::State& state)
{
    auto screen = openReader(bench->plain);
    if (!waitUntil([&] { return !screen->isLoading(); }))
        qFatal("the article did not open");
    int n = 0;
    for (auto _ : state) {
        const QString phrase = uniquePhrase(n++);
        if (!selectOnPage(*screen, phrase))
            qFatal("the selection did not reach the reader");
        QWidget* highlight = screen->tools().selection->bubble()->action(u"划线"_s);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(highlight, Qt::LeftButton);
        const QString id = screen->highlights().list().front().id;
        const QString marks =
            u"document.querySelectorAll('span.orlo-hl[data-hl-id=\"%1\"]').length"_s.arg(id);
        if (!waitUntil([&] { return evaluate(*screen, marks).toInt() > 0; }))
            qFatal("the mark was not drawn");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        screen->dismissSelection();
    }
}
// Each repetition calls the function anew and gives one sample, so the statistics are taken over
// 20 separately opened readers.
BENCHMARK(highlightToMark)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

void openArticle(benchmark::State& state, const Article& article)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto screen = openReader(article);
        // An error also ends the wait, so a failed opening is reported with its message at once
        // rather than after the full minute.
        if (!waitUntil([&] { return !screen->isLoading() || screen->error(); }))
            qFatal("the article did not open");
        if (screen->error())
            qFatal("the reader shows an error: %s", qPrintable(*screen->error()));
        const double shownMs = double(timer.nsecsElapsed()) / 1e6;
        // Manual time is given in seconds. It is set before the page is queried, so the counting
        // below is not part of the result.
        state.SetIterationTime(shownMs / 1000.0);
        // Counts distinct ids rather than spans, since one highlight may be drawn as several
        // spans. The counter shows whether all 200 were there when the cover went.
        const int marked =
            evaluate(*screen, u"new Set(Array.from(document.querySelectorAll('span.orlo-hl')).map("
                              u"function (s) { return s.getAttribute('data-hl-id'); })).size"_s)
                .toInt();
        const int images = evaluate(*screen, u"document.images.length"_s).toInt();
        state.counters["marks"] = marked;
        state.counters["images"] = images;
    }
}

void openWithImagesAndHighlights(benchmark::State& state)
{
    openArticle(state, bench->loaded);
}
BENCHMARK(openWithImagesAndHighlights)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// The same article without highlights, for comparison.
void openWithImagesOnly(benchmark::State& state)
{
    openArticle(state, bench->bare);
}
BENCHMARK(openWithImagesOnly)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// LUMORA_BENCH_SHOTS=<folder>: instead of measuring, saves the bubble in both modes over a
// warm-paper page and a night page as PNG files there (for a run under Xvfb).
void saveShots(const QString& folder, PaperThemeController& theme)
{
    QDir().mkpath(folder);
    const auto shoot = [&](const QString& name, PaperTheme paper, const ReaderSkin& skin) {
        theme.setTheme(paper);
        auto screen = openReader(bench->plain);
        if (!waitUntil([&] { return !screen->isLoading(); }))
            qFatal("the article did not open");
        // The skin belongs to the reader's own options, apart from the application theme set
        // above, so both are set for the shot to match.
        QCoro::waitFor(screen->appearance().apply(screen->appearance().options().copyWith({.skin = skin})));
        // A plain pause, since the condition never holds: the page gets time to repaint in the new
        // skin before the selection is made.
        waitUntil([] { return false; }, 800);
        if (!selectOnPage(*screen, uniquePhrase(6)))
            qFatal("the selection did not reach the reader");
        waitUntil([] { return false; }, 300);
        // Two pictures per mode: the bubble as it appears on selecting, then as it stands after
        // the highlight button is pressed.
        screen->grab().save(folder + u"/"_s + name + u"-quick.png"_s);
        QTest::mouseClick(screen->tools().selection->bubble()->action(u"划线"_s), Qt::LeftButton);
        waitUntil([] { return false; }, 500);
        screen->grab().save(folder + u"/"_s + name + u"-style.png"_s);
    };
    shoot(u"warm-paper"_s, PaperTheme::warmPaper, ReaderSkin::rice);
    shoot(u"night"_s, PaperTheme::night, ReaderSkin::night);
}

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    // Set before the web engine starts, as it reads the variable then. A value already in the
    // environment wins.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Sends standard paths to test locations, so the run does not touch the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setApplicationName(u"lumora"_s);
    // Qt requires this attribute before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QTemporaryDir folder;
    const QString supportDir = folder.filePath(u"support"_s);
    const QString dataDir = supportDir + u"/Lumora"_s;
    QDir().mkpath(dataDir);
    AppDatabase db(DatabaseConnection::atPath(folder.filePath(u"content.sqlite"_s)), Clock::system());
    QNetworkAccessManager network;
    Preferences preferences(folder.filePath(u"lumora.conf"_s));
    SaveBus bus;
    UniqueMillis millis;
    ArticleRepository repository(db, std::make_unique<ParseService>(network, ParseServiceOptions{}),
                                 {preferences, bus, millis, network},
                                 {.dataDirResolver = [dataDir]() -> QCoro::Task<QString> {
                                     co_return QString(dataDir);
                                 }});
    PaperThemeController theme(preferences);
    AppToast toast(Clock::system());
    // Declared before the setup whose bridge factory uses it, so it is destroyed later.
    ReaderWebViewPool views;

    RecycleBin recycleBin(repository.store());
    AnnotationStore annotationStore(repository.store());
    BenchSetup setup;
    setup.repository = &repository;
    setup.services.repository = &repository;
    setup.services.recycleBin = &recycleBin;
    setup.services.annotationStore = &annotationStore;
    setup.services.sessions = &db.readingSessionsDao();
    setup.services.preferences = &preferences;
    setup.services.theme = &theme;
    setup.services.clock = &Clock::system();
    setup.services.toast = &toast;
    setup.services.supportDir = supportDir;
    setup.services.bridgeFactory = webViewReaderBridges(views);
    setup.services.scheduleAgentPush = [] {
    };
    setup.services.sheets = ReaderScreenSheets{};
    QString plain;
    // Phrases 0 to 39, one to a paragraph; the screenshots use number 6.
    for (int n = 0; n < 40; ++n)
        plain += u"这一段写着"_s + uniquePhrase(n) + u"，等人来划。\n\n"_s;
    setup.plain = QCoro::waitFor(repository.saveManual(u"划线用的短文"_s, plain));
    setup.loaded = makeHeavyArticle(repository, annotationStore, kBenchHighlights);
    setup.bare = makeHeavyArticle(repository, annotationStore, 0);
    // Set only once the articles are ready, and before anything opens a reader.
    bench = &setup;

    if (const QString shots = qEnvironmentVariable("LUMORA_BENCH_SHOTS"); !shots.isEmpty()) {
        saveShots(shots, theme);
        bench = nullptr;
        views.clear();
        return 0;
    }

    runBenchmarks(argc, argv);

    bench = nullptr;
    // Lets go of the pooled web views while the application object still exists.
    views.clear();
    return 0;
}
