#include "account/src/cloud/engine/sync_rules.h"

#include "account/src/models/date_time_text.h"
#include "account/src/utils/user_facing_error.h"

using namespace Qt::StringLiterals;

QList<RemoteRecordEntry> remoteRecordIndex(const QList<CloudFile>& listing)
{
    static const QString kRecordSuffix = u".json"_s;
    QList<RemoteRecordEntry> entries;
    QHash<QString, qsizetype> positions;
    for (const CloudFile& file : listing) {
        if (!file.name.endsWith(kRecordSuffix))
            continue;
        const QString id = file.name.chopped(kRecordSuffix.size());
        if (const auto known = positions.constFind(id); known != positions.cend()) {
            entries[*known].file = file;
            continue;
        }
        positions.insert(id, entries.size());
        entries.append({id, file});
    }
    return entries;
}

RemoteRecords readRemoteRecords(const QList<CloudFile>& listing)
{
    RemoteRecords records{remoteRecordIndex(listing), {}};
    records.ids.reserve(records.entries.size());
    for (const RemoteRecordEntry& entry : std::as_const(records.entries))
        records.ids.insert(entry.id);
    return records;
}

std::optional<Json> parseRemoteRecordObject(const QByteArray& bytes)
{
    // The parser refuses invalid UTF-8 inside strings as well as any syntax error.
    Json parsed = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

RemoteRecordHeader remoteRecordHeaderOf(const Json& object, const QString& fileId)
{
    RemoteRecordHeader header;
    header.id = jsonString(jsonField(object, "id"));
    header.updatedAt = jsonString(jsonField(object, "updatedAt"));
    const Json* revision = jsonField(object, "revision");
    if (revision && !revision->is_null() && !revision->is_number())
        throw UserFacingError(
            u"云端记录 %1.json 的版本号不是数字，请在云盘中修复或删除该文件后重试"_s.arg(fileId),
            u"remote record %1.json: revision is not a number"_s.arg(fileId));
    header.revision = jsonInt(revision);
    const Json* removed = jsonField(object, "isRemoved");
    header.removed = removed && removed->is_boolean() && removed->get<bool>();
    return header;
}

int compareUpdateTimes(const QString& a, const QString& b)
{
    // As instants: texts of devices in other zones, or from both sides of a clock change, differ
    // as texts in the wrong order. Text without a zone, as earlier versions wrote it, is local.
    const std::optional<qint64> first = isoTextToMicros(a);
    const std::optional<qint64> second = isoTextToMicros(b);
    if (first && second && *first != *second)
        return *first < *second ? -1 : 1;
    // Otherwise as text, code unit by code unit (a missing time is the empty text and loses). One
    // instant in two forms ("+08:00" here, "-08:00" there) is ordered by its text as well: both
    // devices must pick the same winner, or each would push its own form forever.
    return a < b ? -1 : a > b ? 1 : 0;
}

std::optional<QString> localWinReason(const LocalRecordFacts& local, const RemoteRecordHeader& remote)
{
    if (local.pending) {
        // A change of reading state alone never undoes the other device's removal.
        if (local.yieldsToRemoval && remote.removed && !local.removed)
            return std::nullopt;
        return u"local_pending"_s;
    }
    const int order = compareUpdateTimes(local.updatedAt, remote.updatedAt);
    if (order > 0 || (order == 0 && local.revision >= remote.revision))
        return u"local_lww"_s;
    return std::nullopt;
}

QList<PushQueueEntry> buildPushQueue(const QList<PushQueueEntry>& conflicts,
                                     const QList<LocalRecordFacts>& locals, const QSet<QString>& remoteIds,
                                     const QSet<QString>& announced)
{
    QList<PushQueueEntry> queue;
    QSet<QString> queued;
    const auto enqueue = [&queue, &queued](const QString& id, const QString& reason) {
        if (queued.contains(id))
            return;
        queued.insert(id);
        queue.append({id, reason});
    };
    for (const PushQueueEntry& conflict : conflicts)
        enqueue(conflict.id, conflict.reason);
    for (const LocalRecordFacts& local : locals) {
        const bool remote = remoteIds.contains(local.id);
        if (local.pending && local.removed) {
            // A tombstone nobody has remotely needs no upload (it stays pending), unless what
            // the record left behind went up without it.
            if (remote)
                enqueue(local.id, u"tombstone_pending"_s);
            else if (announced.contains(local.id))
                enqueue(local.id, u"tombstone_announced"_s);
        } else if (local.pending) {
            enqueue(local.id, u"pending"_s);
        } else if (!local.removed && !remote) {
            enqueue(local.id, u"self_heal"_s);
        }
    }
    return queue;
}
