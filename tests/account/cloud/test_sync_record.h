#pragma once

#include "account/src/cloud/engine/sync_record_store.h"
#include "account/src/cloud/engine/wire_codec.h"

#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

// The small record type the engine is tested with: a titled record with the sync bookkeeping the
// app's records carry.
struct TestRecord {
    QString id;
    QString title;
    QString updatedAt;
    qint64 revision = 0;
    bool removed = false;
    QString syncStatus = QStringLiteral("pending");
    std::optional<QString> etag;
    std::optional<QString> remoteMtime;

    bool operator==(const TestRecord&) const = default;
};

// {"id", "title", "updatedAt", "revision", "removed"}; a file without a text "title" is no record.
class TestRecordCodec final : public WireCodec<TestRecord> {
public:
    Json encode(const TestRecord& record) const override;
    std::optional<TestRecord> decode(const Json& object, std::optional<QString> etag,
                                     std::optional<QString> mtime) const override;
};

// The records of one device in a real SQLite file. Local edits go through `put` and `remove`, as
// the app's repository makes them: revision raised in SQL, the record pending. Every operation
// finishes before it returns; the store contract's calls are counted.
class SqliteTestRecordStore final : public SyncRecordStore<TestRecord> {
public:
    explicit SqliteTestRecordStore(const QString& filePath);
    ~SqliteTestRecordStore() override;
    SqliteTestRecordStore(const SqliteTestRecordStore&) = delete;
    SqliteTestRecordStore& operator=(const SqliteTestRecordStore&) = delete;

    // A local change: inserts or updates the record's title (a live record again), raises its
    // revision, sets `updatedAt` and marks it pending.
    void put(const QString& id, const QString& title, const QString& updatedAt);
    // A local soft delete: the record becomes a pending tombstone with a raised revision.
    void remove(const QString& id, const QString& updatedAt);
    // A record as stored (any state), written as it stands: for setting up a case.
    void write(const TestRecord& record);

    std::optional<TestRecord> find(const QString& id) const;
    QList<TestRecord> all() const;

    int clearSyncStateCalls() const { return clearSyncStateCalls_; }
    int writesFromSync() const { return writesFromSync_; }

    QCoro::Task<> clearSyncState() override;
    QCoro::Task<QList<TestRecord>> getAllIncludingRemoved() override;
    QString idOf(const TestRecord& record) const override { return record.id; }
    std::optional<QString> etagOf(const TestRecord& record) const override { return record.etag; }
    QString syncStatusOf(const TestRecord& record) const override { return record.syncStatus; }
    QString updatedAtOf(const TestRecord& record) const override { return record.updatedAt; }
    qint64 revisionOf(const TestRecord& record) const override { return record.revision; }
    bool isRemovedOf(const TestRecord& record) const override { return record.removed; }
    QCoro::Task<bool> persistRemote(TestRecord record, std::optional<qint64> seenRevision) override;
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 pushedRevision) override;

private:
    class Statement;
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
    int clearSyncStateCalls_ = 0;
    int writesFromSync_ = 0;
};
