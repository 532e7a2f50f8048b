// The repository's reading queries over articles.
#include "app/core/database/app_database.h"
#include "app/core/database/epoch_local_times.h"
#include "app/features/library/article_columns.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_snapshot.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/repository_columns.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

using namespace repository_columns;

namespace {

const QString kUrl = u"url"_s;
const QString kStatus = u"status"_s;

} // namespace

QCoro::Task<QList<Article>> ArticleRepository::list()
{
    // One statement on the worker, the rows read straight into articles: for a large library the
    // conversion would hold up the UI thread.
    QCoro::Task<QList<Article>> reading = database_.run(readListedArticles);
    co_return co_await std::move(reading);
}

// Gives nullopt when the library has no live article.
QCoro::Task<std::optional<Article>> ArticleRepository::firstListed()
{
    // list()'s order in SQL. Only the two keys are sorted; the one row's columns are read after.
    QCoro::Task<std::optional<Article>> reading =
        database_.run([](DbSession& session) -> std::optional<Article> {
            // The rowid settles ties: of two articles saved in the same millisecond, the lower
            // rowid comes first. Without it SQLite could return either one.
            static const QString sql = u"SELECT "_s + article_columns::selectList() +
                                       u" FROM \"articles\" WHERE \"rowid\" = (SELECT \"rowid\""
                                       u" FROM \"articles\" WHERE \"is_removed\" = 0"
                                       u" ORDER BY \"saved_at\" DESC, \"rowid\" LIMIT 1)"_s;
            auto statement = session.connection().prepare(sql);
            // With no live article the subquery is NULL, which equals no rowid, so the statement
            // has no row to step to.
            if (!statement->step())
                return std::nullopt;
            // The article's columns are all that the statement selects, so they start at index 0.
            return article_columns::read(*statement, 0, EpochLocalTimes());
        });
    co_return co_await std::move(reading);
}

// byIdRow also finds removed rows; this is where they are filtered out for callers who want an
// article of the library.
QCoro::Task<std::optional<Article>> ArticleRepository::byId(QString id)
{
    QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(std::move(id));
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row || row->isRemoved)
        co_return std::nullopt;
    co_return Article::fromRow(*row);
}

// saveFromUrl stores the normalized URL, so the argument gets the same treatment before the text
// is compared.
QCoro::Task<std::optional<Article>> ArticleRepository::byUrl(QString url)
{
    QCoro::Task<std::optional<Article>> finding = findByUrl(ParseService::normalizeUrl(url));
    co_return co_await std::move(finding);
}

// A URL that is blank after normalizing counts as not saved, as findByUrl finds nothing for it.
QCoro::Task<bool> ArticleRepository::isUrlSaved(QString url)
{
    QCoro::Task<std::optional<Article>> finding = findByUrl(ParseService::normalizeUrl(url));
    const std::optional<Article> article = co_await std::move(finding);
    co_return article.has_value();
}

// An article without a last read time is ranked by its save time: saved at 5000 ms and unread
// gives 5000, read at 9000 ms gives 9000.
qint64 ArticleRepository::recentReadKey(const Article& article)
{
    return article.lastReadAt.value_or(article.savedAt).toMSecsSinceEpoch();
}

// Returns the raw row whether it is removed or not; a caller for whom that matters has to look at
// isRemoved.
QCoro::Task<std::optional<ArticleRow>> ArticleRepository::byIdRow(QString id)
{
    return database_.selectFirst(articlesTable(), {.where = Where::eq(kId, id)});
}

// Compares the text exactly, so the URL must already be normalized. Rows in the recycle bin are
// not found; findInRecycleBinByUrl looks there.
QCoro::Task<std::optional<Article>> ArticleRepository::findByUrl(QString url)
{
    // Articles written by hand have no URL: a blank one names none of them.
    if (url.isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<ArticleRow>> reading = database_.selectFirst(
        articlesTable(), {.where = Where::eq(kUrl, url) && Where::eq(kIsRemoved, qint64(0))});
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row)
        co_return std::nullopt;
    co_return Article::fromRow(*row);
}

// Expects a normalized URL as well. Of several removed rows with the same URL, the one changed
// last is returned. Rows with a negative status are passed over.
QCoro::Task<std::optional<ArticleRow>> ArticleRepository::findInRecycleBinByUrl(QString url)
{
    if (url.isEmpty())
        co_return std::nullopt;
    // updated_at is ISO text, so the text order is the time order.
    QCoro::Task<std::optional<ArticleRow>> reading = database_.selectFirst(
        articlesTable(),
        {.where = Where::eq(kUrl, url) && Where::eq(kIsRemoved, qint64(1)) && Where::ge(kStatus, qint64(0)),
         .orderBy = {OrderTerm::desc(u"updated_at"_s)}});
    co_return co_await std::move(reading);
}

// Newest first, with articles of equal save time left in the order they came in. The comparison
// has to stay strict: with >= two equal articles would each come before the other, which
// std::stable_sort does not allow.
void ArticleRepository::sortForLibrary(QList<Article>& articles)
{
    std::stable_sort(articles.begin(), articles.end(),
                     [](const Article& a, const Article& b) { return a.savedAt > b.savedAt; });
}
