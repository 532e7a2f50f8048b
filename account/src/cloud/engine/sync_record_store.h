#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// How the sync engine reads and writes the local records of one type R; the app implements it
// once per record type. The engine reads every record once at the start of a run; the two writes
// act on the database as it is when they run, so a local change made during the run survives.
template <typename R>
class SyncRecordStore {
public:
    virtual ~SyncRecordStore() = default;

    // Every local record becomes "pending" with no remote ETag and no remote modification time
    // (after a change of storage).
    [[nodiscard]] virtual QCoro::Task<> clearSyncState() = 0;
    // Every local record, soft-deleted ones included.
    [[nodiscard]] virtual QCoro::Task<QList<R>> getAllIncludingRemoved() = 0;

    // The readers below are called from a pool thread; they only read the record.
    // The record id; also the stem of its file name.
    virtual QString idOf(const R& record) const = 0;
    // The ETag the record had remotely when last synced; absent when never synced.
    virtual std::optional<QString> etagOf(const R& record) const = 0;
    // "pending" while a local change is not pushed; any other value counts as synced.
    virtual QString syncStatusOf(const R& record) const = 0;
    // The last change as text, compared as text with a remote file's "updatedAt".
    virtual QString updatedAtOf(const R& record) const = 0;
    // Raised on each local change; breaks ties of equal update times.
    virtual qint64 revisionOf(const R& record) const = 0;
    // A tombstone (soft-deleted).
    virtual bool isRemovedOf(const R& record) const = 0;
    // The record's pending change gives way to a removal of the record made elsewhere: it only
    // touched state that matters no more once the record is gone (how far it was read).
    virtual bool yieldsToRemovalOf(const R& record) const
    {
        Q_UNUSED(record);
        return false;
    }

    // Pending tombstones to upload although the storage never held their record: the store knows
    // that something the record owned reached the storage without it, and the other devices learn
    // of the removal only from the record. Read once per run, after the records.
    [[nodiscard]] virtual QCoro::Task<QSet<QString>> removalsToAnnounce() { co_return QSet<QString>(); }

    // Stores a record decoded from the storage as the local state (insert or replace), marked
    // synced (or pending again where it kept facts of the local record the storage must learn), unless the
    // local record changed after the run read it: it is left alone when it is pending now, when its revision
    // is no longer `seenRevision`, or when it exists although the run saw none (`seenRevision` absent).
    // Answers whether the record was stored.
    [[nodiscard]] virtual QCoro::Task<bool> persistRemote(R record, std::optional<qint64> seenRevision) = 0;
    // The local record wins over `remote` and will be pushed: folds in the facts of `remote` that
    // must survive either side winning (counters that only grow), in the database as well while
    // the row is still the one the run read, and answers the record to push instead; nullopt keeps
    // `local` as it is.
    [[nodiscard]] virtual QCoro::Task<std::optional<R>> absorbRemote(R local, R remote)
    {
        Q_UNUSED(local);
        Q_UNUSED(remote);
        co_return std::nullopt;
    }
    // After an upload of the record at `pushedRevision`: keeps `etag` (an absent one keeps the
    // known ETag) and marks the record synced only while its revision is still `pushedRevision`;
    // a record changed meanwhile stays pending for the next run.
    [[nodiscard]] virtual QCoro::Task<> markSynced(QString id, std::optional<QString> etag,
                                                   qint64 pushedRevision) = 0;
};
