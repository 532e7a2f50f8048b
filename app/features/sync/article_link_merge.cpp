/*
 * Finds live articles whose normalised URLs are equal and folds the later ones into the earliest.
 * One entry point groups the whole articles table in a transaction of its own, the other checks
 * two given ids in the caller's; both end in fold(). That copies annotation rows through
 * copyRows(), marks the originals removed, moves the collection memberships and then marks the
 * article itself removed. Some steps read rows that later ones change, so their order matters.
 */
#include "app/features/sync/article_link_merge.h"

#include "account/src/utils/clock.h"
#include "app/core/database/annotation_sync_marker.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/parse_service.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct LiveArticle {
    QString id;
    qint64 savedAt = 0;

    // A strict order for differing ids, so the choice does not depend on which article is asked
    // first. Saved at 500 and 700, the first is kept; both at 500, id "a1" goes before "b2".
    bool savedBefore(const LiveArticle& other) const
    {
        return savedAt != other.savedAt ? savedAt < other.savedAt : id < other.id;
    }
};

// Read from the live schema, so a column added to a table later is copied without a change here.
QStringList columnsOf(DbSession& session, const QString& table)
{
    QStringList columns;
    for (const SqlRow& row : session.query(u"PRAGMA table_info(\"%1\")"_s.arg(table)))
        columns.append(row.text(u"name"));
    return columns;
}

// Copies the rows of `table` that `where` picks (its one "?" bound to `whereValue`): the id gets
// `suffix`, the column `parent` the value `parentValue` (or, when `parentSuffixed`, its own value
// with `suffix`); every other column as it is. A copy made before is left as it is.
void copyRows(DbSession& session, const QString& table, const QString& parent, const QString& parentValue,
              bool parentSuffixed, const QString& suffix, const QString& where, const QString& whereValue)
{
    const QStringList columns = columnsOf(session, table);
    QStringList picked;
    // Must follow the order of the "?" marks: first those of the select list, then the one in
    // `where`. Columns id, article_id, text give `"id" || ?, ?, "text"` and the arguments suffix,
    // parentValue, whereValue.
    std::vector<SqlValue> arguments;
    for (const QString& column : columns) {
        if (column == u"id"_s || (column == parent && parentSuffixed)) {
            picked.append(u"\"%1\" || ?"_s.arg(column));
            arguments.emplace_back(suffix);
        } else if (column == parent) {
            picked.append(u"?"_s);
            arguments.emplace_back(parentValue);
        } else {
            picked.append(u"\"%1\""_s.arg(column));
        }
    }
    arguments.emplace_back(whereValue);
    const QString names = u"\""_s + columns.join(u"\", \""_s) + u'"';
    session.execute(u"INSERT OR IGNORE INTO \"%1\" (%2) SELECT %3 FROM \"%1\" WHERE %4"_s.arg(
                        table, names, picked.join(u", "_s), where),
                    arguments, {table});
}

// Folds `merged` into `kept`; `nowMs` and `nowText` stamp the removals and the changed records.
void fold(DbSession& session, const QString& merged, const QString& kept, qint64 nowMs,
          const QString& nowText)
{
    // Highlight "h1" folded into article "A" becomes "h1~A", and its notes' highlight_id gets the
    // same suffix, so they point at the copy.
    const QString suffix = u"~"_s + kept;
    const QString highlightsOfMerged =
        u"\"highlight_id\" IN (SELECT \"id\" FROM \"highlights\" WHERE \"article_id\" = ?)"_s;
    // Rows already marked removed count too, and are copied as removed. Notes and threads need no
    // count, as they are reached through a highlight.
    const int annotations =
        int(session
                .query(u"SELECT (SELECT COUNT(*) FROM highlights WHERE article_id = ?) + "
                       u"(SELECT COUNT(*) FROM article_notes WHERE article_id = ?) AS n"_s,
                       {merged, merged})
                .front()
                .integer(u"n"));
    if (annotations > 0) {
        // The copies come before the removal marks below; the other way round they would be copied
        // as removed.
        copyRows(session, u"highlights"_s, u"article_id"_s, kept, false, suffix, u"\"article_id\" = ?"_s,
                 merged);
        copyRows(session, u"article_notes"_s, u"article_id"_s, kept, false, suffix, u"\"article_id\" = ?"_s,
                 merged);
        copyRows(session, u"highlight_notes"_s, u"highlight_id"_s, {}, true, suffix, highlightsOfMerged,
                 merged);
        copyRows(session, u"highlight_ai_threads"_s, u"highlight_id"_s, {}, true, suffix, highlightsOfMerged,
                 merged);
        // The subquery goes by article_id, which the copied highlights have as `kept`, so the
        // copies' children stay live. Rows removed earlier keep their time.
        for (const QString& children : {u"highlight_notes"_s, u"highlight_ai_threads"_s})
            session.execute(
                u"UPDATE \"%1\" SET is_removed = 1, updated_at = ? WHERE is_removed = 0 AND %2"_s.arg(
                    children, highlightsOfMerged),
                {nowMs, merged}, {children});
        for (const QString& records : {u"highlights"_s, u"article_notes"_s})
            session.execute(
                u"UPDATE \"%1\" SET is_removed = 1, updated_at = ? WHERE is_removed = 0 AND article_id = ?"_s
                    .arg(records),
                {nowMs, merged}, {records});
        const QString nowUtc = isoUtcText(MicrosecondTime(std::chrono::milliseconds(nowMs)));
        // Both bundles changed: the kept article gained copies, the merged one removals.
        markArticleAnnotationsDirty(session, kept, nowUtc);
        markArticleAnnotationsDirty(session, merged, nowUtc);
    }

    const QString collectionsOfMerged =
        u"SELECT collection_id FROM article_collections WHERE article_id = ?"_s;
    // Runs before the memberships move, because the subquery finds the collections through the
    // rows deleted below.
    session.execute(
        u"UPDATE collections SET updated_at = ?, revision = revision + 1, sync_status = 'pending' "
        u"WHERE id IN (%1)"_s.arg(collectionsOfMerged),
        {nowMs, merged}, {u"collections"_s});
    session.execute(u"INSERT OR IGNORE INTO article_collections (article_id, collection_id, added_at) "
                    u"SELECT ?, collection_id, added_at FROM article_collections WHERE article_id = ?"_s,
                    {kept, merged}, {u"article_collections"_s});
    session.execute(u"DELETE FROM article_collections WHERE article_id = ?"_s, {merged},
                    {u"article_collections"_s});

    // `status` stays as it is: a removed row with a negative status would be taken for a purge by
    // the record sync. This table takes the time as text, the others above as milliseconds.
    session.execute(u"UPDATE articles SET is_removed = 1, sync_status = 'pending', revision = revision + 1, "
                    u"updated_at = ? WHERE id = ?"_s,
                    {nowText, merged}, {u"articles"_s});
}

} // namespace

std::optional<ArticleLinkMerge> mergeArticlePairOfOneLink(DbSession& session, const QString& firstId,
                                                          const QString& secondId, qint64 nowMs,
                                                          const QString& nowText)
{
    if (firstId == secondId)
        return std::nullopt;
    const std::vector<SqlRow> rows =
        session.query(u"SELECT id, url, saved_at FROM articles WHERE is_removed = 0 AND id IN (?, ?)"_s,
                      {firstId, secondId});
    // Fewer than two rows means that an article is missing or already removed.
    if (rows.size() != 2)
        return std::nullopt;
    const QString link = ParseService::normalizeUrl(rows[0].text(u"url"));
    // Without the empty check, two articles with no usable link would count as equal.
    if (link.isEmpty() || link != ParseService::normalizeUrl(rows[1].text(u"url")))
        return std::nullopt;
    const LiveArticle a{rows[0].text(u"id"), rows[0].integer(u"saved_at")};
    const LiveArticle b{rows[1].text(u"id"), rows[1].integer(u"saved_at")};
    const LiveArticle& kept = a.savedBefore(b) ? a : b;
    const LiveArticle& merged = a.savedBefore(b) ? b : a;
    fold(session, merged.id, kept.id, nowMs, nowText);
    return ArticleLinkMerge{merged.id, kept.id};
}

// Not a coroutine: it returns the transaction's task, so the lambda holds both times by value
// rather than refer to locals that are gone once this returns. One reading of each stamps all
// folds of the run.
QCoro::Task<QList<ArticleLinkMerge>> mergeArticlesOfOneLink(AppDatabase& database, const Clock& clock)
{
    const qint64 nowMs = clock.nowMs();
    const QString nowText = isoOffsetText(clock.now());
    return database.transaction([nowMs, nowText](DbSession& session) {
        QHash<QString, QList<LiveArticle>> byLink;
        for (const SqlRow& row :
             session.query(u"SELECT id, url, saved_at FROM articles WHERE is_removed = 0 AND url <> ''"_s)) {
            const QString link = ParseService::normalizeUrl(row.text(u"url"));
            if (!link.isEmpty())
                byLink[link].append({row.text(u"id"), row.integer(u"saved_at")});
        }
        QList<ArticleLinkMerge> merges;
        for (QList<LiveArticle>& articles : byLink) {
            if (articles.size() < 2)
                continue;
            std::sort(articles.begin(), articles.end(),
                      [](const LiveArticle& a, const LiveArticle& b) { return a.savedBefore(b); });
            // Each later article folds straight into the first, not into its neighbour: of A, B
            // and C, a highlight "h" of C becomes "h~A", never "h~B~A".
            for (qsizetype i = 1; i < articles.size(); ++i) {
                fold(session, articles[i].id, articles.front().id, nowMs, nowText);
                merges.append({articles[i].id, articles.front().id});
            }
        }
        // QHash has no fixed order, so the folds are sorted for a repeatable answer. No two share
        // a mergedId, since an article is in one group and folded once.
        std::sort(merges.begin(), merges.end(), [](const ArticleLinkMerge& a, const ArticleLinkMerge& b) {
            return a.mergedId < b.mergedId;
        });
        return merges;
    });
}
