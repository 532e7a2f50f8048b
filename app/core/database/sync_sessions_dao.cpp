/*
 * Stores finished sync runs and serves the recent ones as a live query, pruning old rows after
 * each insert so that the table stays short.
 */
#include "app/core/database/sync_sessions_dao.h"

#include "app/core/database/app_database.h"

using namespace Qt::StringLiterals;

namespace {

// A row goes when it fails either test: a run 31 days old is dropped even if only three rows
// exist, and the 51st newest even if it ran today. started_at is compared as text, so the cutoff
// must have the same isoLocalText form as the stored values.
const QString kPruneSql = u"DELETE FROM sync_sessions WHERE started_at < ? OR id NOT IN (SELECT id FROM "
                          u"sync_sessions ORDER BY started_at DESC LIMIT ?)"_s;

} // namespace

SyncSessionsDao::SyncSessionsDao(AppDatabase& database)
    : database_(database)
{}

QCoro::Task<> SyncSessionsDao::record(RecordArgs run)
{
    const QString cutoff =
        isoLocalText(toMicrosecondTime(database_.clock().now()) - std::chrono::seconds(kKeptSeconds));
    SyncSessionsCompanion values =
        SyncSessionsCompanion::insert(isoLocalText(run.startedAt), run.trigger, run.success,
                                      {
                                          .durationMs = run.durationMs,
                                          .backend = run.backend,
                                          .pulled = run.pulled,
                                          .pushed = run.pushed,
                                          .skipped = run.skipped,
                                          .error = run.error,
                                      });
    // Two statements, not one transaction: a failed prune keeps the new row.
    return database_.run([values = std::move(values), cutoff](DbSession& s) {
        // The insert comes first so that the prune counts the new row among the 50.
        s.insert(syncSessionsTable(), values);
        s.execute(kPruneSql, {cutoff, qint64(kKeptRuns)}, {syncSessionsTable().name()});
    });
}

WatchedQuery<std::vector<SyncSession>> SyncSessionsDao::watchRecent()
{
    // The limit holds the list to 50 even when a failed prune has left more rows.
    return database_.watch(syncSessionsTable(),
                           {.orderBy = {OrderTerm::desc(u"started_at"_s)}, .limit = qint64(kKeptRuns)});
}
