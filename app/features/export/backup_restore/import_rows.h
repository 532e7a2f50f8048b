#pragma once

#include "app/features/export/backup_restore/import_types.h"

#include <QHash>
#include <QSet>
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
    // In the recycle bin or purged.
    bool isRemoved = false;
};

// Ids bound a chunk at a time, so a backup of any size stays under SQLite's variable limit.
QHash<QString, LocalSyncMeta> localSyncMeta(DbSession& session, const QStringList& ids);

// Of these ids, those whose row names a body (a content path).
QSet<QString> idsWithBody(DbSession& session, const QStringList& ids);

// The local article saved from the same page under another id.
struct LocalUrlMatch {
    QString id;
    LocalSyncMeta meta;
};
// Normalised URL to the local article that holds it: a live one, else the recycle bin's most
// recently changed; purged tombstones hold no page. Bound a chunk at a time.
QHash<QString, LocalUrlMatch> localByUrl(DbSession& session, const QStringList& normalisedUrls);

// Add when there is no local row; a live article of the backup replaces a binned or purged local
// row (binning and purging raise the revision, and the backup may be the only copy left); else the
// higher revision wins, and on a tie the later updated-time text (equal texts: skip).
ImportAction decide(const ArticleRow& backup, const std::optional<LocalSyncMeta>& local);

// Deletes the article with that id (any state) with its highlights, thoughts, AI threads and
// article notes, then inserts the payload with `contentPath`. True when a row was replaced. An id
// that clashes with another article's row throws, and the caller's transaction undoes it all.
bool replaceArticle(DbSession& session, const ArticleImportPayload& payload,
                    const std::optional<QString>& contentPath);

// Inserts or overwrites the collection row and sets its member links to the record's.
void restoreCollection(DbSession& session, const CollectionSyncRecord& record);

// Adds the sessions the library does not hold yet (same article, start, end and duration); the
// number added.
int addReadingSessions(DbSession& session, const QList<ReadingSessionRow>& sessions);

} // namespace import_rows
