// The repository's reading queries over articles.
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kArticleRowId = u"id"_s;
const QString kUrl = u"url"_s;
const QString kArticleRowRemoved = u"is_removed"_s;
const QString kStatus = u"status"_s;

} // namespace

QCoro::Task<QList<Article>> ArticleRepository::list()
{
    // The rows become articles on the worker: for a large library the conversion would hold up
    // the UI thread.
    QCoro::Task<QList<Article>> reading = database_.run([](DbSession& session) {
        const std::vector<ArticleRow> rows =
            session.select(articlesTable(), {.where = Where::eq(kArticleRowRemoved, qint64(0)),
                                             .orderBy = {OrderTerm::desc(u"saved_at"_s)}});
        QList<Article> articles;
        articles.reserve(static_cast<qsizetype>(rows.size()));
        for (const ArticleRow& row : rows)
            articles.append(Article::fromRow(row));
        sortForLibrary(articles);
        return articles;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<Article>> ArticleRepository::byId(QString id)
{
    QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(std::move(id));
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row || row->isRemoved)
        co_return std::nullopt;
    co_return Article::fromRow(*row);
}

QCoro::Task<std::optional<Article>> ArticleRepository::byUrl(QString url)
{
    QCoro::Task<std::optional<Article>> finding = findByUrl(ParseService::normalizeUrl(url));
    co_return co_await std::move(finding);
}

QCoro::Task<bool> ArticleRepository::isUrlSaved(QString url)
{
    QCoro::Task<std::optional<Article>> finding = findByUrl(ParseService::normalizeUrl(url));
    const std::optional<Article> article = co_await std::move(finding);
    co_return article.has_value();
}

qint64 ArticleRepository::recentReadKey(const Article& article)
{
    return article.lastReadAt.value_or(article.savedAt).toMSecsSinceEpoch();
}

QCoro::Task<std::optional<ArticleRow>> ArticleRepository::byIdRow(QString id)
{
    return database_.selectFirst(articlesTable(), {.where = Where::eq(kArticleRowId, id)});
}

QCoro::Task<std::optional<Article>> ArticleRepository::findByUrl(QString url)
{
    // Articles written by hand have no URL: a blank one names none of them.
    if (url.isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<ArticleRow>> reading = database_.selectFirst(
        articlesTable(), {.where = Where::eq(kUrl, url) && Where::eq(kArticleRowRemoved, qint64(0))});
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row)
        co_return std::nullopt;
    co_return Article::fromRow(*row);
}

QCoro::Task<std::optional<ArticleRow>> ArticleRepository::findInRecycleBinByUrl(QString url)
{
    if (url.isEmpty())
        co_return std::nullopt;
    // updated_at is ISO text, so the text order is the time order.
    QCoro::Task<std::optional<ArticleRow>> reading = database_.selectFirst(
        articlesTable(), {.where = Where::eq(kUrl, url) && Where::eq(kArticleRowRemoved, qint64(1)) &&
                                   Where::ge(kStatus, qint64(0)),
                          .orderBy = {OrderTerm::desc(u"updated_at"_s)}});
    co_return co_await std::move(reading);
}

void ArticleRepository::sortForLibrary(QList<Article>& articles)
{
    std::stable_sort(articles.begin(), articles.end(),
                     [](const Article& a, const Article& b) { return a.savedAt > b.savedAt; });
}
