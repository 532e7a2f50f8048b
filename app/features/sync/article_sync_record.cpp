#include "app/features/sync/article_sync_record.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/article_purge_rows.h"
#include "app/features/sync/collection_sync_record.h"
#include "app/features/sync/content_file_disk.h"
#include "app/features/sync/content_file_rows.h"
#include "app/features/sync/content_picture_check.h"
#include "app/features/sync/sync_record_fields.h"
#include "app/features/sync/sync_record_sql.h"

#include <QCryptographicHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kArticlesTable = u"articles"_s;

// A purge that arrived takes the article's annotations and collection links. The storage's copy of
// each collection that lost it is compared again, so the storage drops the member too.
void removePurgedRows(DbSession& session, const QString& id)
{
    markCollectionsToCompare(session, removePurgedArticleRows(session, id));
}

// The local row becomes the purge `tombstone` arriving from another device: its annotations and
// collection links go, the cover with them; the text path stays, so the file sync knows to delete
// the article's folder.
void applyPurge(DbSession& session, const ArticleRow& tombstone)
{
    removePurgedRows(session, tombstone.id);
    ArticlesCompanion values = tombstone.toCompanion();
    values.contentPath = {};
    values.coverImage = std::optional<QString>();
    values.localContentVersion = {};
    values.id = {};
    session.update(articlesTable(), values, Where::eq(u"id"_s, tombstone.id));
}

// This device's text, edited and not yet stored, while the storage holds another text of a version
// as new or newer: both edits were made on one older text (had this device seen the other edit, its
// own would carry a higher version; its own record never says its text is stored).
// A text sent again after a storage change keeps its hash, so it is never taken for an edit. Two
// texts of one version both sent (neither device had the other's record when it sent its own) are
// two edits as well: the device whose text the merged record does not name settles them.
bool textsConflict(const ArticleRow& local, const ArticleRow& remote)
{
    if (!local.contentPath || local.isRemoved || remote.isRemoved || !remote.contentSynced ||
        local.localContentVersion != local.contentVersion)
        return false;
    if (!local.contentSynced)
        return !local.contentHash && remote.contentVersion >= local.contentVersion;
    return remote.contentVersion == local.contentVersion && local.contentHash && remote.contentHash &&
           !local.contentHash->isEmpty() && *remote.contentHash > *local.contentHash;
}

// The other device found in the storage another text than the one both records name, which this
// device holds: this device fetches the storage's text again to check it, and sends its own when
// it differs (the content file sync does both).
bool storageLacksHeldText(const ArticleRow& local, const ArticleRow& remote)
{
    return local.contentPath && !local.isRemoved && local.contentSynced &&
           local.localContentVersion == local.contentVersion && local.contentHash &&
           !local.contentHash->isEmpty() && remote.contentVersion == local.contentVersion &&
           !remote.contentSynced && remote.contentHash == local.contentHash;
}

// This device found in the storage another text than the one both records name and lacks the
// named one: its record says the text is not stored until it has fetched the named text, whatever
// the other record says, so the device holding it hears of it.
bool refusedStoredText(const ArticleRow& local, const ArticleRow& remote)
{
    return !local.contentSynced && local.localContentVersion < local.contentVersion && local.contentHash &&
           !local.contentHash->isEmpty() && remote.contentVersion == local.contentVersion &&
           remote.contentHash == local.contentHash;
}

// Reads the held text as not yet fetched, so the content file sync checks the storage's copy.
void checkStoredText(DbSession& session, const QString& id, qint64 version)
{
    session.execute(
        u"UPDATE articles SET local_content_version = content_version - 1 WHERE id = ? AND "
        "content_version = ? AND local_content_version = content_version AND content_synced = 1"_s,
        {id, version}, {kArticlesTable});
}

// Whether this device's last change is the later one, by the instants of the two records' times.
bool localChangeNewer(const ArticleRow& local, const ArticleRow& remote)
{
    const QDateTime mine = QDateTime::fromString(articleUpdatedAtText(local), Qt::ISODateWithMs);
    const QDateTime theirs = QDateTime::fromString(articleUpdatedAtText(remote), Qt::ISODateWithMs);
    return mine.isValid() && (!theirs.isValid() || mine > theirs);
}

// Puts this device's text aside and takes the other record's text facts, so that the file sync
// fetches the other text and keeps the newer edit as "content.md", the other beside it. False when
// the text cannot be put aside: then nothing changes.
bool setConflictAside(DbSession& session, const ArticleRow& local, const ArticleRow& remote)
{
    const auto conflict = localChangeNewer(local, remote) ? ContentFileDisk::TextConflict::MineNewer
                                                          : ContentFileDisk::TextConflict::MineOlder;
    try {
        ContentFileDisk::setTextAside(*local.contentPath, conflict);
    } catch (const std::exception&) {
        logCaught(u"Sync"_s, u"text conflict not set aside ("_s + local.id + u"): "_s,
                  {.level = LogLevel::Warn});
        return false;
    }
    session.execute(
        u"UPDATE articles SET content_version = ?, content_synced = ?, local_content_version = ?, "
        "content_hash = ?, image_hashes = ? WHERE id = ?"_s,
        {remote.contentVersion, qint64(remote.contentSynced ? 1 : 0), remote.contentVersion - 1,
         toSqlValue(remote.contentHash), toSqlValue(remote.imageHashes), local.id},
        {kArticlesTable});
    return true;
}

} // namespace

using SyncRecordFields::offsetIsoOfMillis;

namespace {

bool isTextHash(const QString& text)
{
    static const QRegularExpression hex(u"^[0-9a-f]{64}$"_s);
    return hex.match(text).hasMatch();
}

// The record's "imageHashes" as the column keeps it; none when absent or not a list of names and
// hashes (an optional field never fails a record).
std::optional<QString> pictureHashesOf(const Json& object)
{
    const auto field = object.find("imageHashes");
    if (field == object.end() || !field->is_object())
        return std::nullopt;
    ContentPictureCheck::PictureHashes hashes;
    for (const auto& [name, hash] : field->items()) {
        if (!hash.is_string() || !isTextHash(QString::fromStdString(hash.get<std::string>())))
            return std::nullopt;
        hashes.insert(QString::fromStdString(name), QString::fromStdString(hash.get<std::string>()));
    }
    return ContentPictureCheck::encodeHashes(hashes);
}

} // namespace

ArticleTextFacts mergedTextFacts(ArticleTextFacts local, ArticleTextFacts remote)
{
    if (local.version != remote.version)
        return local.version > remote.version ? local : remote;
    const bool localNamed = local.hash && !local.hash->isEmpty();
    const bool remoteNamed = remote.hash && !remote.hash->isEmpty();
    // Unnamed (an edit not yet sent, a text sent before texts were named) yields to a name; of two
    // names, the same one on both devices, so neither sends its record again for ever.
    std::optional<QString> hash = local.hash;
    if (localNamed && remoteNamed)
        hash = std::max(*local.hash, *remote.hash);
    else if (!localNamed && (remoteNamed || !local.hash))
        hash = remote.hash;
    std::optional<QString> images = hash == local.hash ? local.imageHashes : remote.imageHashes;
    // One text named on both sides: a list of its pictures either knows (an older build knows none).
    if (local.hash == remote.hash && local.imageHashes != remote.imageHashes)
        images = !local.imageHashes    ? remote.imageHashes
                 : !remote.imageHashes ? local.imageHashes
                                       : std::max(*local.imageHashes, *remote.imageHashes);
    return {local.version, local.stored || remote.stored, hash, images};
}

QString articleTextHash(const QByteArray& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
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
    return database_.transaction([](DbSession& session) {
        SyncRecordSql::clearSyncState(session, kArticlesTable);
        // Another storage holds none of the texts yet: each device sends again the current texts it
        // holds (the records then say which are stored, whichever device sent them). Each keeps its
        // name (empty: sent before texts were named), which tells such a text from an edit.
        session.execute(u"UPDATE articles SET content_synced = 0, content_hash = COALESCE(content_hash, '') "
                        "WHERE content_path IS NOT NULL AND is_removed = 0 AND "
                        "local_content_version = content_version"_s,
                        {}, {kArticlesTable});
    });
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

QCoro::Task<QSet<QString>> ArticleRecordStore::removalsToAnnounce()
{
    return database_.run([](DbSession& session) {
        QSet<QString> ids;
        for (
            const SqlRow& row : session.query(
                u"SELECT id FROM articles WHERE is_removed = 1 AND status < 0 AND remote_etag IS NULL AND "
                "sync_status = 'pending' AND id IN (SELECT article_id FROM article_annotation_sync_states)"_s))
            ids.insert(row.text(u"id"));
        return ids;
    });
}

QCoro::Task<bool> ArticleRecordStore::persistRemote(ArticleRow row, std::optional<qint64> seenRevision)
{
    return database_.transaction([row = std::move(row), seenRevision](DbSession& session) mutable {
        if (!SyncRecordSql::mayReplace(session, kArticlesTable, row.id, seenRevision))
            return false;
        if (!seenRevision) {
            // Annotations can arrive before their article's record: a purge takes them too. This
            // device never held its files, so removing them is left to those that did.
            if (isPurgedTombstone(row)) {
                removePurgedRows(session, row.id);
                row.localContentVersion = ContentFileRows::kPurgedFilesGone;
            }
            session.insert(articlesTable(), row);
            return true;
        }
        const std::vector<SqlRow> current = session.query(
            u"SELECT content_version, content_synced, revision, status, is_removed FROM articles WHERE id = ?"_s,
            {row.id});
        const bool purgedHere =
            current.front().integer(u"is_removed") != 0 && current.front().integer(u"status") < 0;
        if (purgedHere && !isPurgedTombstone(row)) {
            // A purge is final: the tombstone goes up again over the live version.
            session.execute(u"UPDATE articles SET sync_status = 'pending', revision = ? WHERE id = ?"_s,
                            {std::max(row.revision, current.front().integer(u"revision")) + 1, row.id},
                            {kArticlesTable});
            return false;
        }
        if (isPurgedTombstone(row) && !purgedHere) {
            applyPurge(session, row);
            return true;
        }
        ArticleRow here = *session.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, row.id)});
        if (textsConflict(here, row) && setConflictAside(session, here, row))
            ArticleTextFacts::of(row).applyTo(here);
        const bool checkStorage = storageLacksHeldText(here, row);
        const ArticleTextFacts remoteFacts = ArticleTextFacts::of(row);
        ArticleTextFacts kept = mergedTextFacts(ArticleTextFacts::of(here), remoteFacts);
        if (refusedStoredText(here, row))
            kept.stored = false;
        if (kept != remoteFacts) {
            kept.applyTo(row);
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
        if (checkStorage)
            checkStoredText(session, row.id, row.contentVersion);
        return true;
    });
}

QCoro::Task<std::optional<ArticleRow>> ArticleRecordStore::absorbRemote(ArticleRow local, ArticleRow remote)
{
    if (isPurgedTombstone(remote) && !isPurgedTombstone(local)) {
        // A change made here to an article purged elsewhere: the purge wins, and goes up again
        // with a revision past both so that no device keeps the live version.
        ArticleRow tombstone = remote;
        tombstone.revision = std::max(local.revision, remote.revision) + 1;
        tombstone.syncStatus = u"pending"_s;
        tombstone.remoteEtag = local.remoteEtag;
        tombstone.remoteMtime = local.remoteMtime;
        tombstone.contentPath = local.contentPath;
        tombstone.coverImage = std::nullopt;
        tombstone.localContentVersion = local.localContentVersion;
        QCoro::Task<bool> purging =
            database_.transaction([tombstone, seen = local.revision](DbSession& session) {
                const std::vector<SqlRow> current =
                    session.query(u"SELECT revision FROM articles WHERE id = ?"_s, {tombstone.id});
                if (current.empty() || current.front().integer(u"revision") != seen)
                    return false;
                applyPurge(session, tombstone);
                return true;
            });
        if (!co_await std::move(purging))
            co_return std::nullopt;
        co_return tombstone;
    }
    if (textsConflict(local, remote)) {
        QCoro::Task<bool> settingAside = database_.transaction([local, remote](DbSession& session) {
            const std::vector<SqlRow> current =
                session.query(u"SELECT revision FROM articles WHERE id = ?"_s, {local.id});
            return !current.empty() && current.front().integer(u"revision") == local.revision &&
                   setConflictAside(session, local, remote);
        });
        if (co_await std::move(settingAside)) {
            ArticleTextFacts::of(remote).applyTo(local);
            local.localContentVersion = remote.contentVersion - 1;
            co_return local;
        }
    }
    if (storageLacksHeldText(local, remote)) {
        QCoro::Task<> checking =
            database_.run([id = local.id, version = local.contentVersion](DbSession& session) {
                checkStoredText(session, id, version);
            });
        co_await std::move(checking);
    }
    ArticleTextFacts kept = mergedTextFacts(ArticleTextFacts::of(local), ArticleTextFacts::of(remote));
    if (refusedStoredText(local, remote))
        kept.stored = false;
    if (kept == ArticleTextFacts::of(local))
        co_return std::nullopt;
    // Only over the row the run read: a row changed since is pushed by the next run.
    QCoro::Task<bool> updating =
        database_.run([id = local.id, revision = local.revision, kept](DbSession& session) {
            return session.execute(u"UPDATE articles SET content_version = ?, content_synced = ?, "
                                   "content_hash = ?, image_hashes = ? WHERE id = ? AND revision = ?"_s,
                                   {kept.version, qint64(kept.stored ? 1 : 0), toSqlValue(kept.hash),
                                    toSqlValue(kept.imageHashes), id, revision},
                                   {kArticlesTable}) > 0;
        });
    if (!co_await std::move(updating))
        co_return std::nullopt;
    kept.applyTo(local);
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
    if (row.contentHash && !row.contentHash->isEmpty()) {
        object["contentHash"] = utf8(*row.contentHash);
        // Named along with the text only; an older build reads past it.
        if (const auto images = ContentPictureCheck::decodeHashes(row.imageHashes.value_or(QString()))) {
            Json named = Json::object();
            for (auto it = images->cbegin(); it != images->cend(); ++it)
                named[utf8(it.key())] = utf8(it.value());
            object["imageHashes"] = std::move(named);
        }
    }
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
    row.contentHash = Field::text(object, "contentHash");
    if (row.contentHash && !isTextHash(*row.contentHash))
        row.contentHash = std::nullopt;
    row.imageHashes = row.contentHash ? pictureHashesOf(object) : std::nullopt;
    row.syncStatus = u"synced"_s;
    row.remoteEtag = std::move(etag);
    row.remoteMtime = std::move(mtime);
    row.localContentVersion = 0;
    return row;
}
