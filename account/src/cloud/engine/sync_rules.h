#pragma once

#include "account/src/cloud/transport/cloud_backend.h"
#include "account/src/network/json_kit.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// What a run reads of one local record.
struct LocalRecordFacts {
    QString id;
    std::optional<QString> etag;
    bool pending = false;
    QString updatedAt;
    qint64 revision = 0;
    bool removed = false;
    // The pending change is one that gives way to a removal made elsewhere (reading state only).
    bool yieldsToRemoval = false;
};

// The fields a run reads of a remote record file.
struct RemoteRecordHeader {
    QString id;
    QString updatedAt;
    qint64 revision = 0;
    // "isRemoved" is true: the record is a tombstone.
    bool removed = false;
};

// One record file of the listing, keyed by its name without ".json".
struct RemoteRecordEntry {
    QString id;
    CloudFile file;
};

// One upload a run will make, with the reason it is made for.
struct PushQueueEntry {
    QString id;
    QString reason;

    bool operator==(const PushQueueEntry&) const = default;
};

// The record files of a listing in listing order; entries without ".json" are left out, and a
// later entry of an id replaces the earlier one in its place.
QList<RemoteRecordEntry> remoteRecordIndex(const QList<CloudFile>& listing);

// remoteRecordIndex's entries and the set of their ids. Ten thousand names take milliseconds to
// index: a run builds it off the UI thread.
struct RemoteRecords {
    QList<RemoteRecordEntry> entries;
    QSet<QString> ids;
};
RemoteRecords readRemoteRecords(const QList<CloudFile>& listing);

// The file's content when it is strict UTF-8 JSON with an object at the top; absent otherwise.
std::optional<Json> parseRemoteRecordObject(const QByteArray& bytes);

// "id" and "updatedAt" as text ("" when absent), "revision" as an integer (a fraction truncated,
// 0 when absent), "isRemoved" (false unless true). Throws a UserFacingError when "revision" is
// present but no number.
RemoteRecordHeader remoteRecordHeaderOf(const Json& object, const QString& fileId);

// Two update times as instants (-1, 0, 1); texts that do not both read as ISO 8601, or that name
// one instant in two forms, compare as text.
int compareUpdateTimes(const QString& a, const QString& b);

// The queue reason when the local record wins over a differing remote file ("local_pending" when
// it has an unpushed change, unless that change yields to the remote record's removal;
// "local_lww" when its update time is later or equal with a revision at least as high); absent
// when the remote file wins.
std::optional<QString> localWinReason(const LocalRecordFacts& local, const RemoteRecordHeader& remote);

// The uploads of a run: the pull's conflicts (in their order) first, then, in local order,
// pending tombstones that exist remotely or that the store must announce (`announced`: what the
// record left behind reached the storage without it), pending records, and synced live records
// missing remotely ("self_heal"); an id is queued once, with its first reason.
QList<PushQueueEntry> buildPushQueue(const QList<PushQueueEntry>& conflicts,
                                     const QList<LocalRecordFacts>& locals, const QSet<QString>& remoteIds,
                                     const QSet<QString>& announced = {});
