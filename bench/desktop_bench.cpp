// The desktop article list pane over 10,000 and over 50,000 articles: handing it the whole library,
// one keystroke in its search field (filtering as the workspace does, with the filter made when the
// library was loaded, and handing over the result) and one page of scrolling, each measured on the
// UI thread until the pane has been laid out and painted.

#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/article_list/desktop_article_list_view.h"
#include "app/features/desktop/desktop_article_filter.h"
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
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

DesktopArticleListPane* pane = nullptr;

QList<Article> makeLibrary(int size)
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
    articles.reserve(size);
    for (int i = 0; i < size; ++i) {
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

// The library of each size, made once, with the filter the workspace makes with it.
struct Library {
    QList<Article> articles;
    DesktopArticleFilter filter;
};
std::map<int, Library>* libraries = nullptr;

Library& libraryFor(const benchmark::State& state)
{
    const int size = int(state.range(0));
    auto found = libraries->find(size);
    if (found == libraries->end()) {
        QList<Article> articles = makeLibrary(size);
        found = libraries->emplace(size, Library{articles, DesktopArticleFilter(articles)}).first;
    }
    return found->second;
}

DesktopArticleListPaneInput inputOf(QList<Article> articles)
{
    DesktopArticleListPaneInput input;
    input.title = u"全部文章"_s;
    if (!articles.isEmpty())
        input.selectedId = u"article-0"_s;
    input.articles = std::move(articles);
    return input;
}

// Hands `articles` to the pane and waits until it is laid out and painted.
void show(QList<Article> articles)
{
    pane->setInput(inputOf(std::move(articles)));
    QCoreApplication::processEvents();
    pane->repaint();
}

void setAllRows(benchmark::State& state)
{
    const QList<Article>& library = libraryFor(state).articles;
    for (auto _ : state) {
        state.PauseTiming();
        show({});
        state.ResumeTiming();
        show(library);
    }
}
BENCHMARK(setAllRows)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// One keystroke: the filter runs and the pane takes the result. Typing narrows the list ("城" then
// "城市"), deleting widens it again, back to every row.
void filterKeystroke(benchmark::State& state)
{
    Library& library = libraryFor(state);
    const QStringList keystrokes = {u"城"_s, u"城市"_s, u"城"_s, QString()};
    show(library.articles);
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& query = keystrokes[next++ % keystrokes.size()];
        show(library.filter.visible(DesktopNavSection::all, {}, query));
    }
    state.counters["rows_after_城"] = static_cast<double>(
        filterAndSortDesktopArticles(library.articles, DesktopNavSection::all, {}, u"城"_s).size());
}
BENCHMARK(filterKeystroke)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The widest keystroke alone: clearing a narrow query brings back every row.
void clearQueryKeystroke(benchmark::State& state)
{
    Library& library = libraryFor(state);
    for (auto _ : state) {
        state.PauseTiming();
        show(library.filter.visible(DesktopNavSection::all, {}, u"城市"_s));
        state.ResumeTiming();
        show(library.filter.visible(DesktopNavSection::all, {}, QString()));
    }
}
BENCHMARK(clearQueryKeystroke)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// A keystroke in the unread section, whose rows the filter picks from the whole library.
void unreadKeystroke(benchmark::State& state)
{
    Library& library = libraryFor(state);
    const QStringList keystrokes = {u"城"_s, u"城市"_s, u"城"_s, QString()};
    show(library.filter.visible(DesktopNavSection::unread, {}, QString()));
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& query = keystrokes[next++ % keystrokes.size()];
        show(library.filter.visible(DesktopNavSection::unread, {}, query));
    }
}
BENCHMARK(unreadKeystroke)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// One frame of scrolling: the list moves by a page and repaints.
void scrollPage(benchmark::State& state)
{
    show(libraryFor(state).articles);
    auto* view = pane->findChild<DesktopArticleListView*>();
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        pane->repaint();
    }
}
BENCHMARK(scrollPage)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    drawOffscreenUnlessNamed();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(u"lumora.conf"_s));
    PaperThemeController theme(preferences);
    std::map<int, Library> made;
    libraries = &made;

    auto owned = std::make_unique<DesktopArticleListPane>(Clock::system(), theme);
    pane = owned.get();
    pane->resize(336, 900);
    pane->show();
    QCoreApplication::processEvents();

    // The window has painted text before: the fonts are loaded, as they are when the pane first shows.
    const QList<Article> first = makeLibrary(10'000);
    show(first.mid(0, 3));
    QElapsedTimer timer;
    timer.start();
    show(first);
    std::printf("first hand-over of %lld rows (glyph advances not cached yet): %lld ms\n",
                static_cast<long long>(first.size()), static_cast<long long>(timer.elapsed()));

    runBenchmarks(argc, argv);
    owned.reset();
    pane = nullptr;
    libraries = nullptr;
    return 0;
}
