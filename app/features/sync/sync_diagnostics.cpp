/*
 * Records what sync runs do, twice over: as structured events in one process-wide ring of bounded
 * length, and as entries in the unified log. startRun makes a SyncRunContext with a fresh run id,
 * and that context stamps the id on whatever it logs, so the events of one run can be picked out
 * of the shared ring. Each log method builds its JSON data, hands it to record for the ring and
 * then writes the log entry, as a warning when something failed. The ring lives in memory only and
 * drops its oldest events first.
 */
#include "app/features/sync/sync_diagnostics.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/core/database/iso_time.h"

#include <QRandomGenerator>
#include <QUrl>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

// Created at first use and shared by all runs. No lock guards it, so appends and reads must not
// overlap across threads.
std::deque<SyncDiagEvent>& diagnosticsRing()
{
    static std::deque<SyncDiagEvent> ring;
    return ring;
}

// An absent text and an empty one both count as no error.
bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// A map in the "{key: value, …}" form the decision lines carry their extra details in.
QString mapText(const Json& map)
{
    QStringList entries;
    for (const auto& [key, value] : map.items())
        entries.append(QString::fromStdString(key) + u": "_s + jsonText(value));
    return u'{' + entries.join(u", "_s) + u'}';
}

} // namespace

Json SyncDiagEvent::toJson() const
{
    Json json{{"ts", utf8(isoLocalText(time))},
              {"runId", utf8(runId)},
              {"level", utf8(level)},
              {"event", utf8(event)}};
    // Stage and data are left out when there is nothing to say, so readers of the JSON must expect
    // either key to be missing; run-level events carry no stage.
    if (stage)
        json["stage"] = utf8(*stage);
    if (!data.empty())
        json["data"] = data;
    return json;
}

SyncRunContext::SyncRunContext(QString runId, QString trigger, QString backend, QString device)
    : runId_(std::move(runId))
    , trigger_(std::move(trigger))
    , backend_(std::move(backend))
    , device_(std::move(device))
{}

void SyncRunContext::record(QString level, QString event, std::optional<QString> stage, Json data) const
{
    // The time is taken here, when the event is recorded, not when the run began.
    SyncDiagnostics::append({.time = QDateTime::currentDateTime(),
                             .runId = runId_,
                             .level = std::move(level),
                             .event = std::move(event),
                             .stage = std::move(stage),
                             .data = std::move(data)});
}

void SyncRunContext::logRunStart(qint64 localArticles, qint64 localCollections, qint64 localAnnotations) const
{
    Json data{{"trigger", utf8(trigger_)}, {"backend", utf8(backend_)}};
    if (!device_.isEmpty())
        data["device"] = utf8(device_);
    data["localArticles"] = localArticles;
    data["localCollections"] = localCollections;
    data["localAnnotations"] = localAnnotations;
    // Passed as a copy, because the same data is merged into the log input below. There the run id
    // has to be added by hand; the ring event has it as a field of its own.
    record(u"behavior"_s, u"sync_run_start"_s, std::nullopt, data);
    Json input{{"runId", utf8(runId_)}};
    input.update(data);
    UnifiedLog::behavior(u"sync_run_start"_s, {.input = std::move(input)});
}

void SyncRunContext::logDecision(const QString& stage, const QString& entity, const QString& id,
                                 const QString& action, const QString& reason, const Json& extra,
                                 bool isWarn) const
{
    Json data{{"entity", utf8(entity)}, {"id", utf8(id)}, {"action", utf8(action)}, {"reason", utf8(reason)}};
    // Only a JSON object can be merged, so null or any other kind of extra is ignored. A key in
    // extra that equals one of the four above replaces its value in the ring event.
    const bool hasExtra = extra.is_object() && !extra.empty();
    if (hasExtra)
        data.update(extra);
    record(isWarn ? u"warn"_s : u"debug"_s, u"sync_decision"_s, stage, std::move(data));
    const QString tag = u"Sync/"_s + stage;
    // Filling all five places in one call keeps a "%1" inside an id or reason from being taken for
    // a place to fill.
    QString message =
        u"[%1] decision entity=%2 id=%3 action=%4 reason=%5"_s.arg(runId_, entity, id, action, reason);
    // The warning line goes out without the extra details; they are then found only in the ring
    // event.
    if (isWarn) {
        UnifiedLog::warn(tag, message);
        return;
    }
    if (hasExtra)
        message += u' ' + mapText(extra);
    UnifiedLog::debug(tag, message);
}

void SyncRunContext::logStageDone(const QString& stage, const StageCounts& counts) const
{
    Json data{{"pulled", counts.pulled}, {"pushed", counts.pushed}, {"skipped", counts.skipped}};
    // Removed and merged appear only when above zero. A stage with pulled 3, pushed 0 and removed
    // 0 gives pulled, pushed, skipped and costMs, but no removed key.
    if (counts.removed > 0)
        data["removed"] = counts.removed;
    if (counts.merged > 0)
        data["merged"] = counts.merged;
    data["costMs"] = counts.costMs;
    // The error text alone decides whether the stage failed, whatever the counts say: files pulled
    // before the error are still reported with it.
    const bool failed = hasText(counts.error);
    if (failed)
        data["error"] = utf8(*counts.error);
    record(failed ? u"warn"_s : u"behavior"_s, u"sync_stage_done"_s, stage, data);
    if (failed) {
        // The error is filled in last, so percent signs in its text are not read as places for
        // later values.
        UnifiedLog::warn(u"Sync/"_s + stage,
                         u"[%1] stage_failed pulled=%2 pushed=%3 skipped=%4 costMs=%5 error=%6"_s.arg(runId_)
                             .arg(counts.pulled)
                             .arg(counts.pushed)
                             .arg(counts.skipped)
                             .arg(counts.costMs)
                             .arg(*counts.error));
        return;
    }
    UnifiedLog::behavior(
        u"sync_stage_done"_s,
        {.input = Json{{"runId", utf8(runId_)}, {"stage", utf8(stage)}}, .output = std::move(data)});
}

void SyncRunContext::logRunEnd(const RunTotals& totals) const
{
    Json data{
        {"ok", totals.ok}, {"pulled", totals.pulled}, {"pushed", totals.pushed}, {"skipped", totals.skipped}};
    if (totals.removed > 0)
        data["removed"] = totals.removed;
    data["costMs"] = totals.costMs;
    if (hasText(totals.error))
        data["error"] = utf8(*totals.error);
    // Here the ok flag sets the level, unlike in logStageDone: a run that is ok but has an error
    // text keeps the text in its data and is still logged as behavior.
    record(totals.ok ? u"behavior"_s : u"warn"_s, u"sync_run_end"_s, std::nullopt, data);
    if (totals.ok) {
        Json input{{"runId", utf8(runId_)}, {"trigger", utf8(trigger_)}, {"backend", utf8(backend_)}};
        if (!device_.isEmpty())
            input["device"] = utf8(device_);
        UnifiedLog::behavior(u"sync_run_end"_s, {.input = std::move(input), .output = std::move(data)});
        return;
    }
    QString message = u"[%1] sync_run_failed trigger=%2 backend=%3"_s.arg(runId_, trigger_, backend_);
    if (!device_.isEmpty())
        message += u" device="_s + device_;
    // Formatted apart from the text before it, so a percent sign in the device or backend name
    // cannot take these values. A failed run without an error prints error=null.
    message += u" costMs=%1 error=%2"_s.arg(totals.costMs).arg(totals.error.value_or(u"null"_s));
    UnifiedLog::warn(u"Sync"_s, message);
}

SyncRunContext SyncDiagnostics::startRun(const QString& backendLabel, const QString& deviceTag,
                                         const QString& trigger)
{
    // Draws 0 to 65535, which fits four hex digits; padding keeps the width fixed, so 10 becomes
    // 000a. The suffix tells apart runs started in the same millisecond, unless both draw the same
    // number.
    const quint32 draw = QRandomGenerator::global()->bounded(65536u);
    const QString runId = u"sync-%1-%2"_s.arg(QDateTime::currentMSecsSinceEpoch())
                              .arg(QString::number(draw, 16).rightJustified(4, u'0'));
    return SyncRunContext(runId, trigger, backendLabel, deviceTag);
}

QString SyncDiagnostics::safeBackendLabel(const CloudCredential& credential)
{
    // Only the type and the host are taken from the credential; none of its other fields reach the
    // label.
    return safeBackendLabel(credential.type(), credential.host());
}

QString SyncDiagnostics::safeBackendLabel(const QString& type, const QString& hostText)
{
    return storageLabel(type, hostText);
}

QList<SyncDiagEvent> SyncDiagnostics::ringEvents()
{
    const std::deque<SyncDiagEvent>& ring = diagnosticsRing();
    // A copy, oldest event first; later appends do not change a list already handed out.
    return QList<SyncDiagEvent>(ring.cbegin(), ring.cend());
}

void SyncDiagnostics::clearForTesting()
{
    diagnosticsRing().clear();
}

void SyncDiagnostics::append(SyncDiagEvent event)
{
    std::deque<SyncDiagEvent>& ring = diagnosticsRing();
    ring.push_back(std::move(event));
    // Trimmed after the push, so the newest event is kept and the ring is back within kRingSize
    // when the call returns.
    while (ring.size() > size_t(kRingSize))
        ring.pop_front();
}
