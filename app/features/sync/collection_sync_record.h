#pragma once

#include "account/src/cloud/engine/sync_record_store.h"
#include "account/src/cloud/engine/wire_codec.h"
#include "account/src/utils/clock.h"
#include "app/core/database/tables/collections_tables.h"

#include <QList>
#include <QStringList>
#include <vector>

class AppDatabase;
class DbSession;
class Preferences;

// One member of a collection as the record file and the import carry it.
struct CollectionItemWire {
    QString articleId;
    // Epoch milliseconds; 0 when the source gave no time.
    qint64 addedAt = 0;

    // A member from an object with a non-empty "articleId"; none otherwise. Throws a UserFacingError
    // when "addedAt" is present and no number.
    static std::optional<CollectionItemWire> fromJson(const Json& value);
    Json toJson() const;

    bool operator==(const CollectionItemWire&) const = default;
};

// A whole collection as it travels: its row, its members (each article once) and its cover choice
// in portable form (none: the automatic cover).
struct CollectionSyncRecord {
    CollectionRow row;
    QList<CollectionItemWire> items;
    std::optional<QString> coverMode;

    bool operator==(const CollectionSyncRecord&) const = default;
};

// Every collection row, removed ones too, and every member link, newest added first.
struct CollectionRows {
    std::vector<CollectionRow> collections;
    std::vector<ArticleCollectionRow> links;
};

// Read with `session` on the database worker; no links are read when there is no collection.
CollectionRows readCollectionRows(DbSession& session);
// A record for every row of `rows`; only a live collection gets its members and its cover choice
// (from `preferences`). On the preferences' thread.
QList<CollectionSyncRecord> collectionRecords(const CollectionRows& rows, Preferences& preferences);

// The live collections of `ids` lost a member this device was told to drop (an article purged
// elsewhere): the storage's copy of each is compared again at the next run, so that a copy still
// listing the member goes up without it and a newer one is pulled.
void markCollectionsToCompare(DbSession& session, const QStringList& ids);

// The collections, their member links and their cover preferences as the record sync engine sees
// them. A pulled record replaces the collection's membership in one transaction; an article purged
// here is never a member again, and a record that still lists one is sent back without it.
class CollectionRecordStore final : public SyncRecordStore<CollectionSyncRecord> {
public:
    CollectionRecordStore(AppDatabase& database, Preferences& preferences, const Clock& clock);

    QCoro::Task<> clearSyncState() override;
    QCoro::Task<QList<CollectionSyncRecord>> getAllIncludingRemoved() override;
    QString idOf(const CollectionSyncRecord& record) const override { return record.row.id; }
    std::optional<QString> etagOf(const CollectionSyncRecord& record) const override
    {
        return record.row.remoteEtag;
    }
    QString syncStatusOf(const CollectionSyncRecord& record) const override { return record.row.syncStatus; }
    QString updatedAtOf(const CollectionSyncRecord& record) const override;
    qint64 revisionOf(const CollectionSyncRecord& record) const override { return record.row.revision; }
    bool isRemovedOf(const CollectionSyncRecord& record) const override { return record.row.isRemoved; }
    QCoro::Task<bool> persistRemote(CollectionSyncRecord record, std::optional<qint64> seenRevision) override;
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 pushedRevision) override;

private:
    AppDatabase& database_;
    Preferences& preferences_;
    const Clock& clock_;
};

// The record file of a collection. A record whose id cannot name a file, a member whose article id
// could not, and a cover that is not an image path inside an article folder are not taken.
class CollectionWireCodec final : public WireCodec<CollectionSyncRecord> {
public:
    // `clock` gives the times of a record that carries none.
    explicit CollectionWireCodec(const Clock& clock)
        : clock_(clock)
    {}

    // UTC ISO 8601 with milliseconds and "Z".
    static QString msToIso(qint64 ms);

    Json encode(const CollectionSyncRecord& record) const override;
    std::optional<CollectionSyncRecord> decode(const Json& object, std::optional<QString> etag,
                                               std::optional<QString> mtime) const override;

private:
    const Clock& clock_;
};
