/*
 * Picks the articles whose files have to move and records in the articles table how each move
 * ended. Between the selection and the result a file is copied, which takes time, so the functions
 * that record a copy compare the row with what was selected and change nothing when it differs.
 * Two versions steer the selection: content_version is the one the record names,
 * local_content_version the one this device holds, while content_synced says whether the storage
 * has the text. For a download, commitPulled checks the row and the file, settles a waiting
 * conflict, writes the text and updates the row within one transaction.
 */
#include "app/features/sync/content_file_rows.h"

#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/article_search_index.h"

using namespace Qt::StringLiterals;

namespace {

const QString kArticles = u"articles"_s;

// `refused` is simply content_synced = 0, so it is also set on rows from selectToPush, where it
// means no more than "not sent yet". Its documented meaning holds for rows from selectToPull.
std::vector<ContentFileRow> contentFileRowsOf(const std::vector<SqlRow>& rows)
{
    std::vector<ContentFileRow> selected;
    selected.reserve(rows.size());
    for (const SqlRow& row : rows)
        selected.push_back({.id = row.text(u"id"),
                            .contentVersion = row.integer(u"content_version"),
                            .localContentVersion = row.integer(u"local_content_version"),
                            .contentHash = row.optionalText(u"content_hash"),
                            .imageHashes = ContentPictureCheck::decodeHashes(
                                row.optionalText(u"image_hashes").value_or(QString())),
                            .refused = row.integer(u"content_synced") == 0});
    return selected;
}

// Call it in the same database job as the update that depends on it, or the row may change in
// between.
bool rowUnchanged(DbSession& session, const ContentFileRow& row)
{
    const std::vector<SqlRow> found =
        session.query(u"SELECT 1 FROM articles WHERE id = ? AND is_removed = 0 AND content_synced = ? AND "
                      "content_version = ? AND local_content_version = ? AND content_hash IS ?"_s,
                      {row.id, qint64(row.refused ? 0 : 1), row.contentVersion, row.localContentVersion,
                       toSqlValue(row.contentHash)});
    return !found.empty();
}

QString conflictStamp(const QDateTime& now)
{
    // Digits and a dash only: the stamp becomes part of a file name, and names sort by time.
    return now.toString(u"yyyyMMdd-HHmmss"_s);
}

// This device's edit set aside as the newer becomes "content.md" again over `theirs`, kept beside,
// and goes up as a version past the other's.
ContentFileRows::PulledText settleMine(DbSession& session, const QString& id, const ArticleFolder& folder,
                                       const std::optional<QByteArray>& theirs, const QDateTime& now)
{
    // The files are settled before the row is touched, so if that throws the row does not yet
    // claim a new version.
    const std::optional<QString> keptAs = ContentFileDisk::settleTextConflict(
        folder, ContentFileDisk::TextConflict::MineNewer, theirs, conflictStamp(now));
    const QString path = folder.contentFilePath();
    // Expressions in an UPDATE see the old values, so both versions get the same number: content 4
    // and local 3 become 5 and 5. With equal versions and content_synced = 0, selectToPush picks
    // the article up next, and the NULL hash marks the text as an edit rather than a resend.
    session.execute(u"UPDATE articles SET content_path = ?, content_version = content_version + 1, "
                    "local_content_version = content_version + 1, content_synced = 0, content_hash = NULL, "
                    "sync_status = 'pending', revision = revision + 1, updated_at = ? WHERE id = ?"_s,
                    {path, isoOffsetText(now), id}, {kArticles});
    return {.path = path, .keptAs = keptAs, .mineKept = true};
}

// The articles a condition of our own picks (never outside text), as the file sync reads them.
QCoro::Task<std::vector<ContentFileRow>> selectRows(AppDatabase& database, QString condition)
{
    // The condition is moved into the job, which may run after this call has returned. It is
    // pasted into the SQL as it stands, so it must stay a fixed text.
    return database.run([condition = std::move(condition)](DbSession& session) {
        return contentFileRowsOf(
            session.query(u"SELECT id, content_version, local_content_version, content_hash, "
                          "image_hashes, content_synced FROM articles WHERE "_s +
                          condition));
    });
}

} // namespace

namespace ContentFileRows {

QCoro::Task<std::vector<ContentFileRow>> selectToPush(AppDatabase& database)
{
    // Equal versions are the guard: an article at content 5 and local 3 stays out even when
    // unsent, since its file here is older than the one the record names.
    return selectRows(database, u"content_path IS NOT NULL AND content_synced = 0 AND is_removed = 0 AND "
                                "local_content_version = content_version"_s);
}

QCoro::Task<std::vector<ContentFileRow>> selectToPull(AppDatabase& database)
{
    return selectRows(
        database,
        u"is_removed = 0 AND "
        "((content_synced = 1 AND (content_path IS NULL OR local_content_version < content_version)) OR "
        "(content_synced = 0 AND local_content_version < content_version AND content_hash != ''))"_s);
}

QCoro::Task<std::vector<ContentFileRow>> selectHeldStored(AppDatabase& database)
{
    // The same condition as selectToPush except for content_synced, so markPushed moves a row from
    // that set into this one.
    return selectRows(database, u"content_path IS NOT NULL AND content_synced = 1 AND is_removed = 0 AND "
                                "local_content_version = content_version"_s);
}

QCoro::Task<std::vector<PurgedFiles>> selectPurgedWithFiles(AppDatabase& database)
{
    return database.run([](DbSession& session) {
        std::vector<PurgedFiles> purged;
        // A purged row has is_removed = 1 and a negative status. With content_synced = 0 and local
        // version 0 nothing counts as stored; with content_synced = 1 the same version does. Once
        // the local version is kPurgedFilesGone, `stored` stays false whatever the other columns
        // say.
        for (const SqlRow& row : session.query(
                 u"SELECT id, local_folder, stored FROM (SELECT id, content_path IS NOT NULL AS "
                 u"local_folder, "
                 "local_content_version != ? AND (content_synced = 1 OR local_content_version > 0) AS stored "
                 "FROM articles WHERE is_removed = 1 AND status < 0) WHERE local_folder OR stored"_s,
                 {kPurgedFilesGone}))
            purged.push_back({.id = row.text(u"id"),
                              .localFolder = row.integer(u"local_folder") != 0,
                              .stored = row.integer(u"stored") != 0});
        return purged;
    });
}

QCoro::Task<> markPurgedFilesGone(AppDatabase& database, PurgedFiles gone)
{
    return database.run([gone = std::move(gone)](DbSession& session) {
        // Each update repeats the purge condition, so a row that is no longer a purged one by now
        // keeps its columns. The two flags are handled apart: a folder can be noted as gone while
        // the storage files are still to be removed, and the next selection returns only what is
        // left.
        if (gone.localFolder)
            session.execute(u"UPDATE articles SET content_path = NULL WHERE id = ? AND is_removed = 1 AND "
                            "status < 0"_s,
                            {gone.id}, {kArticles});
        if (gone.stored)
            session.execute(
                u"UPDATE articles SET local_content_version = ? WHERE id = ? AND is_removed = 1 AND "
                "status < 0"_s,
                {kPurgedFilesGone, gone.id}, {kArticles});
    });
}

QCoro::Task<bool> markPushed(AppDatabase& database, ContentFileRow row, QString hash,
                             ContentPictureCheck::PictureHashes images)
{
    return database.run([row = std::move(row), hash = std::move(hash),
                         images = ContentPictureCheck::encodeHashes(images)](DbSession& session) {
        // Check and change are one statement: the WHERE clause holds the values seen at selection,
        // and a count other than 1 means the row has moved on. An edit made during the upload thus
        // keeps content_synced = 0 and is sent later.
        return session.execute(
                   u"UPDATE articles SET sync_status = 'pending', revision = revision + 1, "
                   "content_synced = 1, local_content_version = content_version, content_hash = ?, "
                   "image_hashes = ? WHERE id = ? AND content_synced = 0 AND content_version = ? AND "
                   "local_content_version = ? AND content_hash IS ?"_s,
                   {hash, images, row.id, row.contentVersion, row.localContentVersion,
                    toSqlValue(row.contentHash)},
                   {kArticles}) == 1;
    });
}

QCoro::Task<bool> markHeld(AppDatabase& database, ContentFileRow row)
{
    return database.transaction([row = std::move(row)](DbSession& session) {
        if (!rowUnchanged(session, row))
            return false;
        // Only the local column changes, so the record does not go up because of this. A refused
        // row keeps content_synced = 0 but now has equal versions: it leaves selectToPull and,
        // having a content path, enters selectToPush.
        session.execute(u"UPDATE articles SET local_content_version = content_version WHERE id = ?"_s,
                        {row.id}, {kArticles});
        return true;
    });
}

// The local version is left alone, so a row that is behind and names a text stays in
// selectToPull's second branch and is fetched again. True also comes back when the row already
// said so and nothing was written.
QCoro::Task<bool> markStoredTextWrong(AppDatabase& database, ContentFileRow row)
{
    return database.transaction([row = std::move(row)](DbSession& session) {
        if (!rowUnchanged(session, row))
            return false;
        // Said once: the record keeps saying so until the named text arrives.
        if (!row.refused)
            session.execute(u"UPDATE articles SET content_synced = 0, sync_status = 'pending', "
                            "revision = revision + 1 WHERE id = ?"_s,
                            {row.id}, {kArticles});
        return true;
    });
}

// Writes nothing and promises nothing for later: the article may change right after it, which is
// why commitPulled makes both tests again.
QCoro::Task<bool> isUnchanged(AppDatabase& database, ContentFileRow row, ArticleFolder folder,
                              ContentFileDisk::ContentStamp stamp)
{
    return database.run([row = std::move(row), folder = std::move(folder), stamp](DbSession& session) {
        return rowUnchanged(session, row) && ContentFileDisk::stampOf(folder) == stamp;
    });
}

QCoro::Task<std::optional<PulledText>> commitPulled(AppDatabase& database, ContentFileRow row,
                                                    ArticleFolder folder, ContentFileDisk::ContentStamp stamp,
                                                    QByteArray content, QDateTime now)
{
    // On the database's worker, so no row change lands between the check and the update; the
    // stamp catches an edit whose file is written before its row.
    return database.transaction([row = std::move(row), folder = std::move(folder), stamp,
                                 content = std::move(content),
                                 now = std::move(now)](DbSession& session) -> std::optional<PulledText> {
        // Has to come before textConflictOf, which may delete the copy set aside; a download that
        // is out of date must leave the folder as it was.
        if (!rowUnchanged(session, row) || ContentFileDisk::stampOf(folder) != stamp)
            return std::nullopt;
        const ContentFileDisk::TextConflict conflict = ContentFileDisk::textConflictOf(folder);
        // Returns before the row update and the index write below: "content.md" holds this
        // device's text here, not `content`, and settleMine has already given the row its new
        // version.
        if (conflict == ContentFileDisk::TextConflict::MineNewer)
            return settleMine(session, row.id, folder, content, now);
        std::optional<QString> keptAs;
        if (conflict == ContentFileDisk::TextConflict::MineOlder)
            keptAs = ContentFileDisk::settleTextConflict(folder, conflict, content, conflictStamp(now));
        else
            ContentFileDisk::writeContent(folder, content);
        const QString path = folder.contentFilePath();
        // rowUnchanged has just confirmed that row.contentVersion is still the current one, so
        // this makes the two versions equal. The file is written first: a failed write throws
        // before the row points at it.
        session.execute(u"UPDATE articles SET content_path = ?, local_content_version = ? WHERE id = ?"_s,
                        {path, row.contentVersion, row.id}, {kArticles});
        // An ordinary download changes local columns only. After a refusal the record had said the
        // text was not stored, so taking that back needs a raised revision.
        if (row.refused)
            session.execute(u"UPDATE articles SET content_synced = 1, sync_status = 'pending', "
                            "revision = revision + 1 WHERE id = ?"_s,
                            {row.id}, {kArticles});
        // Indexes the downloaded bytes, which are what "content.md" holds on both paths that reach
        // this line.
        ArticleSearchIndex::writeStored(session, row.id, content);
        return PulledText{.path = path, .keptAs = keptAs};
    });
}

} // namespace ContentFileRows
