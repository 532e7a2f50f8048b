#include "app/core/database/search_index_schema.h"

#include "app/core/database/sqlite_connection.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Left-behind documents tolerated before the index is made anew: a quarter of the live ones, and
// never fewer than this.
constexpr qint64 kLeftBehindFloor = 500;

qint64 integerOf(SqliteConnection& connection, const QString& sql)
{
    StatementLease statement = connection.prepare(sql);
    return statement->step() ? statement->int64(0) : 0;
}

bool tableExists(SqliteConnection& connection, const QString& name)
{
    StatementLease statement =
        connection.prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s);
    statement->bind(1, name);
    return statement->step();
}

bool isCurrent(SqliteConnection& connection)
{
    using namespace SearchIndexSchema;
    for (const QString& table : {kGrams, kDocs, kQueue, kMeta}) {
        if (!tableExists(connection, table))
            return false;
    }
    if (integerOf(connection, u"SELECT value FROM article_search_meta WHERE key = 'version'"_s) != kVersion)
        return false;
    const qint64 live = integerOf(connection, u"SELECT COUNT(*) FROM article_search_docs"_s);
    const qint64 written =
        integerOf(connection, u"SELECT seq FROM sqlite_sequence WHERE name = 'article_search_docs'"_s);
    return written - live <= std::max(kLeftBehindFloor, live / 4);
}

void dropAll(SqliteConnection& connection)
{
    connection.execute(u"DROP TRIGGER IF EXISTS article_search_inserted;"
                       u"DROP TRIGGER IF EXISTS article_search_changed;"
                       u"DROP TRIGGER IF EXISTS article_search_deleted;"
                       u"DROP TABLE IF EXISTS article_search_grams;"
                       u"DROP TABLE IF EXISTS article_search_docs;"
                       u"DROP TABLE IF EXISTS article_search_queue;"
                       u"DROP TABLE IF EXISTS article_search_meta;"_s);
}

void createAll(SqliteConnection& connection)
{
    connection.execute(
        u"CREATE VIRTUAL TABLE article_search_grams USING fts5(grams, content='', detail=none, "
        u"columnsize=0, tokenize='ascii');"
        // The indexer's merges leave at most one segment of each size: every segment repeats the
        // terms it holds, a third of the index when the text is varied.
        u"INSERT INTO article_search_grams (article_search_grams, rank) VALUES ('usermerge', 2);"
        u"CREATE TABLE article_search_docs (doc INTEGER PRIMARY KEY AUTOINCREMENT, "
        u"article_id TEXT NOT NULL UNIQUE);"
        // The stamp changes whenever an article is queued again, so whoever read it before can tell.
        u"CREATE TABLE article_search_queue (stamp INTEGER PRIMARY KEY AUTOINCREMENT, "
        u"article_id TEXT NOT NULL UNIQUE, unreadable INTEGER NOT NULL DEFAULT 0);"
        u"CREATE TABLE article_search_meta (key TEXT PRIMARY KEY, value NOT NULL);"
        // Purged articles stay as rows (status below 0) for the other devices: nothing to index.
        u"CREATE TRIGGER article_search_inserted AFTER INSERT ON articles WHEN new.status >= 0 BEGIN "
        u"INSERT OR REPLACE INTO article_search_queue (article_id) VALUES (new.id); END;"
        u"CREATE TRIGGER article_search_changed AFTER UPDATE OF id, title, excerpt, content_path, "
        u"content_version, status ON articles WHEN old.id IS NOT new.id OR old.title IS NOT new.title OR "
        u"old.excerpt IS NOT new.excerpt OR old.content_path IS NOT new.content_path OR "
        u"old.content_version IS NOT new.content_version OR (old.status < 0) IS NOT (new.status < 0) BEGIN "
        u"DELETE FROM article_search_docs WHERE article_id = old.id; "
        u"DELETE FROM article_search_queue WHERE article_id = old.id; "
        u"INSERT INTO article_search_queue (article_id) SELECT new.id WHERE new.status >= 0; END;"
        u"CREATE TRIGGER article_search_deleted AFTER DELETE ON articles BEGIN "
        u"DELETE FROM article_search_docs WHERE article_id = old.id; "
        u"DELETE FROM article_search_queue WHERE article_id = old.id; END;"
        u"INSERT INTO article_search_queue (article_id) SELECT id FROM articles WHERE status >= 0;"_s);
    StatementLease version =
        connection.prepare(u"INSERT INTO article_search_meta (key, value) VALUES ('version', ?)"_s);
    version->bind(1, qint64(SearchIndexSchema::kVersion));
    version->step();
}

} // namespace

namespace SearchIndexSchema {

void prepare(SqliteConnection& connection)
{
    // A file that is no library of ours (or of a build that names things otherwise) is left alone.
    if (!tableExists(connection, u"articles"_s) || isCurrent(connection))
        return;
    connection.execute(u"BEGIN IMMEDIATE"_s);
    try {
        dropAll(connection);
        createAll(connection);
        connection.execute(u"COMMIT"_s);
    } catch (...) {
        connection.execute(u"ROLLBACK"_s);
        throw;
    }
}

} // namespace SearchIndexSchema
