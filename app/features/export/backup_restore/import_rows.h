#pragma once

#include "app/features/export/backup_restore/import_types.h"
#include "app/features/sync/annotation_bundle.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class DbSession;

// The statements of a restore, run inside the callers' transactions on the database worker. Every
// value is bound, never spliced into the SQL. A restore merges and never deletes: what the library
// made after the backup stays, and of a record both hold the newer version is kept.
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

// Which article row a restore keeps. add: there is no local row. replace: the backup's, when a
// live article of the backup meets a binned or purged local row (binning and purging raise the
// revision, and the backup may be the only copy left), or its revision is higher, or on equal
// revisions its update time is later as the sync compares them. skip: the local row, also always
// when the backup's article is removed and the local one live (a restore never removes).
ImportAction decide(const ArticleRow& backup, const std::optional<LocalSyncMeta>& local);

// Decides every payload as analyze shows it: the row by `decide`; a local row that wins still takes
// what the backup's annotations add (replace without writing the row); and a live local article of
// the same page under another id, when the restore makes the backup's copy live beside it.
struct ArticlePlan {
    ImportAction action = ImportAction::add;
    bool writesBackupRow = true;
    QString sameLinkAs{};
};
QList<ArticlePlan> planArticles(DbSession& session, const QList<ArticleImportPayload>& payloads);

// The payload's highlights (with their thoughts and AI threads) and article notes as one bundle.
ArticleAnnotationsBundle annotationsOf(const ArticleImportPayload& payload);

// Writes one article of a backup. With no local row, the payload's row is inserted with
// `contentPath`; with one, when the payload writes its row, the backup's fields replace the local
// ones but for what only this device knows (its paths, its text facts; a new body counts as an edit
// made here), with a revision above the local row's so a sync carries it. Either way the
// annotations are merged by id, the newer of each record kept and every local record the backup
// lacks left as it is. True when a local row existed. A backup record whose id another article's
// record holds throws (UserFacingError), and the caller's savepoint undoes the article.
bool restoreArticle(DbSession& session, const ArticleImportPayload& payload,
                    const std::optional<QString>& contentPath, const QString& nowUtc);

// Merges the collection with the local one of its id: the newer row wins as for articles (the
// backup's removal never removes a live local collection), and the members are the union of both.
// True when the backup's row was written (its cover choice then comes with it). A local row that
// gains members is marked changed at `nowMs`.
bool restoreCollection(DbSession& session, const CollectionSyncRecord& record, qint64 nowMs);

// Adds the sessions the library does not hold yet (same article, start, end and duration); the
// number added.
int addReadingSessions(DbSession& session, const QList<ReadingSessionRow>& sessions);

} // namespace import_rows
