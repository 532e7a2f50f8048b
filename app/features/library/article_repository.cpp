// The repository's core: construction, the ids of new articles and the row update of every write.
#include "app/features/library/article_repository.h"

#include "app/core/database/app_database.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"

#include <QSet>

using namespace Qt::StringLiterals;

// Members are built in the order the class declares them, so store_ comes first. The resolver is
// moved into it, which is why the clock and the image localizer take theirs from store_ and not
// from the options.
ArticleRepository::ArticleRepository(AppDatabase& database, std::unique_ptr<ParseService> parseService,
                                     ArticleRepositoryServices services, ArticleRepositoryOptions options)
    : store_(database, services.uniqueMillis, options.clock, std::move(options.dataDirResolver))
    , database_(database)
    , clock_(store_.clock())
    , parseService_(std::move(parseService))
    , uniqueMillis_(services.uniqueMillis)
    , imageLocalizer_(std::make_unique<ImageLocalizer>(services.imageNetwork, store_.dataDirResolver()))
    , saveBus_(services.saveBus)
    , clipper_(options.clipper)
    , preferences_(services.preferences)
{}

// Defined here because the header only forward-declares ParseService, and its unique_ptr needs the
// whole type to delete it.
ArticleRepository::~ArticleRepository() = default;

void ArticleRepository::notifyRowChanged(const std::optional<ArticleRow>& row)
{
    store_.notifyDataChanged(row ? LibraryChange{Article::fromRow(*row)} : LibraryChange{});
}

QCoro::Task<QString> ArticleRepository::nextArticleId()
{
    // No condition on the state: ids of binned articles and of purged tombstones count as taken
    // too.
    QCoro::Task<QSet<QString>> reading = database_.run([](DbSession& session) {
        QSet<QString> ids;
        for (const SqlRow& row : session.query(u"SELECT \"id\" FROM \"articles\""_s))
            ids.insert(row.text(u"id"));
        return ids;
    });
    const QSet<QString> taken = co_await std::move(reading);
    // Counts up past ids in use: with 1000 and 1001 taken, a candidate of 1000 ends as 1002.
    qint64 candidate = store_.uniqueMs();
    while (taken.contains(QString::number(candidate)))
        ++candidate;
    // A save still in flight has no row yet: the counter must not give its id again.
    uniqueMillis_.reserve(candidate);
    co_return QString::number(candidate);
}

int ArticleRepository::updateArticleRow(DbSession& session, const QString& id,
                                        const ArticlesCompanion& changes)
{
    return session.update(articlesTable(), changes, Where::eq(u"id"_s, id), {u"revision"_s});
}
