// The library's read-only queries over a library of 10,000 articles (`--articles=50000` for the
// large case), each with a Markdown file of about 20 KB of Chinese prose (varied as real text is:
// bench/chinese_prose.h) with some English: the full-text
// search for words in 1% of the files and for words in none, and for a word in every file (each hit
// reads its file for the snippet), the reading statistics and the daily activity. Each is measured
// from the call on the UI thread to the result back there. Before them the search index is built
// from scratch (its time and size are printed), and a save's cost of the index is measured.

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/article_search_indexer.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "bench/chinese_prose.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Fills a temporary library with generated articles, checks the search against a plain reading of
// it, then times the queries. The order in main matters: the article count is taken from the
// arguments before anything is written, the search is checked once without the index and once with
// it, and the benchmarks run only if both checks pass. The benchmark functions receive nothing but
// their state, so they reach the library through the pointers that main sets before the run and
// clears after it. The expected hit counts follow from the index arithmetic in markdownFor and
// fillLibrary, so a change there has to be carried into the searches.
int kArticles = 10'000;
constexpr int kRareEvery = 100; // 1% of the files hold the rare words
constexpr qsizetype kFileBytes = 20'000;
constexpr qint64 kDayMs = 86'400'000;

// The generated prose and the English sentences must not contain the rare or absent words by
// chance: searchFor compares exact counts, and one stray match would turn the timing into an
// error.
const QString kRareLatin = u"serendipity"_s;
const QString kRareChinese = u"琥珀色的黄昏"_s;
const QString kAbsentLatin = u"quokka"_s;
const QString kAbsentChinese = u"蝴蝶效应"_s;
// A prefix of kRareChinese, as is the single character below, so both shorter words are found in
// the same files as the long one.
const QString kRareChinesePair = u"琥珀"_s;
const QString kRareChineseOne = u"琥"_s;
// Stands in the heading but in neither the title nor the excerpt that fillLibrary writes, so its
// hits come from the file text.
const QString kCommonChinese = u"阅读"_s; // in every file's heading

ArticleRepository* repository = nullptr;
ReadingStatistics* statistics = nullptr;
LibrarySearch* search = nullptr;
AppDatabase* database = nullptr;

const QStringList& englishSentences()
{
    static const QStringList sentences = {
        u"Local-first software keeps your data on your own machine and works offline."_s,
        u"Reading slowly, marking passages, and writing notes is how ideas stick."_s,
        u"The parser turns each page into Markdown with its title, author and date."_s,
        u"Threads read the files in parallel and the results come back in order."_s,
        u"A recycle bin keeps deleted articles for thirty days before purging them."_s,
        u"Search is case-insensitive, so Rust, RUST and rust all match the same text."_s,
    };
    return sentences;
}

const ChineseProse& prose()
{
    static const ChineseProse made;
    return made;
}

// About 20 KB of Markdown: headings, paragraphs of Chinese prose with now and then an English
// sentence, lists and marks.
QString markdownFor(int index)
{
    // The seed depends on the index alone, so markdownFor(7) starts from the same random sequence
    // wherever it is called. The product wraps modulo 2^32, which is well defined for unsigned
    // numbers and sets neighbouring indexes far apart.
    QRandomGenerator random(quint32(index) * 2654435761u + 7);
    const QStringList topic = prose().topicOf(random);
    QString text;
    qsizetype bytes = 0;
    // Counts UTF-8 bytes, as the file will have them, and not QString units: a common Chinese
    // character is one unit but three bytes, so 20,000 units of prose would come to about 60,000
    // bytes.
    const auto add = [&text, &bytes](const QString& piece) {
        text += piece;
        bytes += piece.toUtf8().size();
    };
    add(u"# 第 %1 篇：关于阅读与工具\n\n"_s.arg(index));
    const bool rare = index % kRareEvery == 0;
    bool rarePlaced = false;
    // Ends after the piece that crosses the limit, so a file comes out slightly longer than
    // kFileBytes. Of ten draws, on average one gives a heading, one a list item and eight a
    // paragraph.
    while (bytes < kFileBytes) {
        const int kind = int(random.bounded(10));
        if (kind == 0) {
            add(u"\n## 小节 %1\n\n"_s.arg(random.bounded(100)));
        } else if (kind == 1) {
            add(u"- **要点**：`%1` 与 *强调* 的 [链接](https://example.com/%2)\n"_s.arg(random.bounded(1000))
                    .arg(random.bounded(1000)));
        } else {
            QString paragraph = prose().paragraph(random, topic, 150);
            // About a quarter of the paragraphs end in an English sentence, which mixes Latin
            // words into the Chinese text.
            if (random.bounded(4) == 0)
                paragraph += u' ' + englishSentences()[random.bounded(englishSentences().size())];
            add(paragraph + u"\n\n"_s);
        }
        // The rare words sit in the middle of the file, past the excerpt.
        if (rare && !rarePlaced && bytes > kFileBytes / 2) {
            // Both rare words go into one sentence, so they mark the same files. The test follows
            // each added piece, and a piece that crosses 20,000 bytes has crossed 10,000 too, so
            // the loop can't end with a rare file still lacking them.
            add(u"那天傍晚，天空是"_s + kRareChinese + u"，a small moment of "_s + kRareLatin + u".\n\n"_s);
            rarePlaced = true;
        }
    }
    return text;
}

// Writes the files first and collects their rows, then inserts the rows of all four tables in one
// transaction, which spares a commit for each row. Times count back from a single "now", so the
// spacing between rows is exact.
void fillLibrary(AppDatabase& db, const QString& dataDir)
{
    const QString articlesDir = dataDir + u"/articles"_s;
    std::vector<ArticlesCompanion> rows;
    rows.reserve(kArticles);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kArticles; ++i) {
        // The id is a fixed base plus the index. The highlights, notes and sessions below rebuild
        // it by the same formula instead of looking it up, so the base must stay equal in all of
        // them.
        const QString id = QString::number(1'700'000'000'000LL + i);
        const QString folder = articlesDir + u'/' + id;
        QDir().mkpath(folder);
        const QString markdown = markdownFor(i);
        QFile file(folder + u"/content.md"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(markdown.toUtf8()) < 0)
            std::abort();
        // Twenty articles a day, 72 minutes apart: 10,000 of them reach back 500 days. Index 0 is
        // the newest, and no two share a time, so the order by saved_at has no ties. The index is
        // widened first because i * kDayMs leaves the 32-bit range from i = 25 on.
        const qint64 savedAt = now - qint64(i) * kDayMs / 20;
        // The remainders spread the fields: three statuses in turn, progress from 0.00 to 0.99, a
        // last reading for every fourth article, and articles 1, 51, 101 and so on removed, which
        // is 200 of 10,000.
        rows.push_back(ArticlesCompanion::insert(
            id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s, savedAt,
            {.url = u"https://example.com/posts/%1"_s.arg(i),
             .author = u"作者"_s,
             .contentPath = file.fileName(),
             .excerpt = u"本地优先的软件让数据留在自己的机器上。"_s.repeated(3),
             .status = qint64(i % 3),
             .readProgress = (i % 100) / 100.0,
             .lastReadAt = i % 4 == 0 ? std::optional<qint64>(now - qint64(i) * kDayMs / 30) : std::nullopt,
             .updatedAt = u"2026-01-15T10:00:00.000"_s,
             .isRemoved = i % 50 == 1}));
    }
    // The rows are captured by reference; that holds because waitFor doesn't return before the
    // transaction has finished.
    QCoro::waitFor(db.transaction([&rows, now](DbSession& s) {
        for (const ArticlesCompanion& row : rows)
            s.insert(articlesTable(), row);
        // Two highlights for each article: i = 0 and 1 belong to article 0, i = 2 and 3 to article
        // 1. At 40 a day, 20,000 of them cover the same 500 days as the articles.
        for (int i = 0; i < kArticles * 2; ++i) {
            const QString articleId = QString::number(1'700'000'000'000LL + i / 2);
            s.insert(highlightsTable(),
                     HighlightsCompanion::insert(u"hl-%1"_s.arg(i), articleId, u"被划出的一句话"_s,
                                                 now - qint64(i) * kDayMs / 40));
        }
        // One note for each article of even index: with 10,000 articles, i = 4,999 gives article
        // 9,998, still inside the library.
        for (int i = 0; i < kArticles / 2; ++i) {
            s.insert(articleNotesTable(),
                     ArticleNotesCompanion::insert(u"anote-%1"_s.arg(i),
                                                   QString::number(1'700'000'000'000LL + i * 2), u"读后感"_s,
                                                   now - qint64(i) * kDayMs / 10));
        }
        // Sessions of ten minutes, one every 36 minutes, reaching back 750 days. Their number is
        // fixed whatever the article count is; the remainder wraps them round the library, so
        // 10,000 articles get three each.
        for (int i = 0; i < 30'000; ++i) {
            const qint64 start = now - qint64(i) * kDayMs / 40;
            s.insert(readingSessionsTable(),
                     ReadingSessionsCompanion::insert(QString::number(1'700'000'000'000LL + i % kArticles),
                                                      start, start + 600'000, 600'000));
        }
    }));
}

// The search as its rule reads, with no shortcut: every live article, newest saved first, its title,
// excerpt and whole file text lowered as UTF-16. The benchmarked search must give the same hits.
bool matchesPlainReading(AppDatabase& db, const QString& word)
{
    // Lowered once here, as the search text is below, so that case doesn't decide a match.
    const QString needle = word.toLower();
    const auto rows =
        QCoro::waitFor(db.select(articlesTable(), {.where = Where::eq(u"is_removed"_s, qint64(0)),
                                                   .orderBy = {OrderTerm::desc(u"saved_at"_s)}}));
    QList<std::pair<QString, ArticleMatchField>> expected;
    for (const ArticleRow& row : rows) {
        // The order of the tests is part of the rule: an article gives one hit at most, named
        // after the first field that matches. A word in both title and text counts as a Title hit,
        // and the file isn't opened.
        if (row.title.toLower().contains(needle)) {
            expected.append({row.id, ArticleMatchField::Title});
        } else if (row.excerpt.toLower().contains(needle)) {
            expected.append({row.id, ArticleMatchField::Excerpt});
        } else if (row.contentPath) {
            // An article without a content path, or whose file can't be opened, is simply no hit.
            QFile file(*row.contentPath);
            if (file.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(file.readAll()).toLower().contains(needle))
                expected.append({row.id, ArticleMatchField::Content});
        }
    }
    QList<std::pair<QString, ArticleMatchField>> found;
    for (const ArticleSearchResult& hit : QCoro::waitFor(search->search(word)))
        found.append({hit.article.id, hit.field});
    // Compares ids, matched fields and order together, so the right articles in another order fail
    // as well.
    return found == expected;
}

// Runs one search per iteration and checks the last result against the count the caller worked
// out. A wrong count marks the run as an error, so the time of a faulty search isn't taken for a
// good one.
void searchFor(benchmark::State& state, const QString& word, int expectedHits)
{
    qsizetype hits = 0;
    for (auto _ : state) {
        // waitFor runs the event loop of this thread until the result arrives, so the way back
        // from the worker is part of the time.
        const QList<ArticleSearchResult> results = QCoro::waitFor(search->search(word));
        hits = results.size();
        benchmark::DoNotOptimize(results.constData());
    }
    state.counters["hits"] = double(hits);
    if (hits != expectedHits)
        state.SkipWithError("the search found another number of articles than the library holds");
}

void searchRareLatin(benchmark::State& state)
{
    // 1 in 50 articles is in the recycle bin, and article 1 is one of them; 0, 100, … are live.
    searchFor(state, kRareLatin, kArticles / kRareEvery);
}
BENCHMARK(searchRareLatin)->Unit(benchmark::kMillisecond)->UseRealTime();

// Expects the same 100 articles as the Latin word, since both stand in one sentence; a difference
// in time then comes from the word and not from the number of hits.
void searchRareChinese(benchmark::State& state)
{
    searchFor(state, kRareChinese, kArticles / kRareEvery);
}
BENCHMARK(searchRareChinese)->Unit(benchmark::kMillisecond)->UseRealTime();

// With no hit there is no snippet to read, which leaves the cost of finding out that nothing
// matches.
void searchAbsentLatin(benchmark::State& state)
{
    searchFor(state, kAbsentLatin, 0);
}
BENCHMARK(searchAbsentLatin)->Unit(benchmark::kMillisecond)->UseRealTime();

void searchAbsentChinese(benchmark::State& state)
{
    searchFor(state, kAbsentChinese, 0);
}
BENCHMARK(searchAbsentChinese)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two characters of the six-character word, with the same hits expected, to show what a shorter
// word costs.
void searchRareChinesePair(benchmark::State& state)
{
    searchFor(state, kRareChinesePair, kArticles / kRareEvery);
}
BENCHMARK(searchRareChinesePair)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shortest word possible, a single character. It is kept as a case of its own because it gives
// an index the least to narrow the search by.
void searchRareChineseOne(benchmark::State& state)
{
    searchFor(state, kRareChineseOne, kArticles / kRareEvery);
}
BENCHMARK(searchRareChineseOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every live article is a hit in its text: each file is read for its snippet, index or not.
void searchCommonChinese(benchmark::State& state)
{
    // One article in 50 is in the recycle bin: 10,000 - 200 = 9,800 hits. The division is exact
    // for counts that are multiples of 50.
    searchFor(state, kCommonChinese, kArticles - kArticles / 50);
}
BENCHMARK(searchCommonChinese)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the index adds to saving an article of 20 KB: its grams made, and their document written in
// the save's transaction; beside it the whole manual save (file and row) that carries them.
void indexGramsOfOneArticle(benchmark::State& state)
{
    // Generated and encoded before the loop, so that only the making of the words is timed.
    const QByteArray text = markdownFor(7).toUtf8();
    for (auto _ : state) {
        const QByteArray words = ArticleSearchIndex::wordsOf(u"标题"_s, u"摘要"_s, text);
        benchmark::DoNotOptimize(words.constData());
    }
}
BENCHMARK(indexGramsOfOneArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

void indexWriteOfOneArticle(benchmark::State& state)
{
    // The words are made once, outside the loop, which keeps their cost, measured above, out of
    // the write.
    const QByteArray words = ArticleSearchIndex::wordsOf(u"标题"_s, u"摘要"_s, markdownFor(7).toUtf8());
    // The id of an article that exists and is not in the bin (7 % 50 is not 1), so each iteration
    // writes the document of that same article.
    const QString id = QString::number(1'700'000'000'000LL + 7);
    for (auto _ : state) {
        // One transaction per iteration, so its commit is in the figure.
        QCoro::waitFor(database->transaction(
            [&words, &id](DbSession& session) { ArticleSearchIndex::write(session, id, words); }));
    }
}
BENCHMARK(indexWriteOfOneArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registered after the searches on purpose of order: each iteration adds an article whose heading
// holds kCommonChinese, and a search run later would find more than the count it expects.
void saveManualArticle(benchmark::State& state)
{
    const QString markdown = markdownFor(11);
    for (auto _ : state) {
        const Article saved = QCoro::waitFor(repository->saveManual(u"手写的一篇"_s, markdown));
        benchmark::DoNotOptimize(saved.id.constData());
    }
}
BENCHMARK(saveManualArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

void readingStats(benchmark::State& state)
{
    // Kept outside the loop so that the figures of the last iteration can be reported. In a full
    // run the library by now also holds the articles that saveManualArticle added.
    ReadingStats stats;
    for (auto _ : state) {
        stats = QCoro::waitFor(statistics->getReadingStats());
        benchmark::DoNotOptimize(stats.total);
    }
    state.counters["articles"] = stats.total;
    state.counters["streak"] = stats.streakDays;
}
BENCHMARK(readingStats)->Unit(benchmark::kMillisecond)->UseRealTime();

void dailyActivity(benchmark::State& state)
{
    // The number of days with an entry, reported beside the time to show how much was gathered.
    qsizetype days = 0;
    for (auto _ : state) {
        const QMap<QString, DailyActivity> activity = QCoro::waitFor(statistics->getDailyActivity());
        days = activity.size();
        benchmark::DoNotOptimize(days);
    }
    state.counters["days"] = double(days);
}
BENCHMARK(dailyActivity)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The bytes in use: free pages are left out, since filling pages that were already free wouldn't
// change page_count and the growth would look too small. With 1,000 pages of 4,096 bytes and 40 of
// them free it gives 960 * 4,096 = 3,932,160.
qint64 pageBytes(AppDatabase& db)
{
    return QCoro::waitFor(db.run([](DbSession& session) {
        const qint64 pages = session.query(u"PRAGMA page_count"_s).front().integer(u"page_count");
        const qint64 freePages = session.query(u"PRAGMA freelist_count"_s).front().integer(u"freelist_count");
        const qint64 size = session.query(u"PRAGMA page_size"_s).front().integer(u"page_size");
        return (pages - freePages) * size;
    }));
}

// Sums the files on disk, one folder per article. A folder without content.md adds 0. It has to
// run before the benchmarks, whose manual saves would add text the index size was not measured
// with.
qint64 textBytes(const QString& dataDir)
{
    qint64 bytes = 0;
    for (const QFileInfo& folder :
         QDir(dataDir + u"/articles"_s).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        bytes += QFileInfo(folder.filePath() + u"/content.md"_s).size();
    return bytes;
}

// The size of the index's own tables, as the bytes they add to the database.
qint64 buildIndex(AppDatabase& db, ArticleRepository& repo)
{
    // Taken before the indexer exists, so that pages used from here on count as the index. The
    // library must not have been indexed yet, or the difference would miss what is already there.
    const qint64 before = pageBytes(db);
    ArticleSearchIndexer indexer(db, repo.dataDirResolver());
    QElapsedTimer building;
    building.start();
    const int indexed = QCoro::waitFor(indexer.run());
    // Read before the second page count, which keeps that query out of the build time.
    const qint64 ms = building.elapsed();
    const qint64 after = pageBytes(db);
    std::printf("indexed %d articles from scratch in %lld ms; the index adds %lld bytes to the database\n",
                indexed, static_cast<long long>(ms), static_cast<long long>(after - before));
    return after - before;
}

// "--articles=N" taken out of the arguments before the benchmark library reads them.
void takeArticleCount(int& argc, char** argv)
{
    // Starts at 1 to keep the program name. Kept arguments move down in place, and kept is never
    // above i, so no argument is overwritten before it is read. From "bench --articles=50000
    // --benchmark_filter=x" the filter ends up at position 1 and argc becomes 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--articles="))
            kArticles = argument.mid(int(qstrlen("--articles="))).toInt();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

int main(int argc, char** argv)
{
    takeArticleCount(argc, argv);
    // Made after the arguments are cut down, since it keeps a reference to argc, and before the
    // first waitFor, which needs an event loop.
    QCoreApplication app(argc, argv);
    // Declared before the home so that it is destroyed after it: the database is closed before its
    // folder is deleted.
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    const QString& dataDir = home.dataDir;
    AppDatabase& db = home.db;
    ArticleRepository& repo = home.repository;
    repository = &repo;
    statistics = &home.statistics;
    search = &home.search;
    database = &db;

    QElapsedTimer filling;
    filling.start();
    fillLibrary(db, dataDir);
    std::printf("wrote %d articles of about %lld bytes of Markdown each, with their rows: %lld ms\n",
                kArticles, static_cast<long long>(kFileBytes), static_cast<long long>(filling.elapsed()));

    // The first round runs before buildIndex, so it tests the search that reads the files. A
    // mismatch ends the program with 1 before anything is timed.
    for (const QString& word : {kRareLatin, kRareChinese, kAbsentLatin, kAbsentChinese}) {
        if (!matchesPlainReading(db, word)) {
            std::printf("the search for %s differs from the plain reading of every file\n", qPrintable(word));
            return 1;
        }
    }
    std::printf("each search gives the hits of the plain reading of every file, every file read\n");

    const qint64 indexBytes = buildIndex(db, repo);
    const qint64 text = textBytes(dataDir);
    std::printf("the library's text: %lld bytes; the index: %.1f %% of it\n", static_cast<long long>(text),
                100.0 * double(indexBytes) / double(text));
    // The second round repeats the four words against the built index and adds the two short ones.
    // kCommonChinese is left to the count in searchFor.
    for (const QString& word :
         {kRareLatin, kRareChinese, kAbsentLatin, kAbsentChinese, kRareChinesePair, kRareChineseOne}) {
        if (!matchesPlainReading(db, word)) {
            std::printf("the indexed search for %s differs from the plain reading of every file\n",
                        qPrintable(word));
            return 1;
        }
    }
    std::printf("each indexed search gives the hits of the plain reading of every file\n");

    runBenchmarks(argc, argv);
    // The pointers refer to members of home, which is destroyed when main returns.
    repository = nullptr;
    statistics = nullptr;
    search = nullptr;
    database = nullptr;
    return 0;
}
