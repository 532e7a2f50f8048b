// The library's two hottest reads over a library of 10,000 articles with 20,000 highlights:
// listing every live article and reading one article's highlights, each measured from the call on
// the UI thread to the rows back there (worker hand-over included).

#include "app/core/database/app_database.h"
#include "bench/bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;
constexpr int kHighlightsPerArticle = 2;

AppDatabase* database = nullptr;

// Both the filling and the lookup use this formula, so highlightsOfOneArticle asks for an id that
// exists.
QString articleId(int i)
{
    return QString::number(1'700'000'000'000LL + i);
}

// Inserts everything in a single transaction, which spares a commit for each of the 30,000 rows,
// and blocks until it is done. The companions leave is_removed unset, so both benchmarks' filters
// rely on the default that a new row gets.
void fillLibrary(AppDatabase& db)
{
    QCoro::waitFor(db.transaction([](DbSession& s) {
        // saved_at grows by 1 ms per article, so no two rows tie in listLiveArticles, and its
        // descending order returns them in reverse order of insertion.
        for (int i = 0; i < kArticles; ++i) {
            const QString id = articleId(i);
            s.insert(articlesTable(),
                     ArticlesCompanion::insert(
                         id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s, 1'700'000'000'000LL + i,
                         {.url = u"https://example.com/posts/%1"_s.arg(i),
                          .author = u"作者"_s,
                          .contentPath = u"/data/Lumora/articles/"_s + id + u"/content.md"_s,
                          .excerpt = u"这是一段用于列表展示的摘要文字。"_s.repeated(4),
                          .coverImage = u"images/cover.jpg"_s,
                          .readProgress = (i % 100) / 100.0,
                          .updatedAt = u"2026-01-15T10:00:00.000"_s}));
            for (int h = 0; h < kHighlightsPerArticle; ++h) {
                // Creation times stay distinct: article 5000 gets offsets 50,000 and 50,001 ms,
                // and article 5001 starts at 50,010.
                s.insert(highlightsTable(), HighlightsCompanion::insert(
                                                u"hl-%1-%2"_s.arg(i).arg(h), id, u"被划出的一句话"_s,
                                                1'700'000'000'000LL + i * 10 + h,
                                                {.prefix = u"前文"_s, .suffix = u"后文"_s, .endOffset = 7}));
            }
        }
    }));
}

// The rows are kept from being optimized away, and the count of the last iteration is reported so
// that a query that suddenly matches fewer rows is noticed beside its time.
void listLiveArticles(benchmark::State& state)
{
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto articles = QCoro::waitFor(
            database->select(database->articles(), {.where = Where::eq(u"is_removed"_s, false),
                                                    .orderBy = {OrderTerm::desc(u"saved_at"_s)}}));
        rows = articles.size();
        benchmark::DoNotOptimize(articles.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(listLiveArticles)->Unit(benchmark::kMillisecond);

void highlightsOfOneArticle(benchmark::State& state)
{
    // Article 5000 of 10,000, away from both ends of the table.
    const QString id = articleId(kArticles / 2);
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto highlights = QCoro::waitFor(
            database->select(database->highlights(),
                             {.where = Where::eq(u"article_id"_s, id) && Where::eq(u"is_removed"_s, false),
                              .orderBy = {OrderTerm::asc(u"created_at"_s)}}));
        rows = highlights.size();
        benchmark::DoNotOptimize(highlights.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(highlightsOfOneArticle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Declared before db, so the database is closed before the folder is deleted.
    QTemporaryDir folder;
    AppDatabase db(DatabaseConnection::atPath(folder.filePath(u"content.sqlite"_s)), Clock::system());
    // The benchmark functions take no arguments of their own and reach the database through this
    // pointer, so it is set before runBenchmarks.
    database = &db;

    QElapsedTimer filling;
    filling.start();
    // Returns only after the transaction has finished, so the time printed below includes the
    // commit.
    fillLibrary(db);
    std::printf("inserted %d articles and %d highlights in one transaction: %lld ms\n", kArticles,
                kArticles * kHighlightsPerArticle, static_cast<long long>(filling.elapsed()));

    runBenchmarks(argc, argv);
    database = nullptr;
    return 0;
}
