#include "app/features/sync/article_sync_record.h"

#include "account/src/utils/utf8.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/sync/sync_record_fields.h"
#include "app/features/sync/sync_record_sql.h"

using namespace Qt::StringLiterals;

namespace {

const QString kArticlesTable = u"articles"_s;

} // namespace

using SyncRecordFields::offsetIsoOfMillis;

ArticleTextFacts mergedTextFacts(ArticleTextFacts local, ArticleTextFacts remote)
{
    if (local.version != remote.version)
        return local.version > remote.version ? local : remote;
    return {local.version, local.stored || remote.stored};
}

QString articleUpdatedAtText(const ArticleRow& row)
{
    return row.updatedAt.isEmpty() ? offsetIsoOfMillis(row.savedAt) : row.updatedAt;
}

ArticleRecordStore::ArticleRecordStore(AppDatabase& database, const Clock& clock)
    : database_(database)
    , clock_(clock)
{}

QString ArticleRecordStore::syncStatusOf(const ArticleRow& row) const
{
    return row.syncStatus == kArticleReadingOnlyPending ? u"pending"_s : row.syncStatus;
}

bool ArticleRecordStore::yieldsToRemovalOf(const ArticleRow& row) const
{
    return row.syncStatus == kArticleReadingOnlyPending;
}

QCoro::Task<> ArticleRecordStore::clearSyncState()
{
    return database_.run([](DbSession& session) { SyncRecordSql::clearSyncState(session, kArticlesTable); });
}

QCoro::Task<QList<ArticleRow>> ArticleRecordStore::getAllIncludingRemoved()
{
    // Copied into the list on the worker: ten thousand rows copied and freed on the caller's
    // thread would stall the window.
    return database_.run([](DbSession& session) {
        std::vector<ArticleRow> rows = session.select(articlesTable());
        return QList<ArticleRow>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    });
}

QCoro::Task<bool> ArticleRecordStore::persistRemote(ArticleRow row, std::optional<qint64> seenRevision)
{
    return database_.transaction([row = std::move(row), seenRevision](DbSession& session) mutable {
        if (!SyncRecordSql::mayReplace(session, kArticlesTable, row.id, seenRevision))
            return false;
        if (!seenRevision) {
            session.insert(articlesTable(), row);
            return true;
        }
        const std::vector<SqlRow> current = session.query(
            u"SELECT content_version, content_synced, revision FROM articles WHERE id = ?"_s, {row.id});
        const ArticleTextFacts remoteFacts = ArticleTextFacts::of(row);
        const ArticleTextFacts kept = mergedTextFacts(
            {current.front().integer(u"content_version"), current.front().integer(u"content_synced") != 0},
            remoteFacts);
        if (kept != remoteFacts) {
            row.contentVersion = kept.version;
            row.contentSynced = kept.stored;
            row.revision = std::max(row.revision, current.front().integer(u"revision")) + 1;
            row.syncStatus = u"pending"_s;
        }
        // Every column of the record; the local paths and the local content version stay.
        ArticlesCompanion values = row.toCompanion();
        values.contentPath = {};
        values.coverImage = {};
        values.localContentVersion = {};
        values.id = {};
        session.update(articlesTable(), values, Where::eq(u"id"_s, row.id));
        return true;
    });
}

QCoro::Task<std::optional<ArticleRow>> ArticleRecordStore::absorbRemote(ArticleRow local, ArticleRow remote)
{
    const ArticleTextFacts kept = mergedTextFacts(ArticleTextFacts::of(local), ArticleTextFacts::of(remote));
    if (kept == ArticleTextFacts::of(local))
        co_return std::nullopt;
    // Only over the row the run read: a row changed since is pushed by the next run.
    QCoro::Task<bool> updating =
        database_.run([id = local.id, revision = local.revision, kept](DbSession& session) {
            return session.execute(u"UPDATE articles SET content_version = ?, content_synced = ? "
                                   "WHERE id = ? AND revision = ?"_s,
                                   {kept.version, qint64(kept.stored ? 1 : 0), id, revision},
                                   {kArticlesTable}) > 0;
        });
    if (!co_await std::move(updating))
        co_return std::nullopt;
    local.contentVersion = kept.version;
    local.contentSynced = kept.stored;
    co_return local;
}

QCoro::Task<> ArticleRecordStore::markSynced(QString id, std::optional<QString> etag, qint64 pushedRevision)
{
    const QString now = isoLocalText(clock_.now());
    return database_.run(
        [id = std::move(id), etag = std::move(etag), pushedRevision, now](DbSession& session) {
            SyncRecordSql::markSynced(session, kArticlesTable, id, etag, pushedRevision, now);
        });
}

Json ArticleWireCodec::encode(const ArticleRow& row) const
{
    Json object{{"id", utf8(row.id)},         {"url", utf8(row.url)},       {"title", utf8(row.title)},
                {"author", utf8(row.author)}, {"source", utf8(row.source)}, {"excerpt", utf8(row.excerpt)}};
    object["publishedAt"] = row.publishedAt ? Json(utf8(*row.publishedAt)) : Json(nullptr);
    object["status"] = row.status;
    object["readProgress"] = row.readProgress;
    object["starred"] = row.starred;
    object["savedAt"] = row.savedAt;
    object["lastReadAt"] = row.lastReadAt ? Json(*row.lastReadAt) : Json(nullptr);
    object["imageStatus"] = row.imageStatus;
    object["updatedAt"] = utf8(articleUpdatedAtText(row));
    object["revision"] = row.revision;
    object["isRemoved"] = row.isRemoved;
    object["contentSynced"] = row.contentSynced;
    object["contentVersion"] = row.contentVersion;
    return object;
}

std::optional<ArticleRow> ArticleWireCodec::decode(const Json& object, std::optional<QString> etag,
                                                   std::optional<QString> mtime) const
{
    namespace Field = SyncRecordFields;
    const std::optional<QString> id = Field::safeId(object);
    if (!id)
        return std::nullopt;
    const std::optional<QString> updatedAt = Field::text(object, "updatedAt");
    ArticleRow row;
    row.id = *id;
    std::optional<qint64> savedAt = Field::integer(object, "savedAt", *id);
    if (!savedAt)
        savedAt = Field::isoMillis(updatedAt);
    row.savedAt = savedAt.value_or(clock_.nowMs());
    row.url = Field::text(object, "url").value_or(QString());
    row.title = Field::text(object, "title").value_or(u"未命名文章"_s);
    row.author = Field::text(object, "author").value_or(QString());
    row.source = Field::text(object, "source").value_or(u"generic"_s);
    row.excerpt = Field::text(object, "excerpt").value_or(QString());
    row.publishedAt = Field::text(object, "publishedAt");
    row.status = Field::integer(object, "status", *id).value_or(0);
    row.readProgress = Field::real(object, "readProgress", *id).value_or(0.0);
    row.starred = Field::integer(object, "starred", *id).value_or(0);
    row.lastReadAt = Field::integer(object, "lastReadAt", *id);
    row.imageStatus = Field::integer(object, "imageStatus", *id).value_or(0);
    row.revision = Field::integer(object, "revision", *id).value_or(0);
    row.contentVersion = Field::integer(object, "contentVersion", *id).value_or(0);
    row.updatedAt = updatedAt.value_or(offsetIsoOfMillis(row.savedAt));
    row.isRemoved = Field::boolean(object, "isRemoved", *id).value_or(false);
    row.contentSynced = Field::boolean(object, "contentSynced", *id).value_or(false);
    row.syncStatus = u"synced"_s;
    row.remoteEtag = std::move(etag);
    row.remoteMtime = std::move(mtime);
    row.localContentVersion = 0;
    return row;
}
