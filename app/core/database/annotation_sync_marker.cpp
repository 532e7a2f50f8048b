/*
 * Marks an article's annotations for sync by updating its state row, or inserting one if none
 * exists; the coroutine overload wraps the session overload in its own transaction.
 */
#include "app/core/database/annotation_sync_marker.h"

#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"

using namespace Qt::StringLiterals;

QCoro::Task<> markArticleAnnotationsDirty(AppDatabase& database, QString articleId)
{
    if (articleId.isEmpty())
        co_return;
    // Read before the transaction starts, so the row carries the time of the call.
    const QString now = isoUtcText(database.clock().now());
    // Update and fallback insert share one transaction, so they take effect together.
    QCoro::Task<> marking = database.transaction(
        [articleId, now](DbSession& s) { markArticleAnnotationsDirty(s, articleId, now); });
    co_await std::move(marking);
}

void markArticleAnnotationsDirty(DbSession& session, const QString& articleId, const QString& nowUtc)
{
    if (articleId.isEmpty())
        return;
    const auto& states = articleAnnotationSyncStatesTable();
    const int raised = session.update(states, {.syncStatus = u"pending"_s, .updatedAt = nowUtc},
                                      Where::eq(u"article_id"_s, articleId), {u"revision"_s});
    // No row matched, so this is the article's first mark: it starts at revision 1, and the next
    // mark raises it to 2.
    if (raised == 0) {
        session.insert(states,
                       ArticleAnnotationSyncStatesCompanion::insert(
                           articleId, {.syncStatus = u"pending"_s, .revision = 1, .updatedAt = nowUtc}));
    }
}
