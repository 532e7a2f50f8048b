#include "app/features/sync/content_file_rows.h"

#include "app/core/database/app_database.h"
#include "app/features/library/article_search_index.h"

using namespace Qt::StringLiterals;

namespace {

const QString kArticles = u"articles"_s;

std::vector<ContentFileRow> contentFileRowsOf(const std::vector<SqlRow>& rows)
{
    std::vector<ContentFileRow> selected;
    selected.reserve(rows.size());
    for (const SqlRow& row : rows)
        selected.push_back({.id = row.text(u"id"),
                            .contentVersion = row.integer(u"content_version"),
                            .localContentVersion = row.integer(u"local_content_version")});
    return selected;
}

bool rowUnchanged(DbSession& session, const ContentFileRow& row)
{
    const std::vector<SqlRow> found =
        session.query(u"SELECT 1 FROM articles WHERE id = ? AND is_removed = 0 AND content_synced = 1 AND "
                      "content_version = ? AND local_content_version = ?"_s,
                      {row.id, row.contentVersion, row.localContentVersion});
    return !found.empty();
}

} // namespace

namespace ContentFileRows {

QCoro::Task<std::vector<ContentFileRow>> selectToPush(AppDatabase& database)
{
    return database.run([](DbSession& session) {
        return contentFileRowsOf(session.query(
            u"SELECT id, content_version, local_content_version FROM articles WHERE content_path IS NOT NULL "
            "AND content_synced = 0 AND is_removed = 0 AND local_content_version = content_version"_s));
    });
}

QCoro::Task<std::vector<ContentFileRow>> selectToPull(AppDatabase& database)
{
    return database.run([](DbSession& session) {
        return contentFileRowsOf(session.query(
            u"SELECT id, content_version, local_content_version FROM articles WHERE is_removed = 0 AND "
            "content_synced = 1 AND (content_path IS NULL OR local_content_version < content_version)"_s));
    });
}

QCoro::Task<bool> markPushed(AppDatabase& database, ContentFileRow row, QString now)
{
    return database.run([row = std::move(row), now = std::move(now)](DbSession& session) {
        return session.execute(u"UPDATE articles SET sync_status = 'pending', revision = revision + 1, "
                               "updated_at = ?, content_synced = 1, local_content_version = content_version "
                               "WHERE id = ? AND content_synced = 0 AND content_version = ? AND "
                               "local_content_version = ?"_s,
                               {now, row.id, row.contentVersion, row.localContentVersion}, {kArticles}) == 1;
    });
}

QCoro::Task<bool> isUnchanged(AppDatabase& database, ContentFileRow row, ArticleFolder folder,
                              ContentFileDisk::ContentStamp stamp)
{
    return database.run([row = std::move(row), folder = std::move(folder), stamp](DbSession& session) {
        return rowUnchanged(session, row) && ContentFileDisk::stampOf(folder) == stamp;
    });
}

QCoro::Task<std::optional<QString>> commitPulled(AppDatabase& database, ContentFileRow row,
                                                 ArticleFolder folder, ContentFileDisk::ContentStamp stamp,
                                                 QByteArray content)
{
    // On the database's worker, so no row change lands between the check and the update; the
    // stamp catches an edit whose file is written before its row.
    return database.transaction([row = std::move(row), folder = std::move(folder), stamp,
                                 content = std::move(content)](DbSession& session) -> std::optional<QString> {
        if (!rowUnchanged(session, row) || ContentFileDisk::stampOf(folder) != stamp)
            return std::nullopt;
        const QString path = ContentFileDisk::writeContent(folder, content);
        session.execute(u"UPDATE articles SET content_path = ?, local_content_version = ? WHERE id = ?"_s,
                        {path, row.contentVersion, row.id}, {kArticles});
        ArticleSearchIndex::writeStored(session, row.id, content);
        return path;
    });
}

} // namespace ContentFileRows
