#pragma once

#include "app/core/database/db_session.h"

#include <QString>
#include <functional>
#include <vector>

// Reads that the user waits for whole (every article of the library, the collections beside
// them), run at the same time on connections of their own. The caller is the database worker and
// waits for all of them, so no write of this program comes between them: they read one state of
// the file.
namespace reads_at_once {

using Read = std::function<void(DbSession& session)>;

// Runs every read at the same time: the first on `session`, each other one on a read-only
// connection of its own, on a thread of its own. Inside a transaction (whose writes the other
// connections would not see) or without a file they run one after the other on `session`.
// Rethrows the first read's failure once every read has ended.
void run(DbSession& session, const std::vector<Read>& reads);

// One stretch of a table's rowids, both ends included.
struct RowidRange {
    qint64 first = 0;
    qint64 last = 0;
};

// `table`'s rowids in as many stretches as there are cores, up to four; one stretch for fewer than
// `minRows` rowids or where the reads could not run at once. Empty for an empty table.
std::vector<RowidRange> splitRowids(DbSession& session, const QString& table, qint64 minRows);

} // namespace reads_at_once
