#pragma once

#include "app/core/database/db_session.h"

#include <QString>
#include <optional>

// The SQL the two record stores share; `table` is one of the app's own table names, never input.
namespace SyncRecordSql {

// Whether a pulled record may replace the local one: the row is unchanged since the run read it
// (same revision, not pending), or absent as the run saw it.
bool mayReplace(DbSession& session, const QString& table, const QString& id,
                std::optional<qint64> seenRevision);
// Keeps the ETag (an absent one keeps the known), stamps the remote time, and marks the row synced
// while its revision is still the pushed one.
void markSynced(DbSession& session, const QString& table, const QString& id,
                const std::optional<QString>& etag, qint64 pushedRevision, const QString& remoteTime);
// Every row pending, without ETag and remote time.
void clearSyncState(DbSession& session, const QString& table);

} // namespace SyncRecordSql
