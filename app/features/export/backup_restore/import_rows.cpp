#include "app/features/export/backup_restore/import_rows.h"

#include "app/core/database/db_session.h"
#include "app/core/database/tables/collections_tables.h"

#include <algorithm>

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
        const std::vector<SqlRow> rows =
            session.query(u"SELECT id, revision, updated_at, is_removed FROM articles WHERE id IN ("_s +
                              marks.join(u',') + u')',
                          arguments);
        for (const SqlRow& row : rows)
            found.insert(row.text(u"id"), {row.integer(u"revision"), row.text(u"updated_at"),
                                           row.integer(u"is_removed") != 0});
    }
    return found;
}

QSet<QString> idsWithBody(DbSession& session, const QStringList& ids)
{
    QSet<QString> found;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QStringList chunk = ids.mid(start, kIdsPerStatement);
        std::vector<SqlValue> arguments(chunk.begin(), chunk.end());
        const QString marks = QStringList(chunk.size(), u"?"_s).join(u',');
        for (const SqlRow& row : session.query(
                 u"SELECT id FROM articles WHERE content_path IS NOT NULL AND id IN ("_s + marks + u')',
                 arguments))
            found.insert(row.text(u"id"));
    }
    return found;
}

QHash<QString, LocalUrlMatch> localByUrl(DbSession& session, const QStringList& normalisedUrls)
{
    QHash<QString, LocalUrlMatch> found;
    for (qsizetype start = 0; start < normalisedUrls.size(); start += kIdsPerStatement) {
        const QStringList chunk = normalisedUrls.mid(start, kIdsPerStatement);
        std::vector<SqlValue> arguments(chunk.begin(), chunk.end());
        const QString marks = QStringList(chunk.size(), u"?"_s).join(u',');
        // Live rows first, then the most recently changed: the first row of a URL wins.
        const std::vector<SqlRow> rows =
            session.query(u"SELECT id, url, revision, updated_at, is_removed FROM articles WHERE status >= 0 "
                          "AND url IN ("_s +
                              marks + u") ORDER BY is_removed ASC, updated_at DESC"_s,
                          arguments);
        for (const SqlRow& row : rows) {
            const QString url = row.text(u"url");
            if (!found.contains(url))
                found.insert(url, {row.text(u"id"),
                                   {row.integer(u"revision"), row.text(u"updated_at"),
                                    row.integer(u"is_removed") != 0}});
        }
    }
    return found;
}

ImportAction decide(const ArticleRow& backup, const std::optional<LocalSyncMeta>& local)
{
    if (!local)
        return ImportAction::add;
    if (local->isRemoved && !backup.isRemoved)
        return ImportAction::replace;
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
    const std::vector<SqlRow> local =
        session.query(u"SELECT revision, is_removed FROM articles WHERE id = ?"_s, {SqlValue(id)});
    const bool existed = !local.empty();
    if (existed)
        deleteArticleCascade(session, id);
    ArticleRow row = payload.row;
    row.contentPath = contentPath;
    // A binned or purged row's removal carries a higher revision to the other devices: the restored
    // article outranks it, or the next sync would remove it again.
    if (existed && local.front().integer(u"is_removed") != 0 && !row.isRemoved)
        row.revision = std::max(row.revision, local.front().integer(u"revision") + 1);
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
    // The restore overwrites what is here: it outranks the local row, or the next sync would undo it.
    const std::vector<SqlRow> local =
        session.query(u"SELECT revision FROM collections WHERE id = ?"_s, {SqlValue(row.id)});
    if (!local.empty())
        row.revision = std::max(row.revision, local.front().integer(u"revision") + 1);
    session.insertOrUpdate(collectionsTable(), collectionsTable().toCompanion(row));
    session.remove(articleCollectionsTable(), Where::eq(u"collection_id"_s, row.id));
    if (row.isRemoved)
        return;
    for (const CollectionItemWire& item : record.items)
        session.insertOrUpdate(articleCollectionsTable(),
                               ArticleCollectionsCompanion::insert(item.articleId, row.id, item.addedAt));
}

int addReadingSessions(DbSession& session, const QList<ReadingSessionRow>& sessions)
{
    int added = 0;
    for (const ReadingSessionRow& row : sessions) {
        const std::vector<SqlValue> values{SqlValue(row.articleId), SqlValue(row.startedAt),
                                           SqlValue(row.endedAt), SqlValue(row.durationMs)};
        std::vector<SqlValue> arguments = values;
        arguments.insert(arguments.end(), values.begin(), values.end());
        added += session.execute(
            u"INSERT INTO reading_sessions (article_id, started_at, ended_at, duration_ms) SELECT ?, ?, ?, ? "
            "WHERE NOT EXISTS (SELECT 1 FROM reading_sessions WHERE article_id = ? AND started_at = ? "
            "AND ended_at = ? AND duration_ms = ?)"_s,
            arguments, {u"reading_sessions"_s});
    }
    return added;
}

} // namespace import_rows
