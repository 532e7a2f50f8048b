/*
 * Guards the gap between reading a row and writing it back: a pull asks mayReplace first, and a
 * push ends in markSynced, which compares revisions.
 */
#include "app/features/sync/sync_record_sql.h"

using namespace Qt::StringLiterals;

namespace SyncRecordSql {

bool mayReplace(DbSession& session, const QString& table, const QString& id,
                std::optional<qint64> seenRevision)
{
    // SQL can't bind a table name as a parameter, so it is put into the text; the id is bound.
    const std::vector<SqlRow> rows =
        session.query(u"SELECT revision, sync_status FROM %1 WHERE id = ?"_s.arg(table), {id});
    if (rows.empty())
        return !seenRevision.has_value();
    const SqlRow& row = rows.front();
    // Seen at revision 4 and now at 5 gives false, and so does a row that appeared after none was
    // seen.
    return seenRevision == row.integer(u"revision") && row.text(u"sync_status") != u"pending"_s;
}

void markSynced(DbSession& session, const QString& table, const QString& id,
                const std::optional<QString>& etag, qint64 pushedRevision, const QString& remoteTime)
{
    // If revision 5 was pushed and the row is at 6 by now, its status stays as it is, so the newer
    // edit isn't marked as synced.
    session.execute(
        u"UPDATE %1 SET remote_etag = COALESCE(?, remote_etag), remote_mtime = ?, "
        "sync_status = CASE WHEN revision = ? THEN 'synced' ELSE sync_status END WHERE id = ?"_s.arg(table),
        {toSqlValue(etag), remoteTime, pushedRevision, id}, {table});
}

void clearSyncState(DbSession& session, const QString& table)
{
    session.execute(
        u"UPDATE %1 SET sync_status = 'pending', remote_etag = NULL, remote_mtime = NULL"_s.arg(table), {},
        {table});
}

} // namespace SyncRecordSql
