/*
 * Plans how each article of a backup meets the library, then writes articles, annotations,
 * collections and reading sessions into it. Planning only reads; restoreArticle looks the local
 * row up again and follows the payload's writesBackupRow, so the plan's flag has to be in the
 * payload by then. An article's row and its annotations are settled separately: one row wins
 * whole, while highlights and notes are merged record by record, even under a local row that
 * stays. Rows that win over local ones get a higher revision and wait as pending for the next
 * sync. All state lives in the session passed in.
 */
#include "app/features/export/backup_restore/import_rows.h"

#include "account/src/cloud/engine/sync_rules.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/database/annotation_sync_marker.h"
#include "app/core/database/db_session.h"
#include "app/core/database/tables/collections_tables.h"
#include "app/features/library/article_purge_rows.h"
#include "app/features/library/parse_service.h"
#include "app/features/sync/annotation_bundle_store.h"
#include "app/features/sync/annotation_merge.h"
#include "app/features/sync/article_sync_record.h"

#include <QTimeZone>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace import_rows {

namespace {

// Each value takes one bound parameter and SQLite limits those per statement, so long lists are
// split: 1200 ids run as 500, 500 and 200.
constexpr qsizetype kIdsPerStatement = 500;

// Runs `sql` (its "%1" the marks) over `values` a chunk at a time, handing each row to `take`.
template <typename Take>
void queryInChunks(DbSession& session, const QString& sql, const QStringList& values, Take take)
{
    // An empty list runs no statement at all. ORDER BY and LIMIT in the caller's SQL hold within
    // one chunk, not over the whole list.
    for (qsizetype start = 0; start < values.size(); start += kIdsPerStatement) {
        const QStringList chunk = values.mid(start, kIdsPerStatement);
        const std::vector<SqlValue> arguments(chunk.begin(), chunk.end());
        for (const SqlRow& row :
             session.query(sql.arg(QStringList(chunk.size(), u"?"_s).join(u',')), arguments))
            take(row);
    }
}

// The merge keeps records by their own times; the bundle's own time, which it stamps, is not used.
class UnusedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()); }
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds, std::function<void()>) override
    {
        return nullptr;
    }
};

// Computes the merge without storing it. planArticles needs only its localChanged; restoreArticle
// merges again from the records as they stand when it writes.
AnnotationMergeResult mergedWithLocal(DbSession& session, const ArticleImportPayload& payload)
{
    static const UnusedClock clock;
    return mergeAnnotationBundles(annotationRecordsOf(session, payload.row.id), annotationsOf(payload),
                                  clock);
}

// Highlight notes and AI threads are not asked about: annotationsOf hangs them under their
// highlight, so without highlights they would add nothing to the bundle.
bool hasAnnotations(const ArticleImportPayload& payload)
{
    return !payload.highlights.isEmpty() || !payload.articleNotes.isEmpty();
}

// Refuses a backup record whose id the library holds for another article's record: writing it
// would move that record over.
void refuseForeignIds(DbSession& session, const ArticleAnnotationsBundle& local,
                      const ArticleAnnotationsBundle& backup)
{
    // One set serves all four kinds of record, filled from what this article already holds. Those
    // ids may come back from the backup, since the merge settles them.
    QSet<QString> known;
    for (const HighlightWire& highlight : local.highlights) {
        known.insert(highlight.id);
        for (const HighlightNoteWire& note : highlight.notes)
            known.insert(note.id);
        for (const AiThreadWire& thread : highlight.aiThreads)
            known.insert(thread.id);
    }
    for (const ArticleNoteWire& note : local.articleNotes)
        known.insert(note.id);
    QStringList highlights;
    QStringList notes;
    QStringList threads;
    QStringList articleNotes;
    // Keeps just the ids this article does not hold yet. If a table has one of them all the same,
    // the row there belongs to another article.
    const auto collect = [&known](QStringList& list, const QString& id) {
        if (!known.contains(id))
            list.append(id);
    };
    for (const HighlightWire& highlight : backup.highlights) {
        collect(highlights, highlight.id);
        for (const HighlightNoteWire& note : highlight.notes)
            collect(notes, note.id);
        for (const AiThreadWire& thread : highlight.aiThreads)
            collect(threads, thread.id);
    }
    for (const ArticleNoteWire& note : backup.articleNotes)
        collect(articleNotes, note.id);
    const std::pair<QString, const QStringList*> tables[] = {{u"highlights"_s, &highlights},
                                                             {u"highlight_notes"_s, &notes},
                                                             {u"highlight_ai_threads"_s, &threads},
                                                             {u"article_notes"_s, &articleNotes}};
    // Ids are looked up per table, so the same id in two different tables is no clash. One hit is
    // enough to refuse; which one is named in the error does not matter.
    for (const auto& [table, ids] : tables) {
        QString taken;
        queryInChunks(session, u"SELECT id FROM "_s + table + u" WHERE id IN (%1) LIMIT 1"_s, *ids,
                      [&taken](const SqlRow& row) { taken = row.text(u"id"); });
        if (!taken.isEmpty())
            throw UserFacingError(u"备份中的划线或笔记与本机另一篇文章的记录编号相同"_s,
                                  u"record id held by another article: "_s + table + u' ' + taken);
    }
}

// The backup's row over the local one: its record fields, with what only this device knows kept.
ArticleRow mergedRow(const ArticleImportPayload& payload, const ArticleRow& local,
                     const std::optional<QString>& contentPath)
{
    ArticleRow row = payload.row;
    // The result has to outrank the local row even where the backup won by time or by being live:
    // backup 3 over local 5 gives 6, equal revisions of 5 give 6, and backup 9 over local 5 stays
    // 9.
    row.revision = std::max(payload.row.revision, local.revision + 1);
    row.syncStatus = u"pending"_s;
    // The etag and time describe the remote copy as this device last saw it; values from the
    // backup could belong to another state of the remote.
    row.remoteEtag = local.remoteEtag;
    row.remoteMtime = local.remoteMtime;
    row.coverImage = payload.row.coverImage ? payload.row.coverImage : local.coverImage;
    // A purged row's path names a body that is gone.
    row.contentPath = contentPath ? contentPath : isPurgedTombstone(local) ? std::nullopt : local.contentPath;
    row.localContentVersion = local.localContentVersion;
    // With a restored body the version counts on from the local one, whatever the backup says:
    // local 4 and backup 9 give 5 in both version fields. The stored flag and the hash are reset
    // because they described the body being replaced.
    if (contentPath) {
        // The backup's body is a change of the text made here, as an edit is.
        row.contentVersion = local.contentVersion + 1;
        row.localContentVersion = row.contentVersion;
        row.contentSynced = false;
        row.contentHash = std::nullopt;
        return row;
    }
    // The text stays: its facts only grow, as when a sync takes another device's record.
    const ArticleTextFacts kept =
        mergedTextFacts(ArticleTextFacts::of(local), ArticleTextFacts::of(payload.row));
    row.contentVersion = kept.version;
    row.contentSynced = kept.stored;
    row.contentHash = kept.hash;
    return row;
}

// Which collection row wins, by the article rule.
bool backupCollectionWins(const CollectionRow& backup, const CollectionRow& local)
{
    // When one side is removed, the live one wins whatever the revisions: a local tombstone at
    // revision 8 gives way to a live backup at 2, and a removed backup does not delete a live
    // collection.
    if (local.isRemoved != backup.isRemoved)
        return local.isRemoved;
    if (local.revision != backup.revision)
        return backup.revision > local.revision;
    // A row without an update time is judged by its creation time. A tie keeps the local row, so
    // restoring the same file twice does not rewrite it.
    return backup.updatedAt.value_or(backup.createdAt) > local.updatedAt.value_or(local.createdAt);
}

} // namespace

// Ids the library does not hold are absent from the result, which planArticles reads as a new
// article. Removed articles are included, with their flag.
QHash<QString, LocalSyncMeta> localSyncMeta(DbSession& session, const QStringList& ids)
{
    QHash<QString, LocalSyncMeta> found;
    queryInChunks(session, u"SELECT id, revision, updated_at, is_removed FROM articles WHERE id IN (%1)"_s,
                  ids, [&found](const SqlRow& row) {
                      found.insert(row.text(u"id"), {row.integer(u"revision"), row.text(u"updated_at"),
                                                     row.integer(u"is_removed") != 0});
                  });
    return found;
}

// Tells which articles have a body path recorded; it does not look at the files themselves.
QSet<QString> idsWithBody(DbSession& session, const QStringList& ids)
{
    QSet<QString> found;
    queryInChunks(session, u"SELECT id FROM articles WHERE content_path IS NOT NULL AND id IN (%1)"_s, ids,
                  [&found](const SqlRow& row) { found.insert(row.text(u"id")); });
    return found;
}

// The checks run in a fixed order: presence, then removal, then revision, then time. Backup
// revision 4 against local 6 is skipped even if its time is later, and a full tie is skipped too.
// A live side beats a removed one before revisions are compared.
ImportAction decide(const ArticleRow& backup, const std::optional<LocalSyncMeta>& local)
{
    if (!local)
        return ImportAction::add;
    if (local->isRemoved != backup.isRemoved)
        return local->isRemoved ? ImportAction::replace : ImportAction::skip;
    if (local->revision != backup.revision)
        return local->revision < backup.revision ? ImportAction::replace : ImportAction::skip;
    return compareUpdateTimes(backup.updatedAt, local->updatedAt) > 0 ? ImportAction::replace
                                                                      : ImportAction::skip;
}

QList<ArticlePlan> planArticles(DbSession& session, const QList<ArticleImportPayload>& payloads)
{
    QStringList ids;
    QStringList links;
    ids.reserve(payloads.size());
    for (const ArticleImportPayload& payload : payloads) {
        ids.append(payload.row.id);
        if (!payload.row.url.trimmed().isEmpty())
            links.append(ParseService::normalizeUrl(payload.row.url));
    }
    const QHash<QString, LocalSyncMeta> byId = localSyncMeta(session, ids);
    // Normalised link to the live local articles that hold it.
    QHash<QString, QStringList> liveByLink;
    // The url column is compared as stored, so a row matches when it holds the normalised form.
    // Ordering by id makes the choice among several matches repeatable; a link repeated in the
    // backup may list an article twice, which does no harm to picking the first.
    queryInChunks(session, u"SELECT id, url FROM articles WHERE is_removed = 0 AND url IN (%1) ORDER BY id"_s,
                  links,
                  [&liveByLink](const SqlRow& row) { liveByLink[row.text(u"url")].append(row.text(u"id")); });
    const QSet<QString> backupIds(ids.cbegin(), ids.cend());

    QList<ArticlePlan> plans;
    plans.reserve(payloads.size());
    for (const ArticleImportPayload& payload : payloads) {
        const auto local = byId.constFind(payload.row.id);
        const std::optional<LocalSyncMeta> meta =
            local == byId.cend() ? std::nullopt : std::optional(local.value());
        ArticlePlan plan{.action = decide(payload.row, meta), .writesBackupRow = true, .sameLinkAs = {}};
        if (plan.action == ImportAction::skip) {
            plan.writesBackupRow = false;
            // The local row stays but the backup brings annotations it lacks: the action turns to
            // replace while writesBackupRow remains false, so restoreArticle writes annotations
            // alone.
            if (hasAnnotations(payload) && mergedWithLocal(session, payload).localChanged)
                plan.action = ImportAction::replace;
        }
        // The backup's copy becomes live here beside a live one of the same page: they are folded
        // as a sync folds one link saved on two devices. A local article the backup holds itself
        // is that article's own.
        const bool becomesLive = !payload.row.isRemoved && (!meta || meta->isRemoved);
        if (becomesLive && !payload.row.url.trimmed().isEmpty()) {
            for (const QString& other : liveByLink.value(ParseService::normalizeUrl(payload.row.url))) {
                if (other != payload.row.id && !backupIds.contains(other)) {
                    plan.sameLinkAs = other;
                    break;
                }
            }
        }
        // One plan per payload in the same order, so callers can match them by index.
        plans.append(plan);
    }
    return plans;
}

// Children are grouped by highlight id first, then attached as each highlight is converted. A note
// or thread whose highlight is not in the payload is dropped.
ArticleAnnotationsBundle annotationsOf(const ArticleImportPayload& payload)
{
    QHash<QString, QList<HighlightNoteWire>> notes;
    QHash<QString, QList<AiThreadWire>> threads;
    for (const HighlightNoteRow& note : payload.highlightNotes)
        notes[note.highlightId].append(highlightNoteWireOf(note));
    for (const HighlightAiThreadRow& thread : payload.aiThreads)
        threads[thread.highlightId].append(aiThreadWireOf(thread));
    ArticleAnnotationsBundle bundle{.articleId = payload.row.id};
    for (const HighlightRow& highlight : payload.highlights)
        bundle.highlights.append(
            highlightWireOf(highlight, notes.value(highlight.id), threads.value(highlight.id)));
    for (const ArticleNoteRow& note : payload.articleNotes)
        bundle.articleNotes.append(articleNoteWireOf(note));
    return bundle;
}

// Returns whether the article was already here, not whether anything changed. Needs a surrounding
// transaction: refuseForeignIds can throw after the article row has been written.
bool restoreArticle(DbSession& session, const ArticleImportPayload& payload,
                    const std::optional<QString>& contentPath, const QString& nowUtc)
{
    const QString& id = payload.row.id;
    const std::optional<ArticleRow> local =
        session.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)});
    if (!local) {
        ArticleRow row = payload.row;
        row.contentPath = contentPath;
        session.insert(articlesTable(), articlesTable().toCompanion(row));
    } else if (payload.writesBackupRow) {
        ArticlesCompanion values = mergedRow(payload, *local, contentPath).toCompanion();
        // The id is taken out of the values to set; it serves only to find the row.
        values.id = {};
        session.update(articlesTable(), values, Where::eq(u"id"_s, id));
    }
    if (!hasAnnotations(payload))
        return local.has_value();
    const ArticleAnnotationsBundle here = annotationRecordsOf(session, id);
    const ArticleAnnotationsBundle backup = annotationsOf(payload);
    refuseForeignIds(session, here, backup);
    static const UnusedClock clock;
    const AnnotationMergeResult merged = mergeAnnotationBundles(here, backup, clock);
    // An unchanged merge writes nothing and leaves the article unmarked, so restoring the same
    // annotations again queues no upload.
    if (merged.localChanged) {
        writeAnnotationRecords(session, merged.merged);
        markArticleAnnotationsDirty(session, id, nowUtc);
    }
    return local.has_value();
}

// Returns whether the backup's row was written. Members are a union in either case: those in the
// library stay even if the backup does not list them.
bool restoreCollection(DbSession& session, const CollectionSyncRecord& record, qint64 nowMs)
{
    const QString& id = record.row.id;
    const std::optional<CollectionRow> local =
        session.selectFirst(collectionsTable(), {.where = Where::eq(u"id"_s, id)});
    const bool backupWins = !local || backupCollectionWins(record.row, *local);
    if (backupWins) {
        CollectionRow row = record.row;
        row.syncStatus = u"pending"_s;
        row.remoteEtag = local ? local->remoteEtag : std::nullopt;
        row.remoteMtime = local ? local->remoteMtime : std::nullopt;
        // Above the local row's revision, or the next sync would undo it.
        if (local)
            row.revision = std::max(row.revision, local->revision + 1);
        session.insertOrUpdate(collectionsTable(), collectionsTable().toCompanion(row));
    }
    // Looks at the row that survived. Without a local row backupWins is true, so local is not
    // dereferenced here. A removed collection gets no members.
    const bool removed = backupWins ? record.row.isRemoved : local->isRemoved;
    if (removed)
        return backupWins;
    int added = 0;
    // A membership already present keeps its own added_at and adds 0 to the count, so only new
    // pairs make the local row pending below.
    for (const CollectionItemWire& item : record.items)
        added += session.execute(
            u"INSERT OR IGNORE INTO article_collections (article_id, collection_id, added_at) VALUES (?, ?, ?)"_s,
            {item.articleId, id, item.addedAt}, {u"article_collections"_s});
    // New members of the local row go up with the next sync.
    if (!backupWins && added > 0)
        session.execute(u"UPDATE collections SET revision = revision + 1, sync_status = 'pending', "
                        "updated_at = ? WHERE id = ?"_s,
                        {nowMs, id}, {u"collections"_s});
    return backupWins;
}

// Sessions carry no id here, so one counts as known when article, start, end and duration all
// agree. The check runs per row, which also catches repeats inside the backup; a second restore of
// the same file returns 0.
int addReadingSessions(DbSession& session, const QList<ReadingSessionRow>& sessions)
{
    int added = 0;
    for (const ReadingSessionRow& row : sessions) {
        const std::vector<SqlValue> values{SqlValue(row.articleId), SqlValue(row.startedAt),
                                           SqlValue(row.endedAt), SqlValue(row.durationMs)};
        std::vector<SqlValue> arguments = values;
        // The four values are bound twice, first for the inserted row and then for the existence
        // check, eight in the order of the marks.
        arguments.insert(arguments.end(), values.begin(), values.end());
        added += session.execute(
            u"INSERT INTO reading_sessions (article_id, started_at, ended_at, duration_ms) SELECT ?, ?, ?, ? "
            "WHERE NOT EXISTS (SELECT 1 FROM reading_sessions WHERE article_id = ? AND started_at = ? "
            "AND ended_at = ? AND duration_ms = ?)"_s,
            arguments, {u"reading_sessions"_s});
    }
    return added;
}

} // namespace import_rows
