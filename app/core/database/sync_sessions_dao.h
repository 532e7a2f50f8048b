#pragma once

#include "app/core/database/iso_time.h"
#include "app/core/database/tables/sync_sessions_table.h"
#include "app/core/database/watched_query.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class AppDatabase;

// The history of sync runs: one row per finished run, kept to the 50 newest of the last 30 days.
class SyncSessionsDao {
public:
    static constexpr int kKeptRuns = 50;
    static constexpr qint64 kKeptSeconds = 30 * 24 * 60 * 60;

    struct RecordArgs {
        QString trigger;
        QString backend;
        bool success = false;
        qint64 pulled = 0;
        qint64 pushed = 0;
        qint64 skipped = 0;
        qint64 durationMs = 0;
        MicrosecondTime startedAt{};
        std::optional<QString> error = std::nullopt;
    };

    explicit SyncSessionsDao(AppDatabase& database);

    // Inserts the run (started_at as local ISO text), then drops the rows older than 30 days and
    // all but the 50 newest.
    QCoro::Task<> record(RecordArgs run);
    // The 50 newest runs, newest first; delivered again after each change of sync_sessions.
    WatchedQuery<std::vector<SyncSession>> watchRecent();

private:
    AppDatabase& database_;
};
