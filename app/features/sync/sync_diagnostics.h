#pragma once

#include "account/src/network/json_kit.h"
#include "account/src/services/cloud_credential.h"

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
    // The ring's events, oldest first.
    static QList<SyncDiagEvent> ringEvents();
    static void clearForTesting();

private:
    friend class SyncRunContext;
    static void append(SyncDiagEvent event);
};
