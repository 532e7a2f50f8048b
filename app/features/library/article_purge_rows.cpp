/*
 * Clears the rows that hang on one article, children before parents: AI threads and notes are
 * found only through highlight ids, so those are read before the highlights go. Everything runs in
 * the caller's session.
 */
#include "app/features/library/article_purge_rows.h"

#include "app/core/database/app_database.h"
#include "app/features/library/repository_columns.h"

using namespace repository_columns;

QStringList removePurgedArticleRows(DbSession& session, const QString& id)
{
    std::vector<SqlValue> highlightIds;
    for (const HighlightRow& row : session.select(highlightsTable(), {.where = Where::eq(kArticleId, id)}))
        highlightIds.emplace_back(row.id);
    // With no highlights there are no children to find, and no IN condition is built from an empty
    // list.
    if (!highlightIds.empty()) {
        const Where children = Where::in(kHighlightId, highlightIds);
        session.remove(highlightAiThreadsTable(), children);
        session.remove(highlightNotesTable(), children);
    }
    session.remove(highlightsTable(), Where::eq(kArticleId, id));
    session.remove(articleNotesTable(), Where::eq(kArticleId, id));

    // Collected before the links are deleted; afterwards the answer could not be read.
    QStringList collectionIds;
    for (const ArticleCollectionRow& link :
         session.select(articleCollectionsTable(), {.where = Where::eq(kArticleId, id)}))
        collectionIds.append(link.collectionId);
    session.remove(articleCollectionsTable(), Where::eq(kArticleId, id));
    return collectionIds;
}
