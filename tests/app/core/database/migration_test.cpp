/*
 * Builds database files as older schema versions had them, opens them through AppDatabase and
 * checks what the upgrade makes of them. The old schema and its rows are plain tables here, each
 * entry marked with the version it starts at, and one function turns them into the SQL for a given
 * version. The parameterized test reads the upgraded rows through the database, closes it, then
 * compares the file's columns with those of a freshly created one. A last test makes an upgrade
 * step fail and checks that the old file is unchanged. Since expectations depend on the same
 * version numbers, a change to the row data must be matched in the test's version conditions.
 */
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>
#include <map>
#include <set>

using namespace Qt::StringLiterals;
using testing::UnorderedElementsAre;

namespace {

// The schema of older files, written out here on its own: each column with the first version that
// had it. A table exists from the version of its first column; columns not added by an upgrade step
// were there since the table was.
struct OldColumn {
    const char* table;
    // Compared with the file's version: an entry is part of the file when since <= version.
    int since;
    // Pasted as it stands into CREATE TABLE. It must begin with the column's name followed by a
    // space, because columnSince takes the first word as the name.
    const char* definition;
};

// Entries of one table keep their order as its column order, and tables are created in the order
// they first appear. This is a record of the past: a new schema version must not alter the
// existing entries, or the test would no longer start from a true old file.
const std::vector<OldColumn> kOldColumns = {
    {"articles", 1, "id TEXT NOT NULL"},
    {"articles", 1, "url TEXT NOT NULL DEFAULT ''"},
    {"articles", 1, "title TEXT NOT NULL"},
    {"articles", 1, "author TEXT NOT NULL DEFAULT ''"},
    {"articles", 1, "source TEXT NOT NULL"},
    {"articles", 1, "content_path TEXT NULL"},
    {"articles", 1, "excerpt TEXT NOT NULL DEFAULT ''"},
    {"articles", 1, "cover_image TEXT NULL"},
    {"articles", 1, "status INTEGER NOT NULL DEFAULT 0"},
    {"articles", 1, "read_progress REAL NOT NULL DEFAULT 0.0"},
    {"articles", 1, "starred INTEGER NOT NULL DEFAULT 0"},
    {"articles", 1, "saved_at INTEGER NOT NULL"},
    {"articles", 1, "last_read_at INTEGER NULL"},
    {"articles", 1, "image_status INTEGER NOT NULL DEFAULT 0"},
    {"articles", 3, "sync_status TEXT NOT NULL DEFAULT 'pending'"},
    {"articles", 3, "remote_etag TEXT NULL"},
    {"articles", 3, "remote_mtime TEXT NULL"},
    {"articles", 3, "revision INTEGER NOT NULL DEFAULT 0"},
    {"articles", 3, "updated_at TEXT NOT NULL DEFAULT ''"},
    {"articles", 3, "is_removed INTEGER NOT NULL DEFAULT 0 CHECK (is_removed IN (0, 1))"},
    {"articles", 4, "published_at TEXT NULL"},
    {"articles", 5, "content_synced INTEGER NOT NULL DEFAULT 0 CHECK (content_synced IN (0, 1))"},
    {"highlights", 1, "id TEXT NOT NULL"},
    {"highlights", 1, "article_id TEXT NOT NULL"},
    {"highlights", 1, "quote TEXT NOT NULL"},
    {"highlights", 1, "prefix TEXT NOT NULL DEFAULT ''"},
    {"highlights", 1, "suffix TEXT NOT NULL DEFAULT ''"},
    {"highlights", 1, "start_block INTEGER NOT NULL DEFAULT 0"},
    {"highlights", 1, "start_offset INTEGER NOT NULL DEFAULT 0"},
    {"highlights", 1, "end_block INTEGER NOT NULL DEFAULT 0"},
    {"highlights", 1, "end_offset INTEGER NOT NULL DEFAULT 0"},
    {"highlights", 1, "type TEXT NOT NULL DEFAULT 'straight'"},
    {"highlights", 1, "color TEXT NOT NULL DEFAULT 'red'"},
    {"highlights", 1, "chapter_title TEXT NOT NULL DEFAULT ''"},
    {"highlights", 1, "percentage REAL NOT NULL DEFAULT 0.0"},
    {"highlights", 1, "created_at INTEGER NOT NULL"},
    {"highlights", 1, "updated_at INTEGER NULL"},
    {"highlights", 6, "origin TEXT NOT NULL DEFAULT 'manual'"},
    {"highlights", 7, "anchor_lang TEXT NOT NULL DEFAULT 'orig'"},
    {"highlight_notes", 1, "id TEXT NOT NULL"},
    {"highlight_notes", 1, "highlight_id TEXT NOT NULL"},
    {"highlight_notes", 1, "content TEXT NOT NULL"},
    {"highlight_notes", 1, "created_at INTEGER NOT NULL"},
    {"highlight_notes", 1, "updated_at INTEGER NULL"},
    {"article_notes", 2, "id TEXT NOT NULL"},
    {"article_notes", 2, "article_id TEXT NOT NULL"},
    {"article_notes", 2, "content TEXT NOT NULL"},
    {"article_notes", 2, "created_at INTEGER NOT NULL"},
    {"article_notes", 2, "updated_at INTEGER NULL"},
    {"sync_sessions", 3, "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"sync_sessions", 3, "started_at TEXT NOT NULL"},
    {"sync_sessions", 3, "duration_ms INTEGER NOT NULL DEFAULT 0"},
    {"sync_sessions", 3, "trigger TEXT NOT NULL"},
    {"sync_sessions", 3, "backend TEXT NOT NULL DEFAULT ''"},
    {"sync_sessions", 3, "success INTEGER NOT NULL CHECK (success IN (0, 1))"},
    {"sync_sessions", 3, "pulled INTEGER NOT NULL DEFAULT 0"},
    {"sync_sessions", 3, "pushed INTEGER NOT NULL DEFAULT 0"},
    {"sync_sessions", 3, "skipped INTEGER NOT NULL DEFAULT 0"},
    {"sync_sessions", 3, "error TEXT NULL"},
    {"highlight_ai_threads", 6, "id TEXT NOT NULL"},
    {"highlight_ai_threads", 6, "highlight_id TEXT NOT NULL"},
    {"highlight_ai_threads", 6, "created_at INTEGER NOT NULL"},
    {"highlight_ai_threads", 6, "updated_at INTEGER NULL"},
    {"highlight_ai_threads", 6, "model TEXT NULL"},
    {"highlight_ai_threads", 6, "status TEXT NOT NULL DEFAULT 'complete'"},
    {"highlight_ai_threads", 6, "messages_json TEXT NOT NULL"},
    {"collections", 8, "id TEXT NOT NULL"},
    {"collections", 8, "name TEXT NOT NULL"},
    {"collections", 8, "description TEXT NOT NULL DEFAULT ''"},
    {"collections", 8, "created_at INTEGER NOT NULL"},
    {"collections", 8, "updated_at INTEGER NULL"},
    {"collections", 9, "sync_status TEXT NOT NULL DEFAULT 'pending'"},
    {"collections", 9, "remote_etag TEXT NULL"},
    {"collections", 9, "remote_mtime TEXT NULL"},
    {"collections", 9, "revision INTEGER NOT NULL DEFAULT 0"},
    {"collections", 9, "is_removed INTEGER NOT NULL DEFAULT 0 CHECK (is_removed IN (0, 1))"},
    {"article_collections", 8, "article_id TEXT NOT NULL"},
    {"article_collections", 8, "collection_id TEXT NOT NULL"},
    {"article_collections", 8, "added_at INTEGER NOT NULL"},
    {"reading_sessions", 10, "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"reading_sessions", 10, "article_id TEXT NOT NULL"},
    {"reading_sessions", 10, "started_at INTEGER NOT NULL"},
    {"reading_sessions", 10, "ended_at INTEGER NOT NULL"},
    {"reading_sessions", 10, "duration_ms INTEGER NOT NULL"},
};

// Table constraints added after the columns. sync_sessions and reading_sessions are absent because
// their id column declares the primary key itself, and a second one would make CREATE TABLE fail.
const std::map<QString, QString> kOldPrimaryKeys = {
    {u"articles"_s, u"PRIMARY KEY (id)"_s},
    {u"highlights"_s, u"PRIMARY KEY (id)"_s},
    {u"highlight_notes"_s, u"PRIMARY KEY (id)"_s},
    {u"article_notes"_s, u"PRIMARY KEY (id)"_s},
    {u"highlight_ai_threads"_s, u"PRIMARY KEY (id)"_s},
    {u"collections"_s, u"PRIMARY KEY (id)"_s},
    {u"article_collections"_s, u"PRIMARY KEY (article_id, collection_id)"_s},
};

// A fixture row written once for all versions; the columns a file lacks are dropped when its SQL
// is built.
struct OldRow {
    const char* table;
    // Must not be lower than the first version of the table, or the INSERT would name a table the
    // file does not have.
    int since;
    // Literals go into the SQL unescaped, so a text value carries its own single quotes.
    std::map<QString, QString> values; // column → SQL literal; columns newer than the file are left out
};

// Finds the version by the first word of the definition: for highlights and anchor_lang it reads
// "anchor_lang TEXT NOT NULL ..." and gives 7.
int columnSince(const QString& table, const QString& column)
{
    for (const OldColumn& c : kOldColumns) {
        if (QString::fromUtf8(c.table) == table &&
            QString::fromUtf8(c.definition).section(u' ', 0, 0) == column)
            return c.since;
    }
    // Higher than every version tested, so a column missing from kOldColumns counts as too new and
    // its value is left out without an error. A misspelt column in kOldRows therefore shows up
    // only as a missing value.
    return 99;
}

// a1 has two highlights, a2 an article note (from version 2), a3 neither.
const std::vector<OldRow> kOldRows = {
    {"articles",
     1,
     {{u"id"_s, u"'a1'"_s},
      {u"url"_s, u"'https://example.com/1'"_s},
      {u"title"_s, u"'一'"_s},
      {u"source"_s, u"'generic'"_s},
      {u"content_path"_s, u"'/data/articles/a1/content.md'"_s},
      {u"status"_s, u"2"_s},
      {u"read_progress"_s, u"0.5"_s},
      {u"saved_at"_s, u"1000"_s},
      {u"last_read_at"_s, u"2000"_s},
      {u"sync_status"_s, u"'synced'"_s},
      {u"remote_etag"_s, u"'etag-1'"_s},
      {u"revision"_s, u"4"_s},
      {u"updated_at"_s, u"'2025-03-01T10:00:00.000'"_s},
      {u"published_at"_s, u"'2025-02-01'"_s},
      {u"content_synced"_s, u"1"_s}}},
    {"articles",
     1,
     {{u"id"_s, u"'a2'"_s},
      {u"title"_s, u"'二'"_s},
      {u"source"_s, u"'manual'"_s},
      {u"saved_at"_s, u"1001"_s}}},
    {"articles",
     1,
     {{u"id"_s, u"'a3'"_s},
      {u"title"_s, u"'三'"_s},
      {u"source"_s, u"'link'"_s},
      {u"saved_at"_s, u"1002"_s},
      {u"is_removed"_s, u"1"_s}}},
    {"highlights",
     1,
     {{u"id"_s, u"'h1'"_s},
      {u"article_id"_s, u"'a1'"_s},
      {u"quote"_s, u"'q1'"_s},
      {u"created_at"_s, u"10"_s},
      {u"color"_s, u"'blue'"_s},
      {u"origin"_s, u"'query'"_s},
      {u"anchor_lang"_s, u"'zh'"_s}}},
    {"highlights",
     1,
     {{u"id"_s, u"'h2'"_s},
      {u"article_id"_s, u"'a1'"_s},
      {u"quote"_s, u"'q2'"_s},
      {u"created_at"_s, u"11"_s}}},
    {"highlight_notes",
     1,
     {{u"id"_s, u"'n1'"_s},
      {u"highlight_id"_s, u"'h1'"_s},
      {u"content"_s, u"'想法'"_s},
      {u"created_at"_s, u"12"_s}}},
    {"article_notes",
     2,
     {{u"id"_s, u"'an1'"_s},
      {u"article_id"_s, u"'a2'"_s},
      {u"content"_s, u"'笔记'"_s},
      {u"created_at"_s, u"13"_s}}},
    {"sync_sessions",
     3,
     {{u"started_at"_s, u"'2025-03-01T10:00:00.000'"_s},
      {u"trigger"_s, u"'手动'"_s},
      {u"success"_s, u"1"_s}}},
    {"highlight_ai_threads",
     6,
     {{u"id"_s, u"'t1'"_s},
      {u"highlight_id"_s, u"'h1'"_s},
      {u"created_at"_s, u"14"_s},
      {u"messages_json"_s, u"'[]'"_s}}},
    {"collections",
     8,
     {{u"id"_s, u"'c1'"_s}, {u"name"_s, u"'读书'"_s}, {u"created_at"_s, u"15"_s}, {u"revision"_s, u"3"_s}}},
    {"article_collections",
     8,
     {{u"article_id"_s, u"'a1'"_s}, {u"collection_id"_s, u"'c1'"_s}, {u"added_at"_s, u"16"_s}}},
    {"reading_sessions",
     10,
     {{u"article_id"_s, u"'a1'"_s},
      {u"started_at"_s, u"17"_s},
      {u"ended_at"_s, u"18"_s},
      {u"duration_ms"_s, u"1"_s}}},
};

// Files of this age carried the article index already; the upgrade must neither drop nor add any.
constexpr int kIndexedSince = 5;

// Gives one script that creates the tables, adds the index where it belongs, fills in the rows and
// sets the version. For version 5, highlights comes out without origin and anchor_lang, and
// highlight_ai_threads, collections, article_collections and reading_sessions are not created at
// all.
QString oldSchemaAndRows(int version)
{
    std::map<QString, QStringList> columns;
    // The map sorts by name, so the order of first appearance is kept apart.
    QStringList tableOrder;
    for (const OldColumn& c : kOldColumns) {
        const QString table = QString::fromUtf8(c.table);
        // A table whose columns are all newer never enters the map, and so gets no CREATE TABLE.
        if (c.since > version)
            continue;
        if (!columns.count(table))
            tableOrder.append(table);
        columns[table].append(QString::fromUtf8(c.definition));
    }
    QString sql;
    for (const QString& table : tableOrder) {
        QStringList parts = columns[table];
        if (kOldPrimaryKeys.count(table))
            parts.append(kOldPrimaryKeys.at(table));
        sql += u"CREATE TABLE "_s + table + u" ("_s + parts.join(u", "_s) + u");\n"_s;
    }
    if (version >= kIndexedSince)
        sql += u"CREATE INDEX idx_highlights_article ON highlights (article_id);\n"_s;
    for (const OldRow& row : kOldRows) {
        if (row.since > version)
            continue;
        QStringList names;
        QStringList values;
        for (const auto& [column, value] : row.values) {
            // The row stays but loses this value: in a version 6 file h1 is written with its
            // origin 'query' and without anchor_lang 'zh'.
            if (columnSince(QString::fromUtf8(row.table), column) > version)
                continue;
            names.append(column);
            values.append(value);
        }
        sql += u"INSERT INTO "_s + QString::fromUtf8(row.table) + u" ("_s + names.join(u", "_s) +
               u") VALUES ("_s + values.join(u", "_s) + u");\n"_s;
    }
    // The version number is what marks the file as old; without it user_version would stay at
    // SQLite's initial 0.
    return sql + u"PRAGMA user_version = %1;"_s.arg(version);
}

// name → (type, notnull, default, pk) of every column, order aside: ALTER TABLE appends.
std::map<QString, std::vector<std::optional<QString>>> columnShapes(RawSqlite& file, const QString& table)
{
    // Two files with the same columns in a different order give equal maps, while a difference in
    // type, nullability, default or primary key shows. CHECK constraints are not part of
    // table_info, so they are not compared.
    std::map<QString, std::vector<std::optional<QString>>> shapes;
    for (auto row : file.rows(u"PRAGMA table_info("_s + table + u')')) {
        // Each row is cid, name, type, notnull, default, pk. The name has to be taken before the
        // erase, which drops it together with cid, the position that differs when a column was
        // appended.
        const QString name = *row[1];
        row.erase(row.begin(), row.begin() + 2);
        shapes[name] = row;
    }
    return shapes;
}

// The parameter is the schema version the old file is written with.
class UpgradeTest : public DatabaseTest, public testing::WithParamInterface<int> {
protected:
    // The raw connection ends with this function, so it is gone before the test opens the same
    // file through AppDatabase.
    void writeOldFile(int version)
    {
        RawSqlite file(databasePath());
        file.exec(oldSchemaAndRows(version));
    }
};

} // namespace

// Runs once per old version. Each expectation that depends on the version uses the same threshold
// as the since value of the column or table behind it.
TEST_P(UpgradeTest, ReachesTheCurrentSchemaWithItsRowsIntact)
{
    const int version = GetParam();
    writeOldFile(version);

    // Made after the old file is written and before the database is, so it sees the upgrade's
    // statements but not the fixture's.
    SqliteTrace trace;
    auto db = makeDatabase();
    // Sorted by id, so that the indexes 0, 1 and 2 below stand for a1, a2 and a3; the highlights
    // are likewise h1 and h2.
    const auto articles = await(db->select(db->articles(), {.orderBy = {OrderTerm::asc(u"id"_s)}}));
    const auto highlights = await(db->select(db->highlights(), {.orderBy = {OrderTerm::asc(u"id"_s)}}));
    const auto states =
        await(db->select(db->articleAnnotationSyncStates(), {.orderBy = {OrderTerm::asc(u"article_id"_s)}}));
    const auto notes = await(db->select(db->highlightNotes()));
    const auto articleNotes = await(db->select(db->articleNotes()));
    const auto threads = await(db->select(db->highlightAiThreads()));
    const auto collections = await(db->select(db->collections()));
    const auto links = await(db->select(db->articleCollections()));
    const auto syncRuns = await(db->select(db->syncSessions()));
    const auto reading = await(db->select(db->readingSessions()));
    // Everything needed has been read into values by now. The database is let go before a raw
    // connection looks into its file.
    db.reset();

    // Old values stay, added columns read their defaults.
    ASSERT_EQ(articles.size(), 3u);
    // This is a1 as a version 1 file yields it. The fixture's 'synced' has no column to go to
    // there, so the upgraded row reads the default 'pending'; the steps below add what later files
    // could hold.
    ArticleRow a1{.id = u"a1"_s,
                  .url = u"https://example.com/1"_s,
                  .title = u"一"_s,
                  .source = u"generic"_s,
                  .contentPath = u"/data/articles/a1/content.md"_s,
                  .status = 2,
                  .readProgress = 0.5,
                  .savedAt = 1000,
                  .lastReadAt = 2000,
                  .syncStatus = u"pending"_s};
    if (version >= 3)
        a1 = a1.copyWith({.syncStatus = u"synced"_s,
                          .remoteEtag = u"etag-1"_s,
                          .revision = 4,
                          .updatedAt = u"2025-03-01T10:00:00.000"_s});
    if (version >= 4)
        a1 = a1.copyWith({.publishedAt = u"2025-02-01"_s});
    if (version >= 5)
        a1 = a1.copyWith({.contentSynced = true});
    EXPECT_EQ(articles[0], a1);
    // a3 is written with is_removed = 1, but before version 3 there is no such column and the mark
    // reads as the default 0.
    EXPECT_EQ(articles[2].isRemoved, version >= 3);
    EXPECT_EQ(articles[1].syncStatus, u"pending"_s);

    // The sizes are asserted, not just expected, because the lines that follow index into the
    // lists.
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_EQ(highlights[0].color, u"blue"_s);
    EXPECT_EQ(highlights[0].origin, version >= 6 ? u"query"_s : u"manual"_s);
    EXPECT_EQ(highlights[0].anchorLang, version >= 7 ? u"zh"_s : u"orig"_s);
    EXPECT_FALSE(highlights[0].isRemoved);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].content, u"想法"_s);
    EXPECT_EQ(articleNotes.size(), version >= 2 ? 1u : 0u);
    EXPECT_EQ(threads.size(), version >= 6 ? 1u : 0u);
    ASSERT_EQ(collections.size(), version >= 8 ? 1u : 0u);
    if (version >= 8) {
        EXPECT_EQ(collections[0].name, u"读书"_s);
        // c1 has revision 3 in the fixture. A version 8 file has no column for it, so after the
        // upgrade it reads 0.
        EXPECT_EQ(collections[0].revision, version >= 9 ? 3 : 0);
        EXPECT_EQ(collections[0].syncStatus, u"pending"_s);
    }
    EXPECT_EQ(links.size(), version >= 8 ? 1u : 0u);
    EXPECT_EQ(syncRuns.size(), version >= 3 ? 1u : 0u);
    EXPECT_EQ(reading.size(), version >= 10 ? 1u : 0u);

    // One pending state per article with highlights or article notes, however many it has.
    const QString now = isoUtcText(clock_.now());
    // a1 has h1 and h2 and still gets a single state. The time can be compared exactly because the
    // upgrade is expected to take it from the same fake clock.
    std::vector<AnnotationSyncStateRow> expectedStates{
        {.articleId = u"a1"_s, .syncStatus = u"pending"_s, .revision = 1, .updatedAt = now}};
    // a2 has no highlights and owes its state to the article note an1, which files have from
    // version 2. a3 has neither and must not appear.
    if (version >= 2)
        expectedStates.push_back(
            {.articleId = u"a2"_s, .syncStatus = u"pending"_s, .revision = 1, .updatedAt = now});
    EXPECT_EQ(states, expectedStates);

    const auto traced = trace.statements();
    // Looks for the statement by its exact text, spacing included, so rewording that SQL means
    // changing this too. The expanded text then proves which values were bound to the two
    // placeholders.
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), [&](const auto& s) {
        return s.sql == u"INSERT OR IGNORE INTO article_annotation_sync_states (article_id, sync_status, "
                        u"revision, "
                        u"updated_at) SELECT DISTINCT article_id, ?, 1, ? FROM (  SELECT article_id FROM "
                        u"highlights   UNION   SELECT article_id FROM article_notes)"_s &&
               s.expanded.contains(u"'pending', 1, '"_s + now + u"'"_s);
    }));

    // The same columns as a new file, table by table, and only the indexes the file had.
    const QString fresh = home_.path() + u"/fresh.sqlite"_s;
    {
        // The query makes the database open and create its file, and the block ends it before the
        // raw connection reads the schema.
        auto freshDb = makeDatabase(fresh);
        await(freshDb->query(u"SELECT 1"_s));
    }
    RawSqlite upgraded(databasePath());
    RawSqlite created(fresh);
    // The current schema version: it has to be raised here whenever the schema gains another one.
    EXPECT_EQ(upgraded.userVersion(), 13);
    // Goes through the current schema's own table list, so a table added later is compared without
    // a change here. One that the upgrade forgets to create gives an empty map on the upgraded
    // side and fails.
    for (const TableSchema* table : schemaTables()) {
        SCOPED_TRACE(table->name().toStdString());
        EXPECT_EQ(columnShapes(upgraded, table->name()), columnShapes(created, table->name()));
    }
    // SQLite makes indexes of its own for primary keys and stores them with a NULL sql; the
    // condition leaves these out, so that just the ones made by CREATE INDEX are listed.
    const QString indexes = u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"_s;
    EXPECT_EQ(upgraded.column(indexes),
              version >= kIndexedSince ? QStringList{u"idx_highlights_article"_s} : QStringList{});
}

// The suffix names the version in the test's name, for instance Version5, so a failure tells which
// old file it came from.
INSTANTIATE_TEST_SUITE_P(OldVersions, UpgradeTest, testing::Values(1, 5, 6, 7, 8, 9, 10),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// The conflict lies at a version 7 column, so an upgrade from 5 also has version 6 changes to
// make, such as origin and highlight_ai_threads. None of them may remain after the failure.
TEST_F(DatabaseTest, AFailingUpgradeStepLeavesTheOldFileAsItWas)
{
    // A version 5 file that (against its version) already has anchor_lang: adding it fails.
    {
        RawSqlite file(databasePath());
        file.exec(oldSchemaAndRows(5));
        file.exec(u"ALTER TABLE highlights ADD COLUMN anchor_lang TEXT NOT NULL DEFAULT 'orig'"_s);
    }
    // This connection stays open through the failed upgrade and is used for the checks afterwards.
    // Its SELECT runs outside an explicit transaction, so the later reads see the file as it is
    // then.
    RawSqlite before(databasePath());
    const QString schemaBefore = before.column(u"SELECT sql FROM sqlite_master ORDER BY name"_s).join(u'\n');

    auto db = makeDatabase();
    // Making the database stands outside the try: the failure is expected from the first
    // statement, not from makeDatabase.
    try {
        await(db->select(db->articles()));
        FAIL() << "the upgrade should have failed";
    } catch (const DatabaseError& error) {
        // The message has to name the column, which shows that the intended step failed and not
        // something else.
        EXPECT_THAT(error.what(), testing::HasSubstr("anchor_lang"));
    }
    db.reset();

    // With the number still at 5, the file goes on declaring the schema it really has.
    EXPECT_EQ(before.userVersion(), 5);
    // Comparing the stored SQL of every schema object would reveal an added table, column or
    // index; the rows are checked separately below.
    EXPECT_EQ(before.column(u"SELECT sql FROM sqlite_master ORDER BY name"_s).join(u'\n'), schemaBefore);
    EXPECT_EQ(before.column(u"SELECT id FROM articles ORDER BY id"_s),
              (QStringList{u"a1"_s, u"a2"_s, u"a3"_s}));
    EXPECT_EQ(before.scalar(u"SELECT COUNT(*) FROM highlights"_s), u"2"_s);
}
