/*
 * Brings a database file to kSchemaVersion by one of two routes: a stored version of 0 builds the
 * whole schema list, and an older version replays the steps it lacks. The upgrade tests compare
 * with the starting version, so a file at 11 runs just the last two blocks. createTable() uses a
 * table's present definition, later columns included, so column steps have to skip tables that the
 * same upgrade has just created.
 */
#include "app/core/database/schema_migration.h"

#include "account/src/utils/clock.h"
#include "app/core/database/database_error.h"
#include "app/core/database/iso_time.h"
#include "app/core/database/schema.h"

using namespace Qt::StringLiterals;

namespace {

// The UNION merges duplicates, so an article with both highlights and a note gets one row, at
// revision 1. The placeholders are the sync status, then the update time.
const QString kAnnotationStateBackfill =
    u"INSERT OR IGNORE INTO article_annotation_sync_states (article_id, sync_status, revision, updated_at) "
    u"SELECT DISTINCT article_id, ?, 1, ? FROM (  SELECT article_id FROM highlights   UNION   SELECT "
    u"article_id FROM article_notes)"_s;

void createTable(DbSession& session, const TableSchema& table)
{
    session.execute(table.createStatement(), {}, {table.name()});
}

void addColumns(DbSession& session, const TableSchema& table, const QStringList& columns)
{
    // SQLite's ALTER TABLE adds one column per statement and fails if the name exists, so no
    // column may be added twice.
    for (const QString& column : columns)
        session.execute(table.addColumnStatement(column), {}, {table.name()});
}

} // namespace

SchemaMigration::SchemaMigration(Clock& clock)
    : clock_(clock)
{}

void SchemaMigration::run(SqliteConnection& connection) const
{
    const int stored = connection.userVersion();
    if (stored == kSchemaVersion || stored > kSchemaVersion)
        return;
    DbSession session(connection);
    try {
        session.transaction([&] {
            if (stored == 0)
                create(session);
            else
                upgrade(session, stored, isoUtcText(clock_.now()));
            // SQLite keeps user_version in the database file's header, so this write rolls back
            // together with the steps.
            connection.setUserVersion(kSchemaVersion);
        });
    } catch (const DatabaseError& e) {
        throw SchemaUpgradeError(e, stored);
    }
}

void SchemaMigration::create(DbSession& session)
{
    for (const TableSchema* table : schemaTables())
        createTable(session, *table);
    // Indexes wait until the tables exist, since SQLite refuses to index a missing table.
    for (const IndexDescription* index : schemaIndexes())
        session.execute(index->createStatement, {}, {index->table});
}

void SchemaMigration::upgrade(DbSession& session, int from, const QString& nowUtc)
{
    if (from < 2)
        createTable(session, articleNotesTable());
    if (from < 3) {
        addColumns(session, articlesTable(),
                   {u"sync_status"_s, u"remote_etag"_s, u"remote_mtime"_s, u"revision"_s, u"updated_at"_s,
                    u"is_removed"_s});
        createTable(session, syncSessionsTable());
    }
    if (from < 4)
        addColumns(session, articlesTable(), {u"published_at"_s});
    if (from < 5)
        addColumns(session, articlesTable(), {u"content_synced"_s});
    if (from < 6) {
        createTable(session, highlightAiThreadsTable());
        addColumns(session, highlightsTable(), {u"origin"_s});
    }
    if (from < 7)
        addColumns(session, highlightsTable(), {u"anchor_lang"_s});
    if (from < 8) {
        createTable(session, collectionsTable());
        createTable(session, articleCollectionsTable());
    }
    // Only version 8 has collections without these columns: an older file got the full table in
    // the block above, and from 9 on they are present.
    if (from == 8) {
        addColumns(session, collectionsTable(),
                   {u"sync_status"_s, u"remote_etag"_s, u"remote_mtime"_s, u"revision"_s, u"is_removed"_s});
    }
    if (from < 10)
        createTable(session, readingSessionsTable());
    if (from < 11) {
        addColumns(session, articlesTable(), {u"content_version"_s, u"local_content_version"_s});
        addColumns(session, highlightsTable(), {u"is_removed"_s});
        addColumns(session, highlightNotesTable(), {u"is_removed"_s});
        // Tables that this same upgrade created above already have the column.
        if (from >= 6)
            addColumns(session, highlightAiThreadsTable(), {u"is_removed"_s});
        // From version 4, article_notes is old and gets the column, while highlight_ai_threads was
        // made by the block for 6 and is skipped.
        if (from >= 2)
            addColumns(session, articleNotesTable(), {u"is_removed"_s});
        createTable(session, articleAnnotationSyncStatesTable());
        session.execute(kAnnotationStateBackfill, {u"pending"_s, nowUtc},
                        {articleAnnotationSyncStatesTable().name()});
    }
    if (from < 12)
        addColumns(session, articlesTable(), {u"content_hash"_s});
    if (from < 13)
        addColumns(session, articlesTable(), {u"image_hashes"_s});
}
