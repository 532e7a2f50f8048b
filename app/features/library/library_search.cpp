// The full-text search of the library. It neither writes, logs an event nor announces; the article
// files are matched on the thread pool, never on the UI thread.
#include "app/features/library/library_search.h"

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_search_index.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentMap>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, Article> liveArticlesById(DbSession& session, const QStringList& ids)
{
    // Bounded statements, however many articles matched.
    constexpr qsizetype chunk = 500;
    QHash<QString, Article> articles;
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        const QStringList part = ids.mid(from, chunk);
        const std::vector<SqlValue> values(part.cbegin(), part.cend());
        for (const ArticleRow& row :
             session.select(articlesTable(),
                            {.where = Where::in(u"id"_s, values) && Where::eq(u"is_removed"_s, qint64(0))}))
            articles.insert(row.id, Article::fromRow(row));
    }
    return articles;
}

// The hits in library order: the matched candidates with their rows, read now, so that an article
// moved to the recycle bin meanwhile is no hit any more.
QList<ArticleSearchResult> collectSearchHits(DbSession& session, const QList<SearchCandidate>& candidates,
                                             const QList<ArticleMatch>& matches)
{
    QStringList hitIds;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const ArticleMatch& match = matches[i];
        if (!match.readError.isEmpty()) {
            UnifiedLog::warn(u"ArticleRepository"_s, u"search read content failed ("_s + candidates[i].id +
                                                         u"): "_s + match.readError);
        } else if (match.field) {
            hitIds.append(candidates[i].id);
        }
    }
    QList<ArticleSearchResult> hits;
    if (hitIds.isEmpty())
        return hits;
    const QHash<QString, Article> articles = liveArticlesById(session, hitIds);
    hits.reserve(articles.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const ArticleMatch& match = matches[i];
        const auto article = articles.constFind(candidates[i].id);
        if (match.field && match.readError.isEmpty() && article != articles.cend())
            hits.append({.article = *article, .field = *match.field, .snippet = match.snippet});
    }
    return hits;
}

} // namespace

LibrarySearch::LibrarySearch(LibraryStore& store)
    : store_(store)
{}

QCoro::Task<QList<ArticleSearchResult>> LibrarySearch::search(QString query)
{
    const QString q = query.trimmed();
    QList<ArticleSearchResult> hits;
    if (q.isEmpty())
        co_return hits;
    const std::weak_ptr<const bool> alive = alive_;
    const auto stopIfGone = [&alive] {
        if (alive.expired())
            throw OwnerGone();
    };
    // The files are read from the article folders of this library, whatever path the rows store.
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    stopIfGone();
    // The live articles in library order, newest saved first, with just what is matched: those the
    // index cannot rule out.
    QCoro::Task<QList<SearchCandidate>> reading =
        store_.database().run([needle = q.toLower(), dataDir](DbSession& session) {
            std::optional<QList<SearchCandidate>> found =
                ArticleSearchIndex::candidates(session, needle, dataDir);
            return found ? std::move(*found) : ArticleSearchIndex::allCandidates(session);
        });
    QList<SearchCandidate> candidates = co_await std::move(reading);
    stopIfGone();
    // Awaiting a mapped future over nothing reads a result that is not there.
    if (candidates.isEmpty())
        co_return hits;
    // Making the matcher looks at every code point's case once per process: off the UI thread too,
    // with the data directory resolved once for all the files.
    QCoro::Task<std::pair<ArticleTextMatcher, QString>> preparing = runInBackground(
        [q, dataDir] { return std::pair(ArticleTextMatcher(q), ArticleFolder::canonicalRootOf(dataDir)); });
    const std::pair<ArticleTextMatcher, QString> prepared = co_await std::move(preparing);
    stopIfGone();
    const ArticleTextMatcher& matcher = prepared.first;
    const QString& root = prepared.second;
    // The files are read in parallel on the thread pool; the results come back in library order.
    QFuture<ArticleMatch> matching =
        QtConcurrent::mapped(candidates, [matcher, dataDir, root](const SearchCandidate& candidate) {
            const std::optional<ArticleFolder> body =
                candidate.contentPath ? ArticleFolder::of(dataDir, candidate.id, root) : std::nullopt;
            return matcher.match(candidate.title, candidate.excerpt, body);
        });
    co_await matching;
    stopIfGone();
    // The hits are gathered on the database thread, and what they were gathered from is freed
    // there: over a large library these are thousands of copies the UI thread need not make.
    QCoro::Task<QList<ArticleSearchResult>> collecting =
        store_.database().run([matching, candidates = std::move(candidates)](DbSession& session) mutable {
            const QList<SearchCandidate> ours = std::exchange(candidates, {});
            const QList<ArticleMatch> matches = matching.results();
            matching = {};
            return collectSearchHits(session, ours, matches);
        });
    matching = {};
    hits = co_await std::move(collecting);
    co_return hits;
}
