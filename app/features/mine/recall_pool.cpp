/*
 * Flattens stored articles, highlights and notes into one list of items to recall, and draws and
 * dates items from it. The load awaits the articles, then the annotations, and hands both to the
 * pool builder on a background thread. The builder, the time text and the draw keep no state: the
 * current time and the random source come in as arguments, so the same input gives the same
 * result.
 */
#include "app/features/mine/recall_pool.h"

#include "account/src/async/background_work.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_annotations.h"

using namespace Qt::StringLiterals;

QString recallTypeName(RecallType type)
{
    switch (type) {
    case RecallType::thought:
        return u"thought"_s;
    case RecallType::highlight:
        return u"highlight"_s;
    case RecallType::article:
        break;
    }
    return u"article"_s;
}

QString recallTypeLabel(RecallType type)
{
    switch (type) {
    case RecallType::thought:
        return u"往昔思考"_s;
    case RecallType::highlight:
        return u"划线金句"_s;
    case RecallType::article:
        break;
    }
    return u"往期好文"_s;
}

QString recallTypeEmoji(RecallType type)
{
    switch (type) {
    case RecallType::thought:
        return u"💭"_s;
    case RecallType::highlight:
        return u"✍️"_s;
    case RecallType::article:
        break;
    }
    return u"📖"_s;
}

// Walks the articles, so annotations whose article is not in the list are left out. Each item
// carries its article, so a highlight or note can be opened without another lookup. The prefixes
// keep equal ids of different kinds apart: id 7 gives art-7, hl-7 and note-7.
QList<RecallItem> buildRecallPool(const QList<Article>& articles, const LibraryAnnotations& annotations)
{
    QList<RecallItem> pool;
    for (const Article& article : articles) {
        pool.append({.poolId = u"art-"_s + article.id,
                     .type = RecallType::article,
                     .article = article,
                     .time = article.savedAt,
                     .thought = std::nullopt,
                     .quote = std::nullopt,
                     .anchor = 0.0});
        for (const Highlight& highlight : annotations.highlights.value(article.id)) {
            // A note of blanks leaves the item a highlight, yet `thought` still holds that text,
            // so a filled `thought` alone does not prove the type.
            const std::optional<QString> last = highlight.note();
            const bool written = last && !last->trimmed().isEmpty();
            pool.append({.poolId = u"hl-"_s + highlight.id,
                         .type = written ? RecallType::thought : RecallType::highlight,
                         .article = article,
                         .time = highlight.createdAt,
                         .thought = last,
                         .quote = highlight.quote,
                         .anchor = highlight.percentage});
        }
        for (const ArticleNote& note : annotations.notes.value(article.id)) {
            pool.append({.poolId = u"note-"_s + note.id,
                         .type = RecallType::thought,
                         .article = article,
                         .time = note.createdAt,
                         .thought = note.content,
                         .quote = std::nullopt,
                         .anchor = 1.0});
        }
    }
    return pool;
}

QCoro::Task<QList<RecallItem>> loadRecallPool(ArticleRepository& repository, AppDatabase& database)
{
    QCoro::Task<QList<Article>> listing = repository.list();
    QList<Article> articles = co_await std::move(listing);
    QCoro::Task<LibraryAnnotations> reading = readLibraryAnnotations(database);
    LibraryAnnotations annotations = co_await std::move(reading);
    // Both lists move into the lambda, so the worker reads data of its own and not locals of this
    // coroutine.
    QCoro::Task<QList<RecallItem>> building =
        runInBackground([articles = std::move(articles), annotations = std::move(annotations)] {
            return buildRecallPool(articles, annotations);
        });
    co_return co_await std::move(building);
}

// Whole units, rounded down, the largest first: 400 days give 1 year, 364 days give 12 months,
// 5400 seconds give 1 hour. A `time` later than `now` gives negative seconds and ends in the "just
// now" text.
QString recallTimeText(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    const qint64 days = seconds / 86'400;
    if (days >= 365)
        return QString::number(days / 365) + u" 年前回顾"_s;
    if (days >= 30)
        return QString::number(days / 30) + u" 个月前回顾"_s;
    if (days >= 1)
        return QString::number(days) + u" 天前回顾"_s;
    if (seconds < 3600)
        return u"刚刚重温"_s;
    return QString::number(seconds / 3600) + u" 小时前记录"_s;
}

// Draws from the indices of the other items: with the second of three current, the candidates are
// 0 and 2. An unknown or empty `currentId` leaves the whole pool open. A pool of one returns 0
// without a draw, so `random` is not asked for a bound of 0.
int recallNextIndex(const QList<RecallItem>& pool, const QString& currentId, const RecallRandom& random)
{
    QList<int> candidates;
    for (int i = 0; i < pool.size(); ++i) {
        if (pool[i].poolId != currentId)
            candidates.append(i);
    }
    if (candidates.isEmpty())
        return 0;
    return candidates[random(int(candidates.size()))];
}
