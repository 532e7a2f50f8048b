/*
 * Moves one article's annotations between database rows and an in-memory bundle, and keeps the
 * state row that says which revision and remote ETag were last synced. A run starts with
 * statesWithAnnotatedArticles, loads a bundle, and hands its outcome back through persistBundle or
 * markSynced together with the revision it had read. Both compare that revision inside their own
 * transaction and answer false when it has moved, so a change made during a network wait is not
 * marked as synced or overwritten. The free functions work in a session the caller has opened.
 */
#include "app/features/sync/annotation_bundle_store.h"

#include "app/core/database/annotation_sync_marker.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const QString kArticleIdColumn = u"article_id"_s;

// Whether the article's state row still has the revision the run read (or is still missing).
bool annotationsUnchangedSince(DbSession& session, const QString& articleId,
                               const AnnotationBundleStore::SeenRevision& seen)
{
    // Has to run in the same transaction as the write it guards, or the revision could move
    // between the check and the write.
    const std::optional<AnnotationSyncStateRow> row = session.selectFirst(
        articleAnnotationSyncStatesTable(), {.where = Where::eq(kArticleIdColumn, articleId)});
    // The run found no state row, so a row that exists now came from a change made since.
    if (!seen)
        return !row;
    // With 4 seen, a row at 5 gives false, and so does a row that has disappeared.
    return row && row->revision == *seen;
}

// Ends inside its WHERE clause so that isPurgedArticle can append a condition. Both tests are
// needed: a removed article whose status is 0 or above is not purged. purgedArticles spells out
// the same condition and has to stay in step.
const QString kPurgedArticles = u"SELECT id FROM articles WHERE is_removed = 1 AND status < 0"_s;

// Also false for an id with no row in articles, so persistBundle does not refuse such a bundle on
// this ground.
bool isPurgedArticle(DbSession& session, const QString& articleId)
{
    return !session.query(kPurgedArticles + u" AND id = ?"_s, {articleId}).empty();
}

} // namespace

ArticleAnnotationsBundle annotationRecordsOf(DbSession& s, const QString& articleId)
{
    // Notes and threads are appended in query order, so each highlight's own lists come out sorted
    // by id too.
    const auto byId = std::vector<OrderTerm>{OrderTerm::asc(u"id"_s)};
    const std::vector<HighlightRow> highlightRows =
        s.select(highlightsTable(), {.where = Where::eq(kArticleIdColumn, articleId), .orderBy = byId});
    QHash<QString, QList<HighlightNoteWire>> notes;
    QHash<QString, QList<AiThreadWire>> threads;
    // Notes and threads are found through their highlight, so without highlights there is nothing
    // to look up and no empty id list is built.
    if (!highlightRows.empty()) {
        std::vector<SqlValue> ids;
        for (const HighlightRow& highlight : highlightRows)
            ids.emplace_back(highlight.id);
        // One query per child table covers all the highlights: 200 of them cost two queries here,
        // not 400. The hashes then deal the rows out by highlight id.
        const Where underThem = Where::in(u"highlight_id"_s, ids);
        for (const HighlightNoteRow& note :
             s.select(highlightNotesTable(), {.where = underThem, .orderBy = byId}))
            notes[note.highlightId].append(highlightNoteWireOf(note));
        for (const HighlightAiThreadRow& thread :
             s.select(highlightAiThreadsTable(), {.where = underThem, .orderBy = byId}))
            threads[thread.highlightId].append(aiThreadWireOf(thread));
    }
    ArticleAnnotationsBundle bundle{.articleId = articleId};
    // A highlight without notes or threads gets empty lists from value().
    for (const HighlightRow& highlight : highlightRows)
        bundle.highlights.append(
            highlightWireOf(highlight, notes.value(highlight.id), threads.value(highlight.id)));
    for (const ArticleNoteRow& note :
         s.select(articleNotesTable(), {.where = Where::eq(kArticleIdColumn, articleId), .orderBy = byId}))
        bundle.articleNotes.append(articleNoteWireOf(note));
    return bundle;
}

void writeAnnotationRecords(DbSession& s, const ArticleAnnotationsBundle& bundle)
{
    // Nothing is deleted here: a row the bundle lacks stays as it is, and a removal arrives as a
    // record with isRemoved set. The parent highlight is written before the rows that refer to it.
    for (const HighlightWire& highlight : bundle.highlights) {
        s.insertOrUpdate(highlightsTable(), highlightColumnsOf(highlight, bundle.articleId));
        for (const HighlightNoteWire& note : highlight.notes)
            s.insertOrUpdate(highlightNotesTable(), highlightNoteColumnsOf(note, highlight.id));
        for (const AiThreadWire& thread : highlight.aiThreads)
            s.insertOrUpdate(highlightAiThreadsTable(), aiThreadColumnsOf(thread, highlight.id));
    }
    for (const ArticleNoteWire& note : bundle.articleNotes)
        s.insertOrUpdate(articleNotesTable(), articleNoteColumnsOf(note, bundle.articleId));
}

AnnotationBundleStore::AnnotationBundleStore(AppDatabase& database)
    : database_(database)
{}

QCoro::Task<std::vector<AnnotationSyncStateRow>> AnnotationBundleStore::statesWithAnnotatedArticles()
{
    const QString now = isoUtcText(database_.clock().now());
    QCoro::Task<std::vector<AnnotationSyncStateRow>> reading = database_.transaction([now](DbSession& s) {
        // The set operators apply from left to right: with highlights for a and b, notes for b and
        // c, and a state row for b, the result is a and c. UNION also folds an article found in
        // both tables into one row.
        const std::vector<SqlRow> unmarked =
            s.query(u"SELECT article_id FROM highlights UNION SELECT article_id FROM article_notes "
                    "EXCEPT SELECT article_id FROM article_annotation_sync_states"_s);
        // Marked in the same transaction as the select below, which therefore returns the new rows
        // as well.
        for (const SqlRow& row : unmarked)
            markArticleAnnotationsDirty(s, row.text(kArticleIdColumn), now);
        return s.select(articleAnnotationSyncStatesTable(), {.orderBy = {OrderTerm::asc(kArticleIdColumn)}});
    });
    co_return co_await std::move(reading);
}

QCoro::Task<AnnotationBundleStore::PurgedArticles> AnnotationBundleStore::purgedArticles()
{
    return database_.run([](DbSession& s) {
        PurgedArticles purged;
        for (const SqlRow& row : s.query(u"SELECT id, sync_status = 'synced' AS announced FROM articles "
                                         "WHERE is_removed = 1 AND status < 0"_s)) {
            // Every purged id goes into ids, and the comparison column (1 or 0) decides about
            // announced, which is thus a subset of it.
            purged.ids.insert(row.text(u"id"));
            if (row.integer(u"announced") != 0)
                purged.announced.insert(row.text(u"id"));
        }
        return purged;
    });
}

QCoro::Task<> AnnotationBundleStore::forgetPurged(QString articleId)
{
    // The purge is tested again at the moment of the delete, so an article that is no longer
    // purged by then keeps its state row.
    return database_.run([articleId = std::move(articleId)](DbSession& s) {
        if (isPurgedArticle(s, articleId))
            s.remove(articleAnnotationSyncStatesTable(), Where::eq(kArticleIdColumn, articleId));
    });
}

QCoro::Task<ArticleAnnotationsBundle> AnnotationBundleStore::loadBundle(QString articleId,
                                                                        AnnotationSyncStateRow row)
{
    const QString now = isoUtcText(database_.clock().now());
    // The revision comes from the row the run read earlier, not from a fresh read. If the records
    // changed in between, the later check against that older revision fails and the change is kept
    // for another run.
    QCoro::Task<ArticleAnnotationsBundle> reading = database_.run([articleId, row, now](DbSession& s) {
        ArticleAnnotationsBundle bundle = annotationRecordsOf(s, articleId);
        bundle.revision = row.revision;
        bundle.updatedAt = row.updatedAt.isEmpty() ? now : row.updatedAt;
        return bundle;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<bool> AnnotationBundleStore::persistBundle(ArticleAnnotationsBundle bundle, Written written,
                                                       SeenRevision seen)
{
    QCoro::Task<bool> writing =
        database_.transaction([bundle = std::move(bundle), written, seen](DbSession& s) {
            // Purged while the run held the bundle: its annotations went with it for good.
            if (!annotationsUnchangedSince(s, bundle.articleId, seen) || isPurgedArticle(s, bundle.articleId))
                return false;
            writeAnnotationRecords(s, bundle);
            // Records and state row commit together. The row now holds the bundle's revision,
            // which after a merge can differ from `seen`, so a following markSynced has to expect
            // the new one.
            s.insertOrUpdate(articleAnnotationSyncStatesTable(),
                             ArticleAnnotationSyncStatesCompanion::insert(bundle.articleId,
                                                                          {.syncStatus = written.syncStatus,
                                                                           .remoteEtag = written.etag,
                                                                           .remoteMtime = written.mtime,
                                                                           .revision = bundle.revision,
                                                                           .updatedAt = bundle.updatedAt}));
            return true;
        });
    co_return co_await std::move(writing);
}

QCoro::Task<bool> AnnotationBundleStore::markSynced(QString articleId, qint64 revision, QString updatedAt,
                                                    std::optional<QString> etag, SeenRevision seen)
{
    const QString now = isoUtcText(database_.clock().now());
    QCoro::Task<bool> writing = database_.transaction([=](DbSession& s) {
        if (!annotationsUnchangedSince(s, articleId, seen))
            return false;
        // No modification time is passed in, so this device's time is stored. A missing ETag is
        // stored as missing, and the next run then cannot skip the article by comparing ETags.
        s.insertOrUpdate(articleAnnotationSyncStatesTable(),
                         ArticleAnnotationSyncStatesCompanion::insert(articleId, {.syncStatus = u"synced"_s,
                                                                                  .remoteEtag = etag,
                                                                                  .remoteMtime = now,
                                                                                  .revision = revision,
                                                                                  .updatedAt = updatedAt}));
        return true;
    });
    co_return co_await std::move(writing);
}

QCoro::Task<> AnnotationBundleStore::forgetRemoteState()
{
    QCoro::Task<> writing = database_.run([](DbSession& s) {
        // Without an ETag the article no longer counts for the engine's empty-folder guard. Its
        // records are then pushed if the storage has no file for it, or merged with the file if
        // there is one.
        s.update(articleAnnotationSyncStatesTable(),
                 {.syncStatus = u"pending"_s, .remoteEtag = std::nullopt, .remoteMtime = std::nullopt},
                 Where::all());
    });
    co_await std::move(writing);
}
