#pragma once

#include "app/features/export/backup_restore/import_types.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class DbSession;

// The statements of a restore, run inside the callers' transactions on the database worker. Every
// value is bound, never spliced into the SQL.
namespace import_rows {

// What the collision rule compares: the local row of an id in any state (live, binned, purged).
struct LocalSyncMeta {
    qint64 revision = 0;
    QString updatedAt;
};

// Ids bound a chunk at a time, so a backup of any size stays under SQLite's variable limit.
QHash<QString, LocalSyncMeta> localSyncMeta(DbSession& session, const QStringList& ids);

// Add when there is no local row; else the higher revision wins, and on a tie the later updated-time
// text (equal texts: skip).
ImportAction decide(const ArticleRow& backup, const std::optional<LocalSyncMeta>& local);

// Deletes the article with that id (any state) with its highlights, thoughts, AI threads and
// article notes, then inserts the payload with `contentPath`. True when a row was replaced. An id
// that clashes with another article's row throws, and the caller's transaction undoes it all.
bool replaceArticle(DbSession& session, const ArticleImportPayload& payload,
                    const std::optional<QString>& contentPath);

// Inserts or overwrites the collection row and sets its member links to the record's.
void restoreCollection(DbSession& session, const CollectionSyncRecord& record);

} // namespace import_rows
