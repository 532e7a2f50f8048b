#pragma once

#include "account/src/network/json_kit.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One diagnostic event of a content sync run, kept in the in-memory ring.
struct SyncDiagEvent {
    QDateTime time;
    QString runId;
    // "behavior", "debug" or "warn".
    QString level;
    QString event;
    std::optional<QString> stage;
    Json data = Json::object();

    // "ts" (local time, milliseconds or microseconds), "runId", "level", "event", then "stage"
    // and "data" when present.
    Json toJson() const;
    // "HH:mm:ss [run id]", "[stage]" when present, " event", then " key=value" per data entry.
    QString toReadableLine() const;
};

// The trail of one sync run: each recording adds one event to the ring and writes one record to
// the unified log. Recording never fails the run.
class SyncRunContext {
public:
    const QString& runId() const { return runId_; }
    const QString& trigger() const { return trigger_; }
    const QString& backend() const { return backend_; }
    const QString& device() const { return device_; }

    void logRunStart(qint64 localArticles, qint64 localCollections, qint64 localAnnotations) const;
    void logDecision(const QString& stage, const QString& entity, const QString& id, const QString& action,
                     const QString& reason, const Json& extra = Json::object(), bool isWarn = false) const;
    struct StageCounts {
        int pulled = 0;
        int pushed = 0;
        int skipped = 0;
        qint64 costMs = 0;
        std::optional<QString> error = std::nullopt;
        int removed = 0;
        int merged = 0;
    };
    void logStageDone(const QString& stage, const StageCounts& counts) const;
    struct RunTotals {
        bool ok = false;
        int pulled = 0;
        int pushed = 0;
        int skipped = 0;
        int removed = 0;
        qint64 costMs = 0;
        std::optional<QString> error = std::nullopt;
    };
    void logRunEnd(const RunTotals& totals) const;

private:
    friend class SyncDiagnostics;
    SyncRunContext(QString runId, QString trigger, QString backend, QString device);
    void record(QString level, QString event, std::optional<QString> stage, Json data) const;

    QString runId_;
    QString trigger_;
    QString backend_;
    QString device_;
};

// The process-wide ring of sync diagnostics (the newest 200 events) and its run contexts.
class SyncDiagnostics {
public:
    static constexpr int kRingSize = 200;

    // A new context with run id "sync-<epoch ms>-<4 hex digits>"; records nothing.
    static SyncRunContext startRun(const QString& backendLabel, const QString& deviceTag,
                                   const QString& trigger);
    // The storage as it may be shown and logged: its type, and " · " and the server's host when it
    // has one. User names, passwords, keys, buckets and paths never enter it.
    static QString safeBackendLabel(const CloudCredential& credential);
    // The same label from a storage type and its host text (a server URL or a bare "host/path").
    static QString safeBackendLabel(const QString& type, const QString& host);
    // The ring's events, oldest first.
    static QList<SyncDiagEvent> ringEvents();
    static void clearForTesting();

    // The reports the user copies from the sync history: the ring and the unified log merged.
    static constexpr int kJsonlReportEvents = 200;
    static constexpr int kReadableReportEvents = 120;
    static inline const QString kNoEventsHint =
        QStringLiteral("暂无同步诊断日志。请先在「云盘配置」绑定网盘并触发一次同步后再查看。");

    // The sync event one unified-log record stands for; absent for records of other parts. A
    // record without a usable time is stamped `now`; one without run id gets "disk-" and its sid.
    // A storage fingerprint it carries is cut to the storage's label.
    static std::optional<SyncDiagEvent> fromUnifiedLogEntry(const Json& record, const QDateTime& now);
    // Whole seconds, run id, stage and event: a ring event and its own log record share it.
    static QString dedupKey(const SyncDiagEvent& event);
    // At most `count` events, oldest first: the ring, then the newest 2 × count log records that
    // add an event not already there. A log that cannot be read adds nothing.
    [[nodiscard]] static QCoro::Task<QList<SyncDiagEvent>> loadCombinedEvents(int count);
    // The newest 200 combined events, one compact JSON object a line; empty without events.
    [[nodiscard]] static QCoro::Task<QString> buildCombinedJsonlReport();
    // The newest 120 combined events as readable text under a header; the fixed hint without events.
    [[nodiscard]] static QCoro::Task<QString> buildCombinedReadableReport();
    // The readable report of `events` (only the newest 120), generated at `now`.
    static QString formatReadable(QList<SyncDiagEvent> events, const QDateTime& now);

private:
    friend class SyncRunContext;
    static void append(SyncDiagEvent event);
};
