// The desktop article list pane over 10,000 articles: handing it the whole library, one keystroke
// in its search field (filtering with the workspace's rule and handing over the result) and one
// page of scrolling, each measured on the UI thread until the pane has been laid out and painted.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/article_list/desktop_article_list_view.h"
#include "app/features/desktop/desktop_workspace_state.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;

DesktopArticleListPane* pane = nullptr;
QList<Article> library;

QList<Article> makeLibrary()
{
    const QStringList chinese = {u"深度学习"_s, u"城市漫步"_s,   u"本地优先的软件"_s, u"慢读"_s,
                                 u"知识管理"_s, u"建筑与记忆"_s, u"一个人的旅行"_s,   u"咖啡的历史"_s,
                                 u"写作课"_s,   u"未来十年"_s};
    const QStringList english = {u"Rust"_s, u"distributed systems"_s, u"the art of reading"_s,
                                 u"Qt"_s,   u"typography"_s,          u"local-first"_s};
    const QStringList authors = {QString(), u"李明"_s, u"城市观察"_s, u"Martin Kleppmann"_s, u"读书笔记"_s};
    const std::array<ArticleSource, 5> sources = {ArticleSource::Wechat, ArticleSource::Zhihu,
                                                  ArticleSource::Generic, ArticleSource::Xiaohongshu,
                                                  ArticleSource::Link};
    QRandomGenerator random(20260615);
    const QDateTime now = QDateTime::currentDateTime();
    QList<Article> articles;
    articles.reserve(kArticles);
    for (int i = 0; i < kArticles; ++i) {
        Article article;
        article.id = u"article-%1"_s.arg(i);
        // Titles of one to about three lines' worth, Chinese with some English.
        QStringList words;
        const int count = 1 + random.bounded(6);
        for (int w = 0; w < count; ++w) {
            words.append(random.bounded(4) == 0 ? english[random.bounded(english.size())]
                                                : chinese[random.bounded(chinese.size())]);
        }
        article.title = words.join(u"：") + u" %1"_s.arg(i);
        article.author = authors[random.bounded(authors.size())];
        article.source = sources[random.bounded(static_cast<int>(sources.size()))];
        article.url = u"https://example.com/posts/%1"_s.arg(i);
        if (article.source != ArticleSource::Link)
            article.contentPath = u"/data/articles/%1/content.md"_s.arg(article.id);
        article.status = ArticleStatus(random.bounded(3));
        article.starred = random.bounded(8) == 0;
        article.readProgress = article.status == ArticleStatus::Reading ? random.bounded(1.0) : 0.0;
        article.savedAt = now.addSecs(-static_cast<qint64>(i) * 3517);
        articles.append(article);
    }
    return articles;
}

DesktopArticleListPaneInput inputOf(QList<Article> articles)
{
    DesktopArticleListPaneInput input;
    input.title = u"全部文章"_s;
    input.articles = std::move(articles);
    input.selectedId = library.first().id;
    return input;
}

// Hands `articles` to the pane and waits until it is laid out and painted.
void show(QList<Article> articles)
{
    pane->setInput(inputOf(std::move(articles)));
    QCoreApplication::processEvents();
    pane->repaint();
}

void setTenThousandRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        show({});
        state.ResumeTiming();
        show(library);
    }
}
BENCHMARK(setTenThousandRows)->Unit(benchmark::kMillisecond);

// One keystroke: the filter runs over the whole library and the pane takes the result. Typing
// narrows the list ("城" then "城市"), deleting widens it again, back to all 10,000 rows.
void filterKeystroke(benchmark::State& state)
{
    const QStringList keystrokes = {u"城"_s, u"城市"_s, u"城"_s, QString()};
    show(library);
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& query = keystrokes[next++ % keystrokes.size()];
        show(filterAndSortDesktopArticles(library, DesktopNavSection::all, {}, query));
    }
    state.counters["rows_after_城"] = static_cast<double>(
        filterAndSortDesktopArticles(library, DesktopNavSection::all, {}, u"城"_s).size());
}
BENCHMARK(filterKeystroke)->Unit(benchmark::kMillisecond);

// The widest keystroke alone: clearing a narrow query brings back every row.
void clearQueryKeystroke(benchmark::State& state)
{
    const QList<Article> narrow =
        filterAndSortDesktopArticles(library, DesktopNavSection::all, {}, u"城市"_s);
    for (auto _ : state) {
        state.PauseTiming();
        show(narrow);
        state.ResumeTiming();
        show(filterAndSortDesktopArticles(library, DesktopNavSection::all, {}, QString()));
    }
}
BENCHMARK(clearQueryKeystroke)->Unit(benchmark::kMillisecond);

// One frame of scrolling: the list moves by a page and repaints.
void scrollPage(benchmark::State& state)
{
    show(library);
    auto* view = pane->findChild<DesktopArticleListView*>();
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        pane->repaint();
    }
}
BENCHMARK(scrollPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(u"lumora.conf"_s));
    PaperThemeController theme(preferences);
    library = makeLibrary();

    auto owned = std::make_unique<DesktopArticleListPane>(Clock::system(), theme);
    pane = owned.get();
    pane->resize(336, 900);
    pane->show();
    QCoreApplication::processEvents();

    // The window has painted text before: the fonts are loaded, as they are when the pane first shows.
    show(library.mid(0, 3));
    QElapsedTimer first;
    first.start();
    show(library);
    std::printf("first hand-over of %d rows (glyph advances not cached yet): %lld ms\n", kArticles,
                static_cast<long long>(first.elapsed()));

    runBenchmarks(argc, argv);
    owned.reset();
    pane = nullptr;
    return 0;
}
