#pragma once

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/cloud/engine/cloud_sync_engine_base.h"
#include "account/src/cloud/engine/sync_record_store.h"
#include "account/src/cloud/engine/sync_rules.h"
#include "account/src/cloud/engine/wire_codec.h"
#include "account/src/log/unified_log.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <algorithm>

// Mirrors the local records of type R to the storage, one compact JSON file per record at
// `<workDir>/<remoteDir>/<id>.json`. A run lists the folder, pulls what is newer, keeps and
// re-pushes local changes, pushes pending records and tombstones and re-uploads synced records
// missing remotely. It never deletes remote files, and stops without writing when the folder is
// empty although records were synced before. `store` and `codec` outlive the engine and its runs.
template <typename R>
class CloudSyncEngine final : public CloudSyncEngineBase {
public:
    CloudSyncEngine(SyncRecordStore<R>& store, const WireCodec<R>& codec, CloudSyncEngineSetup setup)
        : CloudSyncEngineBase(std::move(setup))
        , store_(store)
        , codec_(codec)
    {}

protected:
    QCoro::Task<> clearLocalSyncState() override { return store_.clearSyncState(); }
    QCoro::Task<RecordRun> syncRecords() override;

private:
    struct LocalRecords {
        QList<R> records;
        QList<LocalRecordFacts> facts;
        QHash<QString, qsizetype> positions;
    };

    // The listing weighed against the local records: the entries whose ETag differs from the local
    // one's (or that have no local record), how many were the same, the ids listed, and the positions
    // of the synced local records the listing leaves out.
    struct RemotePlan {
        QList<RemoteRecordEntry> changed;
        int unchanged = 0;
        QSet<QString> ids;
        QList<qsizetype> unlisted;
    };

    static LocalRecords indexLocal(const SyncRecordStore<R>& store, const QList<R>& all);
    static RemotePlan planRemote(const QList<CloudFile>& files, const LocalRecords& local);
    static bool sameVersion(const LocalRecordFacts* known, const RemoteRecordEntry& entry)
    {
        return known && entry.file.etag && known->etag == entry.file.etag;
    }
    static LocalRecordFacts factsOf(const SyncRecordStore<R>& store, const R& record);

    SyncRecordStore<R>& store_;
    const WireCodec<R>& codec_;
};

template <typename R>
LocalRecordFacts CloudSyncEngine<R>::factsOf(const SyncRecordStore<R>& store, const R& record)
{
    return {store.idOf(record),
            store.etagOf(record),
            store.syncStatusOf(record) == QStringLiteral("pending"),
            store.updatedAtOf(record),
            store.revisionOf(record),
            store.isRemovedOf(record),
            store.yieldsToRemovalOf(record)};
}

template <typename R>
typename CloudSyncEngine<R>::LocalRecords CloudSyncEngine<R>::indexLocal(const SyncRecordStore<R>& store,
                                                                         const QList<R>& all)
{
    LocalRecords local;
    for (const R& record : all) {
        LocalRecordFacts facts = factsOf(store, record);
        if (const auto known = local.positions.constFind(facts.id); known != local.positions.cend()) {
            local.records[*known] = record;
            local.facts[*known] = std::move(facts);
            continue;
        }
        local.positions.insert(facts.id, local.records.size());
        local.records.append(record);
        local.facts.append(std::move(facts));
    }
    return local;
}

template <typename R>
typename CloudSyncEngine<R>::RemotePlan CloudSyncEngine<R>::planRemote(const QList<CloudFile>& files,
                                                                       const LocalRecords& local)
{
    RemoteRecords listed = readRemoteRecords(files);
    RemotePlan plan;
    for (RemoteRecordEntry& entry : listed.entries) {
        const auto position = local.positions.constFind(entry.id);
        if (sameVersion(position == local.positions.cend() ? nullptr : &local.facts[*position], entry))
            ++plan.unchanged;
        else
            plan.changed.append(std::move(entry));
    }
    for (qsizetype i = 0; i < local.facts.size(); ++i) {
        const LocalRecordFacts& facts = local.facts[i];
        if (!facts.pending && !facts.removed && !listed.ids.contains(facts.id))
            plan.unlisted.append(i);
    }
    plan.ids = std::move(listed.ids);
    return plan;
}

template <typename R>
QCoro::Task<typename CloudSyncEngineBase::RecordRun> CloudSyncEngine<R>::syncRecords()
{
    using namespace Qt::StringLiterals;
    RecordRun run;
    QCoro::Task<QList<R>> reading = store_.getAllIncludingRemoved();
    QList<R> all = co_await boundTo(this, std::move(reading));
    // Reading the facts of ten thousand records (update times formatted as local time) would hold
    // the window for about 100 ms.
    QCoro::Task<LocalRecords> indexing = runInBackground(
        [&store = std::as_const(store_), all = std::move(all)] { return indexLocal(store, all); });
    LocalRecords indexed = co_await boundTo(this, std::move(indexing));
    const LocalRecords& local = indexed;
    run.localRecords = int(local.records.size());

    QCoro::Task<QList<CloudFile>> listing = listRemote();
    QList<CloudFile> files = co_await std::move(listing);
    if (files.isEmpty()) {
        const auto synced =
            std::count_if(local.facts.cbegin(), local.facts.cend(),
                          [](const LocalRecordFacts& facts) { return facts.etag.has_value(); });
        if (synced > 0) {
            run.guardedSyncedRecords = int(synced);
            co_return run;
        }
    }
    // Indexing ten thousand names, weighing them against the local records and freeing the
    // listing would hold the window as long again: the window sees only what differs.
    QCoro::Task<RemotePlan> planning =
        runInBackground([files = std::move(files), &local] { return planRemote(files, local); });
    RemotePlan plan = co_await boundTo(this, std::move(planning));
    QList<RemoteRecordEntry> remote = std::move(plan.changed);
    QSet<QString> remoteIds = std::move(plan.ids);
    run.remoteFiles = int(remoteIds.size());
    run.skipped += plan.unchanged;
    // A synced record missing from the listing is uploaded again only when the storage says, for
    // that file alone, that it is gone: a listing that leaves files out would otherwise make this
    // device write its older copy over the other devices' newer one in every run. A file that is
    // there is pulled like any other; one that could not be checked waits for the next run.
    for (const qsizetype unlisted : std::as_const(plan.unlisted)) {
        const LocalRecordFacts& facts = local.facts[unlisted];
        std::optional<CloudFile> present;
        try {
            QCoro::Task<std::optional<CloudFile>> checking = recordFileInfo(facts.id);
            present = co_await std::move(checking);
        } catch (const StorageUnavailableError&) {
            throw;
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            skipFailedRecord(facts.id, u"检查云端记录失败跳过 "_s, u"download_error"_s);
            ++run.failedRecords;
            remoteIds.insert(facts.id);
            continue;
        }
        if (!present)
            continue;
        present->name = facts.id + u".json"_s;
        remote.append({facts.id, *present});
        remoteIds.insert(facts.id);
    }

    QList<PushQueueEntry> conflicts;
    // Records the storage's version replaced: what the run read of them is not pushed back.
    QSet<QString> pulled;
    // Local winners that took facts of the remote record: pushed in place of the records read.
    QHash<QString, R> absorbed;
    for (const RemoteRecordEntry& entry : remote) {
        const auto position = local.positions.constFind(entry.id);
        const LocalRecordFacts* known =
            position == local.positions.cend() ? nullptr : &local.facts[*position];
        if (sameVersion(known, entry)) {
            ++run.skipped;
            continue;
        }
        QByteArray bytes;
        try {
            QCoro::Task<QByteArray> download = downloadRecord(entry.id);
            bytes = co_await std::move(download);
        } catch (const StorageUnavailableError&) {
            throw;
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            skipFailedRecord(entry.id, u"下载失败跳过 "_s, u"download_error"_s);
            ++run.failedRecords;
            continue;
        }
        const std::optional<Json> object = parseRemoteRecordObject(bytes);
        if (!object) {
            warn(u"远端记录解析失败，跳过不覆盖: "_s + entry.id);
            decide(entry.id, u"decode_error"_s, u"invalid_json"_s);
            ++run.failedRecords;
            continue;
        }
        // A file of another record's name is ignored before its other fields are read.
        if (jsonString(jsonField(*object, "id")) != entry.id)
            continue;
        const RemoteRecordHeader header = remoteRecordHeaderOf(*object, entry.id);
        if (known && !known->pending && codec_.encode(local.records[*position]) == *object) {
            // The same version under another ETag (uploaded again by another device): take the
            // ETag. Pushing it back would make two devices re-upload it to each other forever.
            QCoro::Task<> adopting = store_.markSynced(entry.id, entry.file.etag, known->revision);
            co_await boundTo(this, std::move(adopting));
            ++run.skipped;
            continue;
        }
        const std::optional<QString> mtime =
            entry.file.mtime ? std::optional(entry.file.mtime->toString(Qt::ISODateWithMs)) : std::nullopt;
        std::optional<R> decoded = codec_.decode(*object, entry.file.etag, mtime);
        if (known) {
            if (const std::optional<QString> reason = localWinReason(*known, header)) {
                decide(entry.id, u"conflict_keep_local"_s, *reason);
                conflicts.append({entry.id, *reason});
                if (decoded) {
                    QCoro::Task<std::optional<R>> absorbing =
                        store_.absorbRemote(local.records[*position], std::move(*decoded));
                    if (std::optional<R> kept = co_await boundTo(this, std::move(absorbing)))
                        absorbed.insert(entry.id, std::move(*kept));
                }
                continue;
            }
        }
        if (!decoded)
            continue;
        const std::optional<qint64> seenRevision = known ? std::optional(known->revision) : std::nullopt;
        QCoro::Task<bool> persisting = store_.persistRemote(std::move(*decoded), seenRevision);
        const bool stored = co_await boundTo(this, std::move(persisting));
        if (!stored) {
            // Changed locally since the run read it: that change is pushed by the next run.
            UnifiedLog::debug(kLogTag, u"本地记录在同步中有改动，保留本地: "_s + entry.id);
            continue;
        }
        if (known)
            decide(entry.id, u"pull_update"_s, u"remote_newer"_s);
        else
            decide(entry.id, u"pull_new"_s, u"local_absent"_s);
        pulled.insert(entry.id);
        ++run.pulled;
    }

    QCoro::Task<QSet<QString>> announcing = store_.removalsToAnnounce();
    const QSet<QString> announced = co_await boundTo(this, std::move(announcing));
    QCoro::Task<QList<PushQueueEntry>> queueing =
        runInBackground([&conflicts, &local, &remoteIds, &announced] {
            return buildPushQueue(conflicts, local.facts, remoteIds, announced);
        });
    const QList<PushQueueEntry> queue = co_await boundTo(this, std::move(queueing));
    for (const PushQueueEntry& push : queue) {
        const qsizetype position = local.positions.value(push.id, -1);
        if (position < 0 || pulled.contains(push.id))
            continue;
        const auto kept = absorbed.constFind(push.id);
        const R& record = kept != absorbed.cend() ? *kept : local.records[position];
        const QByteArray bytes = QByteArray::fromStdString(codec_.encode(record).dump());
        std::optional<QString> etag;
        try {
            QCoro::Task<std::optional<QString>> upload = uploadRecord(push.id, bytes);
            etag = co_await std::move(upload);
        } catch (const StorageUnavailableError&) {
            throw;
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            skipFailedRecord(push.id, u"推送失败跳过 "_s, u"upload_error"_s);
            ++run.failedRecords;
            continue;
        }
        QCoro::Task<> marking = store_.markSynced(push.id, etag, local.facts[position].revision);
        co_await boundTo(this, std::move(marking));
        decide(push.id, u"push"_s, push.reason);
        ++run.pushed;
    }
    // Ten thousand records and ids freed here would hold the UI thread for milliseconds.
    QThreadPool::globalInstance()->start([dropped = std::move(indexed), ids = std::move(remoteIds)] {});
    co_return run;
}
