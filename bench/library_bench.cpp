// The library's read-only queries over a library of 10,000 articles, each with a Markdown file of
// about 20 KB of Chinese and English text: the full-text search for a word in 1% of the files and
// for a word in none (title and excerpt miss, so every file is read), the reading statistics and the
// daily activity. Each is measured from the call on the UI thread to the result back there.

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;
constexpr int kRareEvery = 100; // 1% of the files hold the rare words
constexpr qsizetype kFileBytes = 20'000;
constexpr qint64 kDayMs = 86'400'000;

const QString kRareLatin = u"serendipity"_s;
const QString kRareChinese = u"琥珀色的黄昏"_s;
const QString kAbsentLatin = u"quokka"_s;
const QString kAbsentChinese = u"蝴蝶效应"_s;

ArticleRepository* repository = nullptr;

const QStringList& chineseSentences()
{
    static const QStringList sentences = {
        u"本地优先的软件让数据留在自己的机器上，离线时也能读。"_s,
        u"慢慢读一篇长文，划出值得反复回味的句子，再写下自己的想法。"_s,
        u"好的工具不打扰人，它在需要时出现，用完便退到一旁。"_s,
        u"我们在周末整理了上个月收藏的文章，把它们分进不同的合集。"_s,
        u"这段代码在多个线程里读取文件，然后在界面线程汇总结果。"_s,
        u"图片被下载到文章自己的文件夹里，原网页删除后依然可以看。"_s,
        u"阅读时长按天统计，连续阅读的天数会显示在我的页面上。"_s,
        u"（注：本文仅代表作者观点）——欢迎在评论区交流。"_s,
    };
    return sentences;
}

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

// About 20 KB of Markdown: headings, paragraphs mixing both languages, lists and marks.
QString markdownFor(int index)
{
    QRandomGenerator random(quint32(index) * 2654435761u + 7);
    QString text;
    qsizetype bytes = 0;
    const auto add = [&text, &bytes](const QString& piece) {
        text += piece;
        bytes += piece.toUtf8().size();
    };
    add(u"# 第 %1 篇：关于阅读与工具\n\n"_s.arg(index));
    const bool rare = index % kRareEvery == 0;
    bool rarePlaced = false;
    while (bytes < kFileBytes) {
        const int kind = int(random.bounded(10));
        if (kind == 0) {
            add(u"\n## 小节 %1\n\n"_s.arg(random.bounded(100)));
        } else if (kind == 1) {
            add(u"- **要点**：`%1` 与 *强调* 的 [链接](https://example.com/%2)\n"_s.arg(random.bounded(1000))
                    .arg(random.bounded(1000)));
        } else {
            QString paragraph;
            for (int s = 0; s < 4; ++s) {
                paragraph += random.bounded(2) == 0
                                 ? chineseSentences()[random.bounded(chineseSentences().size())]
                                 : englishSentences()[random.bounded(englishSentences().size())] + u' ';
            }
            add(paragraph + u"\n\n"_s);
        }
        // The rare words sit in the middle of the file, past the excerpt.
        if (rare && !rarePlaced && bytes > kFileBytes / 2) {
            add(u"那天傍晚，天空是"_s + kRareChinese + u"，a small moment of "_s + kRareLatin + u".\n\n"_s);
            rarePlaced = true;
        }
    }
    return text;
}

void fillLibrary(AppDatabase& db, const QString& dataDir)
{
    const QString articlesDir = dataDir + u"/articles"_s;
    std::vector<ArticlesCompanion> rows;
    rows.reserve(kArticles);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kArticles; ++i) {
        const QString id = QString::number(1'700'000'000'000LL + i);
        const QString folder = articlesDir + u'/' + id;
        QDir().mkpath(folder);
        const QString markdown = markdownFor(i);
        QFile file(folder + u"/content.md"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(markdown.toUtf8()) < 0)
            std::abort();
        const qint64 savedAt = now - qint64(i) * kDayMs / 20;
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
    QCoro::waitFor(db.transaction([&rows, now](DbSession& s) {
        for (const ArticlesCompanion& row : rows)
            s.insert(articlesTable(), row);
        for (int i = 0; i < kArticles * 2; ++i) {
            const QString articleId = QString::number(1'700'000'000'000LL + i / 2);
            s.insert(highlightsTable(),
                     HighlightsCompanion::insert(u"hl-%1"_s.arg(i), articleId, u"被划出的一句话"_s,
                                                 now - qint64(i) * kDayMs / 40));
        }
        for (int i = 0; i < kArticles / 2; ++i) {
            s.insert(articleNotesTable(),
                     ArticleNotesCompanion::insert(u"anote-%1"_s.arg(i),
                                                   QString::number(1'700'000'000'000LL + i * 2), u"读后感"_s,
                                                   now - qint64(i) * kDayMs / 10));
        }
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
    const QString needle = word.toLower();
    const auto rows =
        QCoro::waitFor(db.select(articlesTable(), {.where = Where::eq(u"is_removed"_s, qint64(0)),
                                                   .orderBy = {OrderTerm::desc(u"saved_at"_s)}}));
    QList<std::pair<QString, ArticleMatchField>> expected;
    for (const ArticleRow& row : rows) {
        if (row.title.toLower().contains(needle)) {
            expected.append({row.id, ArticleMatchField::Title});
        } else if (row.excerpt.toLower().contains(needle)) {
            expected.append({row.id, ArticleMatchField::Excerpt});
        } else if (row.contentPath) {
            QFile file(*row.contentPath);
            if (file.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(file.readAll()).toLower().contains(needle))
                expected.append({row.id, ArticleMatchField::Content});
        }
    }
    QList<std::pair<QString, ArticleMatchField>> found;
    for (const ArticleSearchResult& hit : QCoro::waitFor(repository->search(word)))
        found.append({hit.article.id, hit.field});
    return found == expected;
}

void searchFor(benchmark::State& state, const QString& word, int expectedHits)
{
    qsizetype hits = 0;
    for (auto _ : state) {
        const QList<ArticleSearchResult> results = QCoro::waitFor(repository->search(word));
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

void searchRareChinese(benchmark::State& state)
{
    searchFor(state, kRareChinese, kArticles / kRareEvery);
}
BENCHMARK(searchRareChinese)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void readingStats(benchmark::State& state)
{
    ReadingStats stats;
    for (auto _ : state) {
        stats = QCoro::waitFor(repository->getReadingStats());
        benchmark::DoNotOptimize(stats.total);
    }
    state.counters["articles"] = stats.total;
    state.counters["streak"] = stats.streakDays;
}
BENCHMARK(readingStats)->Unit(benchmark::kMillisecond)->UseRealTime();

void dailyActivity(benchmark::State& state)
{
    qsizetype days = 0;
    for (auto _ : state) {
        const QMap<QString, DailyActivity> activity = QCoro::waitFor(repository->getDailyActivity());
        days = activity.size();
        benchmark::DoNotOptimize(days);
    }
    state.counters["days"] = double(days);
}
BENCHMARK(dailyActivity)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    BenchLibraryHome home(folder.path());
    const QString& dataDir = home.dataDir;
    AppDatabase& db = home.db;
    ArticleRepository& repo = home.repository;
    repository = &repo;

    QElapsedTimer filling;
    filling.start();
    fillLibrary(db, dataDir);
    std::printf("wrote %d articles of about %lld bytes of Markdown each, with their rows: %lld ms\n",
                kArticles, static_cast<long long>(kFileBytes), static_cast<long long>(filling.elapsed()));

    for (const QString& word : {kRareLatin, kRareChinese, kAbsentLatin, kAbsentChinese}) {
        if (!matchesPlainReading(db, word)) {
            std::printf("the search for %s differs from the plain reading of every file\n", qPrintable(word));
            return 1;
        }
    }
    std::printf("each search gives the hits of the plain reading of every file\n");

    runBenchmarks(argc, argv);
    repository = nullptr;
    return 0;
}
