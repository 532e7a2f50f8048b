/*
 * Moves collections between the local database, the preferences and the JSON record file. On the
 * way out, rows and member links are read together, joined into one record per collection with its
 * cover choice, and encoded. On the way in, decode() screens the JSON and fills missing times,
 * then persistRemote() replaces the row and its links in one transaction and writes the cover
 * preference after it. Articles purged here are left out of the links, and the collection is then
 * marked so that the next run compares it again.
 */
#include "app/features/sync/collection_sync_record.h"

#include "account/src/utils/preferences.h"
#include "account/src/utils/utf8.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "app/features/sync/sync_record_fields.h"
#include "app/features/sync/sync_record_sql.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString kCollectionsTable = u"collections"_s;

// A pulled cover: "no cover", or an image path inside one article's folder, never leaving it.
std::optional<QString> acceptedCover(const std::optional<QString>& portable)
{
    // No choice and the explicit "no cover" are both valid as they stand; only a real path needs
    // the checks below.
    if (!portable || *portable == CollectionCoverCodec::kNoCover)
        return portable;
    const QString& path = *portable;
    // An absolute path or one with a parent segment could point outside the article's folder, so
    // it counts as no choice.
    if (path.startsWith(u'/') || CollectionCoverCodec::hasParentSegment(path))
        return std::nullopt;
    // The first segment has to be a safe article id with something after a slash: `a1/pic.png`
    // passes when `a1` is a safe id, while `a1` alone fails for want of a slash.
    if (!AppStoragePaths::isSafeArticleId(path.section(u'/', 0, 0)) || !path.contains(u'/'))
        return std::nullopt;
    return portable;
}

// True only for an article whose row is still here as a removed one with a negative status. An
// article with no row at all is not purged, so its link is kept.
bool isPurgedHere(DbSession& session, const QString& articleId)
{
    return !session
                .query(u"SELECT 1 FROM articles WHERE id = ? AND is_removed = 1 AND status < 0"_s,
                       {articleId})
                .empty();
}

} // namespace

// Works on the caller's session, so inside persistRemote() it belongs to the same transaction. An
// id that is unknown or already removed matches no row and changes nothing.
void markCollectionsToCompare(DbSession& session, const QStringList& ids)
{
    // Forgetting the ETag makes the next run read the storage's copy. The raised revision makes
    // this copy win over one of the same time that still lists the member (on every device, so
    // none sends that one back), while a copy changed later still wins over this one.
    for (const QString& id : ids)
        session.execute(
            u"UPDATE collections SET remote_etag = NULL, revision = revision + 1 WHERE id = ? AND "
            "is_removed = 0"_s,
            {id}, {kCollectionsTable});
}

std::optional<CollectionItemWire> CollectionItemWire::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const QString articleId = SyncRecordFields::text(value, "articleId").value_or(QString());
    if (articleId.isEmpty())
        return std::nullopt;
    // Read only once the id is known to be there, so an entry without an id is dropped even if its
    // time is malformed, instead of throwing.
    const qint64 addedAt = SyncRecordFields::integer(value, "addedAt", articleId).value_or(0);
    return CollectionItemWire{articleId, addedAt};
}

Json CollectionItemWire::toJson() const
{
    return Json{{"articleId", utf8(articleId)}, {"addedAt", addedAt}};
}

CollectionRecordStore::CollectionRecordStore(AppDatabase& database, Preferences& preferences,
                                             const Clock& clock)
    : database_(database)
    , preferences_(preferences)
    , clock_(clock)
{}

// Gives the same text encode() writes as "updatedAt", so local and remote times are compared in
// one format. A collection without a change time counts as changed when it was created.
QString CollectionRecordStore::updatedAtOf(const CollectionSyncRecord& record) const
{
    return CollectionWireCodec::msToIso(record.row.updatedAt.value_or(record.row.createdAt));
}

QCoro::Task<> CollectionRecordStore::clearSyncState()
{
    return database_.run(
        [](DbSession& session) { SyncRecordSql::clearSyncState(session, kCollectionsTable); });
}

CollectionRows readCollectionRows(DbSession& session)
{
    CollectionRows rows;
    rows.collections = session.select(collectionsTable());
    if (!rows.collections.empty()) {
        // The article id settles ties between equal times. Records compare their items in order,
        // so an unstable order could make two reads of the same data look different.
        rows.links =
            session.select(articleCollectionsTable(),
                           {.orderBy = {OrderTerm::desc(u"added_at"_s), OrderTerm::asc(u"article_id"_s)}});
    }
    return rows;
}

QList<CollectionSyncRecord> collectionRecords(const CollectionRows& rows, Preferences& preferences)
{
    QHash<QString, QList<CollectionItemWire>> members;
    // Appending keeps the query's order within each collection.
    for (const ArticleCollectionRow& link : rows.links)
        members[link.collectionId].append({link.articleId, link.addedAt});
    QList<CollectionSyncRecord> records;
    for (const CollectionRow& row : rows.collections) {
        CollectionSyncRecord record{.row = row, .items = {}, .coverMode = std::nullopt};
        // A removed collection keeps an empty list and no cover, even if links or a preference for
        // it remain.
        if (!row.isRemoved) {
            record.items = members.value(row.id);
            record.coverMode = CollectionCoverCodec::toPortable(
                preferences.getString(CollectionCoverCodec::prefKey(row.id)));
        }
        records.append(std::move(record));
    }
    return records;
}

QCoro::Task<QList<CollectionSyncRecord>> CollectionRecordStore::getAllIncludingRemoved()
{
    QCoro::Task<CollectionRows> reading = database_.run(readCollectionRows);
    const CollectionRows rows = co_await std::move(reading);
    co_return collectionRecords(rows, preferences_);
}

QCoro::Task<bool> CollectionRecordStore::persistRemote(CollectionSyncRecord record,
                                                       std::optional<qint64> seenRevision)
{
    QCoro::Task<bool> writing = database_.transaction([record, seenRevision](DbSession& session) {
        const QString& id = record.row.id;
        // A refusal ends here, before anything is written; the caller gets false and the cover
        // preference stays untouched as well.
        if (!SyncRecordSql::mayReplace(session, kCollectionsTable, id, seenRevision))
            return false;
        // A seen revision means the row exists and is updated in place; without one the record is
        // inserted as a new row.
        if (seenRevision) {
            CollectionsCompanion values = collectionsTable().toCompanion(record.row);
            // The id only selects the row, so it is taken out of the values to write.
            values.id = {};
            session.update(collectionsTable(), values, Where::eq(u"id"_s, id));
        } else {
            session.insert(collectionsTable(), record.row);
        }
        // The record's list is the whole membership, so old links go first; for a removed
        // collection none are put back.
        session.remove(articleCollectionsTable(), Where::eq(u"collection_id"_s, id));
        if (!record.row.isRemoved) {
            bool droppedPurged = false;
            for (const CollectionItemWire& item : record.items) {
                if (isPurgedHere(session, item.articleId)) {
                    droppedPurged = true;
                    continue;
                }
                session.insert(articleCollectionsTable(),
                               ArticleCollectionsCompanion::insert(item.articleId, id, item.addedAt));
            }
            // Has to follow the row write, which would otherwise put the pulled ETag and revision
            // back. A record pulled at revision 4 that lists a purged article ends up here at
            // revision 5 with no ETag.
            if (droppedPurged)
                markCollectionsToCompare(session, {id});
        }
        return true;
    });
    const bool stored = co_await std::move(writing);
    if (!stored)
        co_return false;
    const QString key = CollectionCoverCodec::prefKey(record.row.id);
    // The preference lies outside the database, so it is written only after the row is stored. A
    // missing or empty choice removes the key, which brings back the automatic cover.
    if (!record.row.isRemoved && record.coverMode && !record.coverMode->isEmpty())
        preferences_.setString(key, *record.coverMode);
    else
        preferences_.remove(key);
    co_return true;
}

QCoro::Task<> CollectionRecordStore::markSynced(QString id, std::optional<QString> etag,
                                                qint64 pushedRevision)
{
    const QString now = isoLocalText(clock_.now());
    return database_.run(
        [id = std::move(id), etag = std::move(etag), pushedRevision, now](DbSession& session) {
            SyncRecordSql::markSynced(session, kCollectionsTable, id, etag, pushedRevision, now);
        });
}

// For example, 1500 becomes 1970-01-01T00:00:01.500Z.
QString CollectionWireCodec::msToIso(qint64 ms)
{
    return isoUtcText(MicrosecondTime(std::chrono::milliseconds(ms)));
}

Json CollectionWireCodec::encode(const CollectionSyncRecord& record) const
{
    const CollectionRow& row = record.row;
    const std::optional<QString> cover =
        row.isRemoved ? std::nullopt : CollectionCoverCodec::toPortable(record.coverMode);
    Json items = Json::array();
    if (!row.isRemoved) {
        for (const CollectionItemWire& item : record.items)
            items.push_back(item.toJson());
    }
    // "createdAt" travels as a number of milliseconds but "updatedAt" as ISO text; decode() reads
    // each in that form, so the two must change together.
    return Json{{"id", utf8(row.id)},
                {"name", utf8(row.name)},
                {"description", utf8(row.description)},
                {"coverMode", cover ? Json(utf8(*cover)) : Json(nullptr)},
                {"createdAt", row.createdAt},
                {"updatedAt", utf8(msToIso(row.updatedAt.value_or(row.createdAt)))},
                {"revision", row.revision},
                {"isRemoved", row.isRemoved},
                {"items", std::move(items)}};
}

std::optional<CollectionSyncRecord> CollectionWireCodec::decode(const Json& object,
                                                                std::optional<QString> etag,
                                                                std::optional<QString> mtime) const
{
    namespace Field = SyncRecordFields;
    const std::optional<QString> id = Field::safeId(object);
    if (!id)
        return std::nullopt;
    const std::optional<qint64> updatedMs = Field::isoMillis(Field::text(object, "updatedAt"));
    std::optional<qint64> createdAt = Field::integer(object, "createdAt", *id);
    if (!createdAt)
        createdAt = updatedMs;
    CollectionSyncRecord record;
    CollectionRow& row = record.row;
    row.id = *id;
    // Each time falls back on the other, then on the clock. With only "updatedAt" at two seconds
    // past the epoch both become 2000; with only "createdAt" 5000 both become 5000; with neither,
    // both are the current time.
    row.createdAt = createdAt.value_or(clock_.nowMs());
    row.updatedAt = updatedMs.value_or(row.createdAt);
    row.isRemoved = Field::boolean(object, "isRemoved", *id).value_or(false);
    row.name = Field::text(object, "name").value_or(u"未命名合集"_s);
    row.description = Field::text(object, "description").value_or(QString());
    row.revision = Field::integer(object, "revision", *id).value_or(0);
    // The row arrives as already synced, with the ETag it was read under, so storing it does not
    // by itself make it a pending local change.
    row.syncStatus = u"synced"_s;
    row.remoteEtag = std::move(etag);
    row.remoteMtime = std::move(mtime);
    const Json* items = jsonField(object, "items");
    if (!row.isRemoved && items && items->is_array()) {
        // The first entry for an article wins: a1 at 10, b2 at 20, a1 at 30 gives a1 at 10 and b2
        // at 20. Entries without a usable id are skipped, but a time that is no number throws and
        // ends the whole decode.
        QSet<QString> seen;
        for (const Json& element : *items) {
            const std::optional<CollectionItemWire> item = CollectionItemWire::fromJson(element);
            if (!item || !AppStoragePaths::isSafeArticleId(item->articleId) || seen.contains(item->articleId))
                continue;
            seen.insert(item->articleId);
            record.items.append(*item);
        }
    }
    if (!row.isRemoved) {
        const std::optional<QString> cover = Field::text(object, "coverMode");
        // A cover that is refused leaves the choice unset without rejecting the rest of the
        // record.
        if (cover && !cover->isEmpty())
            record.coverMode = acceptedCover(CollectionCoverCodec::toPortable(cover));
    }
    return record;
}
