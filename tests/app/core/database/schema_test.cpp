/*
 * Pins down the schema of a new database file and the moment at which that file is opened. The
 * tables of expected column and index definitions are joined into full CREATE statements, then
 * compared both with what SQLite stored in the file and with the schema list the database object
 * reports. Files are looked at through a separate raw connection, after the database object has
 * been closed or before it is made. Since opening is lazy, a test has to run a statement before a
 * file or its schema can be expected. Other tests cover files that already carry version 13 and
 * the location of the real content file.
 */
#include "app/core/platform/app_storage_paths.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// One expected table. The strings are compared as text with the stored SQL, so spacing, quoting
// and the order of the clauses count, not just their meaning.
struct TableCase {
    const char* table;
    std::vector<const char*> columns; // definitions in table order
    const char* primaryKey;           // table constraint, or nullptr
};

// The schema of a new file, column by column, as SQLite keeps it in sqlite_master.
const std::vector<TableCase> kTables = {
    {"articles",
     {R"("id" TEXT NOT NULL)",
      R"("url" TEXT NOT NULL DEFAULT '')",
      R"("title" TEXT NOT NULL)",
      R"("author" TEXT NOT NULL DEFAULT '')",
      R"("source" TEXT NOT NULL)",
      R"("published_at" TEXT NULL)",
      R"("content_path" TEXT NULL)",
      R"("excerpt" TEXT NOT NULL DEFAULT '')",
      R"("cover_image" TEXT NULL)",
      R"("status" INTEGER NOT NULL DEFAULT 0)",
      R"("read_progress" REAL NOT NULL DEFAULT 0.0)",
      R"("starred" INTEGER NOT NULL DEFAULT 0)",
      R"("saved_at" INTEGER NOT NULL)",
      R"("last_read_at" INTEGER NULL)",
      R"("image_status" INTEGER NOT NULL DEFAULT 0)",
      R"("sync_status" TEXT NOT NULL DEFAULT 'pending')",
      R"("remote_etag" TEXT NULL)",
      R"("remote_mtime" TEXT NULL)",
      R"("revision" INTEGER NOT NULL DEFAULT 0)",
      R"("updated_at" TEXT NOT NULL DEFAULT '')",
      R"("is_removed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_removed" IN (0, 1)))",
      R"("content_synced" INTEGER NOT NULL DEFAULT 0 CHECK ("content_synced" IN (0, 1)))",
      R"("content_version" INTEGER NOT NULL DEFAULT 0)",
      R"("local_content_version" INTEGER NOT NULL DEFAULT 0)",
      R"("content_hash" TEXT NULL)",
      R"("image_hashes" TEXT NULL)"},
     R"(PRIMARY KEY ("id"))"},
    {"highlights",
     {R"("id" TEXT NOT NULL)", R"("article_id" TEXT NOT NULL)", R"("quote" TEXT NOT NULL)",
      R"("prefix" TEXT NOT NULL DEFAULT '')", R"("suffix" TEXT NOT NULL DEFAULT '')",
      R"("start_block" INTEGER NOT NULL DEFAULT 0)", R"("start_offset" INTEGER NOT NULL DEFAULT 0)",
      R"("end_block" INTEGER NOT NULL DEFAULT 0)", R"("end_offset" INTEGER NOT NULL DEFAULT 0)",
      R"("type" TEXT NOT NULL DEFAULT 'straight')", R"("color" TEXT NOT NULL DEFAULT 'red')",
      R"("chapter_title" TEXT NOT NULL DEFAULT '')", R"("percentage" REAL NOT NULL DEFAULT 0.0)",
      R"("created_at" INTEGER NOT NULL)", R"("updated_at" INTEGER NULL)",
      R"("origin" TEXT NOT NULL DEFAULT 'manual')", R"("anchor_lang" TEXT NOT NULL DEFAULT 'orig')",
      R"("is_removed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_removed" IN (0, 1)))"},
     R"(PRIMARY KEY ("id"))"},
    {"highlight_notes",
     {R"("id" TEXT NOT NULL)", R"("highlight_id" TEXT NOT NULL)", R"("content" TEXT NOT NULL)",
      R"("created_at" INTEGER NOT NULL)", R"("updated_at" INTEGER NULL)",
      R"("is_removed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_removed" IN (0, 1)))"},
     R"(PRIMARY KEY ("id"))"},
    {"highlight_ai_threads",
     {R"("id" TEXT NOT NULL)", R"("highlight_id" TEXT NOT NULL)", R"("created_at" INTEGER NOT NULL)",
      R"("updated_at" INTEGER NULL)", R"("model" TEXT NULL)", R"("status" TEXT NOT NULL DEFAULT 'complete')",
      R"("messages_json" TEXT NOT NULL)",
      R"("is_removed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_removed" IN (0, 1)))"},
     R"(PRIMARY KEY ("id"))"},
    {"article_notes",
     {R"("id" TEXT NOT NULL)", R"("article_id" TEXT NOT NULL)", R"("content" TEXT NOT NULL)",
      R"("created_at" INTEGER NOT NULL)", R"("updated_at" INTEGER NULL)",
      R"("is_removed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_removed" IN (0, 1)))"},
     R"(PRIMARY KEY ("id"))"},
    {"article_annotation_sync_states",
     {R"("article_id" TEXT NOT NULL)", R"("sync_status" TEXT NOT NULL DEFAULT 'pending')",
      R"("remote_etag" TEXT NULL)", R"("remote_mtime" TEXT NULL)", R"("revision" INTEGER NOT NULL DEFAULT 0)",
      R"("updated_at" TEXT NOT NULL DEFAULT '')"},
     R"(PRIMARY KEY ("article_id"))"},
    {"collections",
     {R"("id" TEXT NOT NULL)", R"("name" TEXT NOT NULL)", R"("description" TEXT NOT NULL DEFAULT '')",
      R"("created_at" INTEGER NOT NULL)", R"("updated_at" INTEGER NULL)",
      R"("sync_status" TEXT NOT NULL DEFAULT 'pending')", R"("remote_etag" TEXT NULL)",
      R"("remote_mtime" TEXT NULL)", R"("revision" INTEGER NOT NULL DEFAULT 0)",
      R"("is_removed" INTEGER NOT NULL DEFAULT 0 CHECK ("is_removed" IN (0, 1)))"},
     R"(PRIMARY KEY ("id"))"},
    {"article_collections",
     {R"("article_id" TEXT NOT NULL)", R"("collection_id" TEXT NOT NULL)", R"("added_at" INTEGER NOT NULL)"},
     R"(PRIMARY KEY ("article_id", "collection_id"))"},
    {"reading_sessions",
     {R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)", R"("article_id" TEXT NOT NULL)",
      R"("started_at" INTEGER NOT NULL)", R"("ended_at" INTEGER NOT NULL)",
      R"("duration_ms" INTEGER NOT NULL)"},
     nullptr},
    {"sync_sessions",
     {R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)", R"("started_at" TEXT NOT NULL)",
      R"("duration_ms" INTEGER NOT NULL DEFAULT 0)", R"("trigger" TEXT NOT NULL)",
      R"("backend" TEXT NOT NULL DEFAULT '')", R"("success" INTEGER NOT NULL CHECK ("success" IN (0, 1)))",
      R"("pulled" INTEGER NOT NULL DEFAULT 0)", R"("pushed" INTEGER NOT NULL DEFAULT 0)",
      R"("skipped" INTEGER NOT NULL DEFAULT 0)", R"("error" TEXT NULL)"},
     nullptr},
};

// In creation order, which both tests below depend on: one reads the indexes by rowid, the other
// by position in the schema list.
const QStringList kIndexes = {
    u"CREATE INDEX idx_highlights_article ON highlights (article_id)"_s,
    u"CREATE INDEX idx_highlight_notes_highlight ON highlight_notes (highlight_id)"_s,
    u"CREATE INDEX idx_highlight_ai_threads_hl ON highlight_ai_threads (highlight_id)"_s,
    u"CREATE INDEX idx_article_collections_article ON article_collections (article_id)"_s,
    u"CREATE INDEX idx_article_collections_collection ON article_collections (collection_id)"_s,
    u"CREATE INDEX idx_reading_sessions_started ON reading_sessions (started_at)"_s,
};

// Builds the statement as SQLite stores it. For article_collections the three columns and the key
// are joined with ", " to give: CREATE TABLE "article_collections" ("article_id" TEXT NOT NULL,
// "collection_id" TEXT NOT NULL, "added_at" INTEGER NOT NULL, PRIMARY KEY ("article_id",
// "collection_id")).
QString expectedCreate(const TableCase& table)
{
    QStringList parts;
    for (const char* column : table.columns)
        parts.append(QString::fromUtf8(column));
    // The two session tables have no table constraint. Their key stands in the id column itself,
    // because SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY column definition.
    if (table.primaryKey)
        parts.append(QString::fromUtf8(table.primaryKey));
    return u"CREATE TABLE \""_s + QString::fromUtf8(table.table) + u"\" ("_s + parts.join(u", "_s) + u')';
}

class SchemaTest : public DatabaseTest {
protected:
    // Creates the file through the database and closes it again.
    void createFile()
    {
        auto db = makeDatabase();
        // Any statement will do: the first one opens the file and puts the schema in place. The
        // object is destroyed on return, so the caller can then inspect the file through its own
        // connection.
        await(db->query(u"SELECT 1"_s));
    }
};

} // namespace

// Reads the finished file without the database class, so the result does not depend on what that
// class reports about itself.
TEST_F(SchemaTest, ANewFileHasTheTenTablesAndSixIndexesAtVersion13)
{
    createFile();
    RawSqlite file(databasePath());

    // user_version is the integer in the SQLite file header that records which schema the file
    // has.
    EXPECT_EQ(file.userVersion(), 13);
    QStringList expectedTables;
    for (const TableCase& table : kTables)
        expectedTables.append(QString::fromUtf8(table.table));
    // In creation order; sqlite_sequence is SQLite's own bookkeeping of AUTOINCREMENT, and the search
    // index's tables are made beside the schema.
    EXPECT_EQ(file.column(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                          u"AND name NOT LIKE 'article_search_%' ORDER BY rowid"_s),
              expectedTables);
    // SQLite makes an automatic index for each primary key that is not the rowid, and keeps it
    // with a NULL sql. The condition drops those, leaving the six that were created by a
    // statement.
    EXPECT_EQ(file.column(
                  u"SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"_s),
              kIndexes);
    for (const TableCase& table : kTables) {
        // Names the table in a failure message, since the assertion is the same for all ten
        // rounds.
        SCOPED_TRACE(table.table);
        EXPECT_EQ(file.scalar(u"SELECT sql FROM sqlite_master WHERE name = '"_s +
                              QString::fromUtf8(table.table) + u"'"_s),
                  expectedCreate(table));
    }
}

// Compares the list the database object gives out with the same expectations as the stored schema,
// so the two cannot drift apart unnoticed.
TEST_F(SchemaTest, TheSchemaListNamesTheTablesThenTheIndexesWithTheirStatements)
{
    auto db = makeDatabase();
    const std::vector<SchemaEntity> entities = db->allSchemaEntities();
    // This has to be an ASSERT: the loops index into the list, and a shorter one would be read
    // past its end. Ten tables and six indexes make 16 entries.
    ASSERT_EQ(entities.size(), kTables.size() + std::size_t(kIndexes.size()));
    for (std::size_t i = 0; i < kTables.size(); ++i) {
        EXPECT_EQ(entities[i].kind, SchemaEntity::Kind::Table);
        EXPECT_EQ(entities[i].name, QString::fromUtf8(kTables[i].table));
        // The list holds the statement as it is run, with IF NOT EXISTS. SQLite drops those words
        // when it stores the SQL, so they are put back into the expected text here.
        EXPECT_EQ(entities[i].createStatement,
                  expectedCreate(kTables[i]).replace(u"CREATE TABLE"_s, u"CREATE TABLE IF NOT EXISTS"_s));
    }
    for (qsizetype i = 0; i < kIndexes.size(); ++i) {
        // Indexes follow the tables, so index i is at 10 + i: the first at position 10, the last
        // at 15.
        const SchemaEntity& index = entities[kTables.size() + std::size_t(i)];
        EXPECT_EQ(index.kind, SchemaEntity::Kind::Index);
        EXPECT_EQ(index.createStatement, kIndexes[i]);
    }
    EXPECT_EQ(db->idxReadingSessionsStarted().name, u"idx_reading_sessions_started"_s);
    EXPECT_EQ(AppDatabase::schemaVersion, 13);
}

// Building the object must stay free of file access and threads. A plain select is enough to bring
// the file into being, so no write is needed.
TEST_F(SchemaTest, CreatingTheDatabaseOpensNothingUntilTheFirstStatement)
{
    auto db = makeDatabase();
    // Checked before the select, as the file exists from then on.
    EXPECT_FALSE(QFile::exists(databasePath()));
    EXPECT_EQ(db->workerThread(), nullptr);
    await(db->select(db->articles()));
    EXPECT_TRUE(QFile::exists(databasePath()));
}

// The stored version decides whether anything is created. A file that already says 13 is left as
// it is, even though it has none of the real tables.
TEST_F(SchemaTest, AFileAtVersion13RunsNoStep)
{
    {
        // The inner block closes this connection before the database opens the same file.
        RawSqlite file(databasePath());
        file.exec(u"CREATE TABLE marker (x INTEGER); PRAGMA user_version = 13;"_s);
    }
    // Running a statement is what would start the creation or upgrade steps, so without this call
    // the test would prove nothing.
    createFile();
    RawSqlite file(databasePath());
    // The query has no filter on names, so a single table or index added on opening would show up
    // next to marker.
    EXPECT_EQ(file.column(u"SELECT name FROM sqlite_master"_s), QStringList{u"marker"_s});
    EXPECT_EQ(file.userVersion(), 13);
}

// A file written by a newer build keeps its version, so that build does not upgrade it again.
TEST_F(SchemaTest, AFileFromANewerBuildKeepsItsVersionAndItsSchema)
{
    {
        RawSqlite file(databasePath());
        file.exec(
            u"CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (7); PRAGMA user_version = 13;"_s);
    }
    auto db = makeDatabase();
    // Raw SQL reaches a table that the schema does not know, and the stored 7 shows that the
    // contents survived the opening.
    const auto rows = await(db->query(u"SELECT x FROM marker"_s));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().integer(u"x"), 7);
    // Closes the database first, so that the raw connection looks at the file as it was left
    // behind.
    db.reset();

    RawSqlite file(databasePath());
    EXPECT_EQ(file.userVersion(), 13);
    EXPECT_EQ(file.column(u"SELECT name FROM sqlite_master"_s), QStringList{u"marker"_s});
}

// Uses the connection of the real application instead of the fixture's test path. The home and the
// clock are declared before the database and so outlive it, as locals are destroyed in reverse
// order.
TEST(LazyAppConnectionTest, OpensContentSqliteInTheDataDirectory)
{
    TempHome home;
    FakeClock clock;
    AppDatabase db(lazyAppConnection(), clock);
    // The connection is lazy, so content.sqlite can be expected only after a statement has run.
    runTask(db.query(u"SELECT 1"_s));
    // Asks the application's own path lookup for the directory, so the check follows it and no
    // path is written out here.
    const QString dataDir = runTask(AppStoragePaths::resolveDataDirectory());
    EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath(u"content.sqlite"_s)));
}
