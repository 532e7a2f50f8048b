// The sync diagnostics read back: log records turned into events, merged with the ring, and the two
// reports the user copies.
#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/core/database/iso_time.h"
#include "app/features/sync/sync_diagnostics.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A record belongs to sync when its op is listed here, or its tag is in the set below or starts
// with "Sync/". One match is enough, so an op left out here is still found under a known tag.
// Matching is exact and case-sensitive.
const QSet<QString> kSyncLogOps = {
    u"sync"_s,         u"sync_run_start"_s,        u"sync_stage_done"_s,
    u"sync_run_end"_s, u"sync_content_ondemand"_s, u"sync_backend_changed"_s,
    u"content_push"_s, u"content_pull"_s,          u"cloud_credential_test_preset_cleared"_s,
};

const QSet<QString> kSyncLogTags = {u"Sync"_s, u"ContentFileSync"_s, u"CloudConfig"_s, u"CloudConfigSync"_s};

// Null and absent both read as empty text. Where the difference matters, as with "type" and "sid",
// the caller asks contains() as well.
QString textAt(const Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return {};
    return jsonText(*found);
}

Json mapAt(const Json& record, const char* key)
{
    // A value that is absent or not an object becomes an empty object, so callers can look up keys
    // and loop over the result without testing its kind.
    const auto found = record.find(key);
    return found != record.end() && found->is_object() ? *found : Json::object();
}

// The storage fingerprint of a backend change ("type|host|account|bucket|…") holds the user name
// or access key and the bucket; the report keeps the label the history shows.
Json fingerprintLabel(const Json& value)
{
    if (!value.is_string())
        return value;
    // For "type|host|account|bucket" only the first two fields go into the label. value() gives
    // empty text for a missing field, so a string without "|" counts as a type with no host.
    const QStringList parts = QString::fromStdString(value.get<std::string>()).split(u'|');
    return utf8(SyncDiagnostics::safeBackendLabel(parts.value(0), parts.value(1)));
}

// The newest `count` of `events`, which are sorted oldest first.
QList<SyncDiagEvent> newest(QList<SyncDiagEvent> events, int count)
{
    // With 130 events and a count of 120, the first 10 go. The order must already be oldest first,
    // or this would drop the wrong ones.
    if (events.size() > count)
        events.remove(0, events.size() - count);
    return events;
}

QList<SyncDiagEvent> mergeEvents(QList<SyncDiagEvent> ring, const QList<Json>& records, int count,
                                 const QDateTime& now)
{
    // Seeded with the ring's keys, so when an event is both in memory and in the log, the ring's
    // copy stays. Ring events are not checked against each other; only log records are dropped as
    // duplicates.
    QSet<QString> seen;
    for (const SyncDiagEvent& event : ring)
        seen.insert(SyncDiagnostics::dedupKey(event));
    for (const Json& record : records) {
        std::optional<SyncDiagEvent> event = SyncDiagnostics::fromUnifiedLogEntry(record, now);
        if (!event)
            continue;
        const QString key = SyncDiagnostics::dedupKey(*event);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        ring.append(std::move(*event));
    }
    // The log records were appended behind the ring, so sorting has to come before the cut to the
    // newest. The sort is stable: events with equal times keep their order, ring before log.
    std::stable_sort(ring.begin(), ring.end(),
                     [](const SyncDiagEvent& a, const SyncDiagEvent& b) { return a.time < b.time; });
    return newest(std::move(ring), count);
}

} // namespace

QString SyncDiagEvent::toReadableLine() const
{
    QString line = time.toLocalTime().toString(u"HH:mm:ss"_s) + u" ["_s + runId + u']';
    if (stage)
        line += u'[' + *stage + u']';
    line += u' ' + event;
    for (const auto& [key, value] : data.items())
        line += u' ' + QString::fromStdString(key) + u'=' + jsonText(value);
    return line;
}

std::optional<SyncDiagEvent> SyncDiagnostics::fromUnifiedLogEntry(const Json& record, const QDateTime& now)
{
    if (!record.is_object())
        return std::nullopt;
    const QString tag = textAt(record, "tag");
    const QString op = textAt(record, "op");
    const bool syncRecord =
        kSyncLogOps.contains(op) || kSyncLogTags.contains(tag) || tag.startsWith(u"Sync/"_s);
    if (!syncRecord)
        return std::nullopt;

    SyncDiagEvent event;
    const auto ts = record.find("ts");
    // Reading through double accepts whole and fractional numbers alike. Zero, negatives, text and
    // null count as no time and fall back to `now`.
    const bool timed = ts != record.end() && ts->is_number() && ts->get<double>() >= 1;
    event.time = timed ? QDateTime::fromMSecsSinceEpoch(ts->get<qint64>()) : now;
    event.level = record.contains("type") ? textAt(record, "type") : u"debug"_s;
    const QString message = textAt(record, "message");
    const Json input = mapAt(record, "input");
    const Json output = mapAt(record, "output");

    event.runId = textAt(input, "runId");
    // Without a run id in the input, the id is taken from the message's leading bracket:
    // "[sync-17-ab12] done" gives "sync-17-ab12". If the bracket is never closed, the id stays
    // empty and the "disk-" fallback applies.
    if (event.runId.isEmpty() && message.startsWith(u"[sync-"_s)) {
        const qsizetype close = message.indexOf(u']');
        if (close > 1)
            event.runId = message.mid(1, close - 1);
    }
    if (event.runId.isEmpty()) {
        const QString sid = textAt(record, "sid");
        // A sid of "a1" gives "disk-a1", and a record without the key gives "disk-log".
        event.runId = u"disk-"_s + (record.contains("sid") ? sid : u"log"_s);
    }

    // A stage named in the input wins over the tag. Otherwise the tag "Sync/articles" yields
    // "articles", the 5 skipped characters being "Sync/". An input stage that is present but empty
    // is kept as an empty stage, not as none.
    const QString inputStage = textAt(input, "stage");
    if (!inputStage.isEmpty())
        event.stage = inputStage;
    else if (tag.startsWith(u"Sync/"_s))
        event.stage = tag.mid(5);
    else if (input.contains("stage"))
        event.stage = inputStage;

    // The run id and stage already have their own fields, so they are not repeated in the data.
    for (const auto& [key, value] : input.items()) {
        if (key != "runId" && key != "stage")
            event.data[key] = value;
    }
    // Output is copied after input, so where both have a key, the output's value stays.
    for (const auto& [key, value] : output.items())
        event.data[key] = value;
    // This has to follow both copies, because "from" and "to" may come from either the input or
    // the output.
    if (op == u"sync_backend_changed"_s) {
        for (const char* key : {"from", "to"}) {
            if (event.data.contains(key))
                event.data[key] = fingerprintLabel(event.data[key]);
        }
    }
    // A message that only repeats the op adds nothing and is dropped. The bracketed run id is cut
    // off when it equals the event's own: "[sync-17-ab12] done" leaves "done".
    if (!message.isEmpty() && message != op) {
        const QString prefix = u'[' + event.runId + u"] "_s;
        event.data["msg"] = utf8(message.startsWith(prefix) ? message.mid(prefix.size()) : message);
    }
    const Json error = mapAt(record, "err");
    // The record's error text replaces an "error" entry copied from the input or output.
    if (error.contains("msg"))
        event.data["error"] = error["msg"];
    // A record accepted by its tag alone has no op, so the tag names the event.
    event.event = op.isEmpty() ? tag : op;
    return event;
}

QString SyncDiagnostics::dedupKey(const SyncDiagEvent& event)
{
    // Milliseconds are left out: 12:00:05.120 and 12:00:05.480 give the same key when the other
    // parts agree. A missing stage and an empty one also count as equal.
    return QString::number(event.time.toSecsSinceEpoch()) + u'|' + event.runId + u'|' +
           event.stage.value_or(QString()) + u'|' + event.event;
}

QCoro::Task<QList<SyncDiagEvent>> SyncDiagnostics::loadCombinedEvents(int count)
{
    QList<SyncDiagEvent> ring = ringEvents();
    QList<Json> records;
    try {
        // Twice the count is read, 400 records for the JSONL report and 240 for the readable one,
        // because records of other parts and duplicates of ring events are dropped later.
        QCoro::Task<QList<Json>> reading = UnifiedLog::readRecent(2 * count);
        records = co_await std::move(reading);
    } catch (...) {
        // The failure ends here and `records` stays empty, so the report is still built from the
        // ring alone.
        logCaught(u"Sync"_s, u"diagnostics: log read failed: "_s, {.level = LogLevel::Warn});
    }
    // Taken once, so that all records without a time get the same stamp within one merge.
    const QDateTime now = UnifiedLog::clock().now();
    // Hundreds of records are decoded and sorted off the window's thread.
    QCoro::Task<QList<SyncDiagEvent>> merging =
        runInBackground([ring = std::move(ring), records = std::move(records), count, now]() mutable {
            return mergeEvents(std::move(ring), records, count, now);
        });
    co_return co_await std::move(merging);
}

QCoro::Task<QString> SyncDiagnostics::buildCombinedJsonlReport()
{
    QCoro::Task<QList<SyncDiagEvent>> loading = loadCombinedEvents(kJsonlReportEvents);
    const QList<SyncDiagEvent> events = co_await std::move(loading);
    QStringList lines;
    // The replace handler puts a substitution character where text is not valid UTF-8; the default
    // handler would throw and lose the whole report over one bad string.
    for (const SyncDiagEvent& event : events)
        lines.append(
            QString::fromStdString(event.toJson().dump(-1, ' ', false, Json::error_handler_t::replace)));
    co_return lines.join(u'\n');
}

QCoro::Task<QString> SyncDiagnostics::buildCombinedReadableReport()
{
    QCoro::Task<QList<SyncDiagEvent>> loading = loadCombinedEvents(kReadableReportEvents);
    QList<SyncDiagEvent> events = co_await std::move(loading);
    co_return formatReadable(std::move(events), UnifiedLog::clock().now());
}

QString SyncDiagnostics::formatReadable(QList<SyncDiagEvent> events, const QDateTime& now)
{
    if (events.isEmpty())
        return kNoEventsHint;
    // Cut before the header is written, so the number in it matches the lines below: 130 events
    // passed in give a header and body of 120.
    events = newest(std::move(events), kReadableReportEvents);
    QString text = u"# Lumora · 多端同步诊断日志（最近 %1 条）\n"_s.arg(events.size());
    text += u"生成时间："_s + isoLocalText(now) + u'\n';
    text += u"---\n"_s;
    for (const SyncDiagEvent& event : events)
        text += event.toReadableLine() + u'\n';
    return text;
}
