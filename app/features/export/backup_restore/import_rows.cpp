#include "app/features/export/backup_restore/import_rows.h"

#include "app/core/database/db_session.h"
#include "app/core/database/tables/collections_tables.h"

using namespace Qt::StringLiterals;

namespace import_rows {

namespace {

constexpr qsizetype kIdsPerStatement = 500;

void deleteArticleCascade(DbSession& session, const QString& id)
{
    const std::vector<SqlValue> article{SqlValue(id)};
    const QString ofArticle = u"(SELECT id FROM highlights WHERE article_id = ?)"_s;
    session.execute(u"DELETE FROM highlight_ai_threads WHERE highlight_id IN "_s + ofArticle, article,
                    {u"highlight_ai_threads"_s});
    session.execute(u"DELETE FROM highlight_notes WHERE highlight_id IN "_s + ofArticle, article,
                    {u"highlight_notes"_s});
    session.execute(u"DELETE FROM highlights WHERE article_id = ?"_s, article, {u"highlights"_s});
    session.execute(u"DELETE FROM article_notes WHERE article_id = ?"_s, article, {u"article_notes"_s});
    session.execute(u"DELETE FROM articles WHERE id = ?"_s, article, {u"articles"_s});
}

} // namespace

QHash<QString, LocalSyncMeta> localSyncMeta(DbSession& session, const QStringList& ids)
{
    QHash<QString, LocalSyncMeta> found;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QStringList chunk = ids.mid(start, kIdsPerStatement);
        std::vector<SqlValue> arguments;
        arguments.reserve(size_t(chunk.size()));
        QStringList marks;
        for (const QString& id : chunk) {
            arguments.emplace_back(id);
            marks.append(u"?"_s);
        }
        const std::vector<SqlRow> rows = session.query(
            u"SELECT id, revision, updated_at FROM articles WHERE id IN ("_s + marks.join(u',') + u')',
            arguments);
        for (const SqlRow& row : rows)
            found.insert(row.text(u"id"), {row.integer(u"revision"), row.text(u"updated_at")});
    }
    return found;
}

ImportAction decide(const ArticleRow& backup, const std::optional<LocalSyncMeta>& local)
{
    if (!local)
        return ImportAction::add;
    if (local->revision != backup.revision)
        return local->revision < backup.revision ? ImportAction::replace : ImportAction::skip;
    if (local->updatedAt == backup.updatedAt)
        return ImportAction::skip;
    return backup.updatedAt > local->updatedAt ? ImportAction::replace : ImportAction::skip;
}

bool replaceArticle(DbSession& session, const ArticleImportPayload& payload,
                    const std::optional<QString>& contentPath)
{
    const QString& id = payload.row.id;
    const bool existed = !session.query(u"SELECT 1 FROM articles WHERE id = ?"_s, {SqlValue(id)}).empty();
    if (existed)
        deleteArticleCascade(session, id);
    ArticleRow row = payload.row;
    row.contentPath = contentPath;
    session.insert(articlesTable(), articlesTable().toCompanion(row));
    for (const HighlightRow& highlight : payload.highlights)
        session.insert(highlightsTable(), highlightsTable().toCompanion(highlight));
    for (const HighlightNoteRow& note : payload.highlightNotes)
        session.insert(highlightNotesTable(), highlightNotesTable().toCompanion(note));
    for (const HighlightAiThreadRow& thread : payload.aiThreads)
        session.insert(highlightAiThreadsTable(), highlightAiThreadsTable().toCompanion(thread));
    for (const ArticleNoteRow& note : payload.articleNotes)
        session.insert(articleNotesTable(), articleNotesTable().toCompanion(note));
    return existed;
}

void restoreCollection(DbSession& session, const CollectionSyncRecord& record)
{
    CollectionRow row = record.row;
    row.syncStatus = u"pending"_s;
    row.remoteEtag = std::nullopt;
    row.remoteMtime = std::nullopt;
    session.insertOrUpdate(collectionsTable(), collectionsTable().toCompanion(row));
    session.remove(articleCollectionsTable(), Where::eq(u"collection_id"_s, row.id));
    if (row.isRemoved)
        return;
    for (const CollectionItemWire& item : record.items)
        session.insertOrUpdate(articleCollectionsTable(),
                               ArticleCollectionsCompanion::insert(item.articleId, row.id, item.addedAt));
}

} // namespace import_rows
