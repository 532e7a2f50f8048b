#include "app/features/library/library_snapshot.h"

#include "app/core/database/app_database.h"
#include "app/core/database/epoch_local_times.h"
#include "app/features/library/article_columns.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

QList<Article> readListedArticles(DbSession& session)
{
    // The rows are read straight into articles, in table order, and put in library order here
    // (saved time first, equal times in table order): letting SQLite sort would sort every column
    // of every row.
    static const QString sql = u"SELECT "_s + article_columns::selectList() +
                               u" FROM \"articles\" WHERE \"is_removed\" = 0 ORDER BY \"rowid\""_s;
    const EpochLocalTimes times;
    auto statement = session.connection().prepare(sql);
    std::vector<Article> read;
    std::vector<std::pair<qint64, size_t>> order;
    while (statement->step()) {
        order.emplace_back(statement->int64(article_columns::kSavedAtColumn), read.size());
        read.push_back(article_columns::read(*statement, 0, times));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Article> articles;
    articles.reserve(qsizetype(read.size()));
    for (const auto& [savedAt, i] : order)
        articles.append(std::move(read[i]));
    return articles;
}

LibrarySnapshot readLibrarySnapshot(DbSession& session, const Clock& clock)
{
    LibrarySnapshot snapshot{.articles = readListedArticles(session), .annotations = {}};
    QStringList ids;
    ids.reserve(snapshot.articles.size());
    for (const Article& article : std::as_const(snapshot.articles))
        ids.append(article.id);
    snapshot.annotations = readAnnotationsOf(session, ids, clock);
    return snapshot;
}

QCoro::Task<LibrarySnapshot> readLibrarySnapshot(AppDatabase& database)
{
    const Clock* clock = &database.clock();
    QCoro::Task<LibrarySnapshot> reading =
        database.transaction([clock](DbSession& session) { return readLibrarySnapshot(session, *clock); });
    co_return co_await std::move(reading);
}
