/*
 * Exercises the statements that the database builds from typed values: insert, insert-or-update,
 * update, delete and select, together with raw SQL and joined reads. Most tests write through a
 * companion or a row, read the result back and compare whole rows, so that a column changed by
 * accident is noticed. Failures are checked by their error kind. The fixture records the SQL that
 * runs, which lets the refusal tests show that an incomplete insert stops before reaching SQLite.
 * The last test prepares its own older file, to get a NULL into a column that the current schema
 * forbids.
 */
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;

namespace {

class StatementsTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        // Tracing starts before the database exists, so that its connection is covered from the
        // first statement on.
        trace_ = std::make_unique<SqliteTrace>();
        db_ = makeDatabase();
    }
    void TearDown() override
    {
        // The database goes first, so its connection is closed while the trace still exists.
        db_.reset();
        trace_.reset();
    }

    // A table name cannot be bound as a parameter, so it is joined into the SQL; the callers pass
    // names from the schema. COUNT(*) gives one row even for an empty table, so front() is valid.
    qint64 count(const QString& table)
    {
        return await(db_->query(u"SELECT COUNT(*) AS n FROM "_s + table)).front().integer(u"n");
    }

    // Runs the task and returns the kind of its DatabaseError. Other exceptions pass through and
    // fail the test. The task is moved in, as a coroutine task can have just one owner.
    template <typename T>
    DatabaseError::Kind failureKind(QCoro::Task<T> task)
    {
        try {
            await(std::move(task));
        } catch (const DatabaseError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "the statement should have failed";
        // Reached when nothing was thrown. No caller here expects Generic, so its own comparison
        // fails as well and shows which statement it was.
        return DatabaseError::Kind::Generic;
    }

    // Refused before any SQL: names the field, inserts nothing and runs no INSERT.
    template <typename Row, typename Changes>
    void expectRefused(const Table<Row, Changes>& table, const Changes& values, const QString& field)
    {
        SCOPED_TRACE(table.name().toStdString() + " without " + field.toStdString());
        await(db_->query(u"SELECT 1"_s)); // the schema is in place
        // Taken after the statement above, since opening the database runs SQL of its own that
        // would otherwise fall into the measured span.
        const std::size_t statementsBefore = trace_->statements().size();
        try {
            await(db_->insert(table, values));
            ADD_FAILURE() << "the insert should have been refused";
        } catch (const DatabaseValidationError& error) {
            EXPECT_EQ(error.field(), field);
        }
        // Compared before count() is called, because count() runs a statement itself and would
        // raise the number.
        EXPECT_EQ(trace_->statements().size(), statementsBefore);
        EXPECT_EQ(count(table.name()), 0);
    }

    // Declared before the database so that, even without TearDown, members destroyed in reverse
    // order would end in the same sequence.
    std::unique_ptr<SqliteTrace> trace_;
    std::unique_ptr<AppDatabase> db_;
};

// An article with its required columns filled in; others adds optional ones, such as {.status =
// 2}. The title is made from the id, so two articles can be told apart.
ArticlesCompanion article(const QString& id, qint64 savedAt, ArticlesCompanion others = {})
{
    return ArticlesCompanion::insert(id, u"标题 "_s + id, u"manual"_s, savedAt, std::move(others));
}

} // namespace

// Each companion lacks exactly one column that must be given, so the field named in the error does
// not depend on the order of the checks. The ids can repeat between cases because no row is
// stored.
TEST_F(StatementsTest, AnInsertWithoutARequiredColumnIsRefusedNamingIt)
{
    auto withoutId = article(u"a"_s, 1);
    // Assigning an empty value makes the column absent again, which is not the same as an empty
    // string: that would count as given.
    withoutId.id = {};
    expectRefused(db_->articles(), withoutId, u"id"_s);
    auto withoutSavedAt = article(u"a"_s, 1);
    withoutSavedAt.savedAt = {};
    expectRefused(db_->articles(), withoutSavedAt, u"savedAt"_s);
    expectRefused(db_->articles(), ArticlesCompanion{.id = u"a"_s, .title = u"t"_s, .savedAt = 1},
                  u"source"_s);
    expectRefused(db_->highlights(), HighlightsCompanion{.id = u"h"_s, .articleId = u"a"_s, .createdAt = 1},
                  u"quote"_s);
    expectRefused(db_->highlightAiThreads(),
                  HighlightAiThreadsCompanion{.id = u"t"_s, .highlightId = u"h"_s, .createdAt = 1},
                  u"messagesJson"_s);
    expectRefused(db_->articleNotes(), ArticleNotesCompanion{.id = u"n"_s, .content = u"c"_s, .createdAt = 1},
                  u"articleId"_s);
    expectRefused(db_->articleAnnotationSyncStates(), ArticleAnnotationSyncStatesCompanion{.revision = 1},
                  u"articleId"_s);
    expectRefused(db_->collections(), CollectionsCompanion{.id = u"c"_s, .createdAt = 1}, u"name"_s);
    expectRefused(db_->articleCollections(),
                  ArticleCollectionsCompanion{.articleId = u"a"_s, .collectionId = u"c"_s}, u"addedAt"_s);
    // The id is missing here too, but SQLite assigns it, so the error has to name durationMs.
    expectRefused(db_->readingSessions(),
                  ReadingSessionsCompanion{.articleId = u"a"_s, .startedAt = 1, .endedAt = 2},
                  u"durationMs"_s);
    // The one boolean without a default.
    expectRefused(db_->syncSessions(), SyncSessionsCompanion{.startedAt = u"s"_s, .trigger = u"手动"_s},
                  u"success"_s);
}

// On an existing key the given columns are updated and the rest of the row stays. A REPLACE would
// delete the row and insert a new one, losing status and cover image and changing the rowid.
TEST_F(StatementsTest, InsertOrUpdateUpdatesTheExistingRowInPlace)
{
    await(db_->insert(db_->articles(), article(u"a1"_s, 1, {.coverImage = u"c.png"_s, .status = 2})));
    // Remembered to tell an update from a delete and insert, which could look the same in the
    // other columns.
    const qint64 rowid =
        await(db_->query(u"SELECT rowid AS r FROM articles WHERE id = ?"_s, {u"a1"_s})).front().integer(u"r");

    // Carries just the four required columns; status and coverImage are absent and must keep the
    // values 2 and c.png.
    await(db_->insertOrUpdate(db_->articles(),
                              ArticlesCompanion::insert(u"a1"_s, u"新标题"_s, u"manual"_s, 1)));

    const auto rows = await(db_->select(db_->articles()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, u"新标题"_s);
    EXPECT_EQ(rows[0].status, 2);
    EXPECT_EQ(rows[0].coverImage, u"c.png"_s);
    EXPECT_EQ(
        await(db_->query(u"SELECT rowid AS r FROM articles WHERE id = ?"_s, {u"a1"_s})).front().integer(u"r"),
        rowid);

    // A plain insert of an existing key breaks the primary key.
    EXPECT_EQ(failureKind(db_->insert(db_->articles(), article(u"a1"_s, 1))),
              DatabaseError::Kind::ConstraintPrimaryKey);
    await(db_->insert(db_->articleCollections(), ArticleCollectionsCompanion::insert(u"a1"_s, u"c1"_s, 1)));
    // The key is the pair of article and collection. A different addedAt does not make it a new
    // link.
    EXPECT_EQ(failureKind(db_->insert(db_->articleCollections(),
                                      ArticleCollectionsCompanion::insert(u"a1"_s, u"c1"_s, 2))),
              DatabaseError::Kind::ConstraintPrimaryKey);
}

// Writes the same edited row in three ways. Passing the row itself or its write values leaves NULL
// fields out, so old values remain; passing its full companion stores the NULLs.
TEST_F(StatementsTest, ARowWrittenAsValuesKeepsStoredValuesWhereItsFieldsAreNull)
{
    await(db_->insert(db_->articles(),
                      article(u"a1"_s, 1, {.coverImage = u"c.png"_s, .lastReadAt = qint64(7)})));
    const ArticleRow stored = await(db_->select(db_->articles())).front();
    // In memory both nullable fields are now cleared, while the stored row still has c.png and 7.
    const ArticleRow edited =
        stored.copyWith({.title = u"改"_s, .coverImage = std::nullopt, .lastReadAt = std::nullopt});

    // A row given directly is treated like asWriteValues(): the title changes, and the two cleared
    // fields are not part of the statement.
    await(db_->insertOrUpdate(db_->articles(), edited));
    ArticleRow read = await(db_->select(db_->articles())).front();
    EXPECT_EQ(read.title, u"改"_s);
    EXPECT_EQ(read.coverImage, u"c.png"_s);
    EXPECT_EQ(read.lastReadAt, 7);

    await(db_->update(db_->articles(), edited.asWriteValues(), Where::eq(u"id"_s, u"a1"_s)));
    EXPECT_EQ(await(db_->select(db_->articles())).front().coverImage, u"c.png"_s);

    // This is the way to clear a stored column: the NULL fields are present in the full companion
    // and are written.
    await(db_->insertOrUpdate(db_->articles(), edited.toCompanion()));
    read = await(db_->select(db_->articles())).front();
    EXPECT_EQ(read.coverImage, std::nullopt);
    EXPECT_EQ(read.lastReadAt, std::nullopt);
    // Now the stored row matches the edited one in every field, which it could not after the first
    // two writes.
    EXPECT_EQ(read, edited);

    // A collection row is written whole the same way.
    const CollectionRow collection{
        .id = u"c1"_s, .name = u"读书"_s, .createdAt = 1, .updatedAt = 5, .revision = 2};
    await(db_->insertOrUpdate(db_->collections(), collection));
    await(db_->insertOrUpdate(db_->collections(),
                              collection.copyWith({.name = u"书"_s, .updatedAt = std::nullopt})));
    // The second write had no updatedAt, so the 5 from the first write is still there and only the
    // name differs.
    EXPECT_EQ(await(db_->select(db_->collections())).front(), collection.copyWith({.name = u"书"_s}));
}

TEST_F(StatementsTest, AnUpdateWritesOnlyThePresentColumnsOfTheMatchingRows)
{
    await(db_->insert(db_->articles(), article(u"a1"_s, 1, {.url = u"https://a"_s, .revision = 3})));
    await(db_->insert(db_->articles(), article(u"a2"_s, 2)));
    const ArticleRow before =
        await(db_->selectFirst(db_->articles(), {.where = Where::eq(u"id"_s, u"a1"_s)})).value();

    // The last argument lists columns to be raised by one within the same statement, so the caller
    // need not read the revision first. The result is the number of rows changed.
    EXPECT_EQ(
        await(db_->update(db_->articles(), {.status = 1}, Where::eq(u"id"_s, u"a1"_s), {u"revision"_s})), 1);
    const ArticleRow after =
        await(db_->selectFirst(db_->articles(), {.where = Where::eq(u"id"_s, u"a1"_s)})).value();
    // Comparing the whole row shows that nothing else was touched: status goes from 0 to 1 and
    // revision from 3 to 4, while the url stays.
    EXPECT_EQ(after, before.copyWith({.status = 1, .revision = 4}));
    EXPECT_EQ(await(db_->selectFirst(db_->articles(), {.where = Where::eq(u"id"_s, u"a2"_s)}))->status, 0);

    // This deletes the row itself, rather than setting its isRemoved flag, and returns the number
    // of deleted rows.
    EXPECT_EQ(await(db_->remove(db_->articles(), Where::eq(u"id"_s, u"a2"_s))), 1);
    EXPECT_EQ(count(u"articles"_s), 1);
}

TEST_F(StatementsTest, CheckConstraintsHoldOnBooleansButNotOnStarred)
{
    await(db_->insert(db_->articles(), article(u"a1"_s, 1)));
    // Raw SQL is needed here, since a typed bool could not carry a 2. The CHECK clause in the
    // table admits 0 and 1.
    EXPECT_EQ(failureKind(db_->execute(u"UPDATE articles SET is_removed = 2"_s)),
              DatabaseError::Kind::ConstraintCheck);
    EXPECT_EQ(failureKind(db_->execute(u"UPDATE articles SET content_synced = -1"_s)),
              DatabaseError::Kind::ConstraintCheck);
    // Both columns are plain integers without a CHECK, so values outside 0 and 1 are stored and
    // read back unchanged.
    await(db_->execute(u"UPDATE articles SET starred = 5, status = -1"_s));
    const ArticleRow row = await(db_->select(db_->articles())).front();
    EXPECT_EQ(row.starred, 5);
    EXPECT_EQ(row.status, -1); // a tombstone still reads as a row
}

TEST_F(StatementsTest, SelectsFilterOrderAndLimitWithCheckedColumnNames)
{
    // Gives a1 to a5 the save times 10 to 50, with a3 marked as removed.
    for (int i = 1; i <= 5; ++i)
        await(db_->insert(db_->articles(), article(u"a%1"_s.arg(i), i * 10, {.isRemoved = i == 3})));
    // Without a3 the descending order is a5, a4, a2, a1. Skipping one and taking two leaves a4 and
    // a2.
    const auto live = await(db_->select(db_->articles(), {.where = Where::eq(u"is_removed"_s, false),
                                                          .orderBy = {OrderTerm::desc(u"saved_at"_s)},
                                                          .limit = 2,
                                                          .offset = 1}));
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].id, u"a4"_s);
    EXPECT_EQ(live[1].id, u"a2"_s);

    // The bracketed part matches nothing, as no save time is below 0, so a1 and a5 remain. Grouped
    // the other way, with the time limit applied to both parts, the result would be empty.
    const auto some = await(db_->select(db_->articles(), {.where = Where::in(u"id"_s, {u"a1"_s, u"a5"_s}) ||
                                                                   (Where::isNull(u"cover_image"_s) &&
                                                                    Where::lt(u"saved_at"_s, qint64(0)))}));
    EXPECT_EQ(some.size(), 2u);
    // Column names are looked up in the table before they become part of the SQL. A name with a
    // quote in it is simply an unknown column, and the same goes for the sort terms below.
    EXPECT_EQ(failureKind(db_->select(db_->articles(), {.where = Where::eq(u"title\" OR 1 --"_s, u"x"_s)})),
              DatabaseError::Kind::UnknownColumn);
    EXPECT_EQ(failureKind(db_->select(db_->articles(), {.orderBy = {OrderTerm::asc(u"nope"_s)}})),
              DatabaseError::Kind::UnknownColumn);
}

// Two tables are read out of one result. The alias given to selectList() must also be used in the
// FROM clause and passed to read(), because it is how each table finds its own columns.
TEST_F(StatementsTest, JoinedRowsReadByTheirAlias)
{
    await(db_->insert(db_->collections(), CollectionsCompanion::insert(u"c1"_s, u"读书"_s, 1)));
    await(db_->insert(db_->articleCollections(), ArticleCollectionsCompanion::insert(u"a1"_s, u"c1"_s, 5)));
    await(db_->insert(db_->articleCollections(), ArticleCollectionsCompanion::insert(u"a1"_s, u"gone"_s, 6)));
    // The LEFT JOIN keeps a link whose collection is missing. Sorting by added_at makes rows[0]
    // the link to c1, at 5, and rows[1] the link to gone, at 6.
    const QString sql = u"SELECT "_s + db_->articleCollections().selectList(u"l") + u", "_s +
                        db_->collections().selectList(u"c") +
                        u" FROM article_collections l LEFT JOIN collections c ON c.id = l.collection_id "
                        u"WHERE l.article_id = ? ORDER BY l.added_at"_s;
    const auto rows = await(db_->query(sql, {u"a1"_s}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(db_->articleCollections().read(rows[0], u"l"),
              (ArticleCollectionRow{.articleId = u"a1"_s, .collectionId = u"c1"_s, .addedAt = 5}));
    EXPECT_EQ(db_->collections().read(rows[0], u"c").name, u"读书"_s);
    // The link to a collection that does not exist joins NULLs, which no collection row can hold.
    try {
        db_->collections().read(rows[1], u"c");
        FAIL() << "reading NULL into a NOT NULL field should fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::NullInNotNullColumn);
    }
}

// Uses the base fixture and makes the database itself, after the file has been prepared.
TEST_F(DatabaseTest, ANullInANotNullColumnFailsTheWholeRead)
{
    {
        // A file that holds a NULL title, which the current schema forbids.
        RawSqlite file(databasePath());
        // The table has no content_hash or image_hashes, which the typed select reads, so the
        // upgrade from version 11 has to add them. The title column is declared without NOT NULL
        // and lets the second row hold NULL.
        file.exec(
            u"CREATE TABLE articles (id TEXT NOT NULL, url TEXT NOT NULL DEFAULT '', title TEXT, author TEXT "
            u"NOT NULL DEFAULT '', source TEXT NOT NULL, published_at TEXT, content_path TEXT, excerpt TEXT "
            u"NOT NULL DEFAULT '', cover_image TEXT, status INTEGER NOT NULL DEFAULT 0, read_progress REAL "
            u"NOT "
            u"NULL DEFAULT 0.0, starred INTEGER NOT NULL DEFAULT 0, saved_at INTEGER NOT NULL, last_read_at "
            u"INTEGER, image_status INTEGER NOT NULL DEFAULT 0, sync_status TEXT NOT NULL DEFAULT 'pending', "
            u"remote_etag TEXT, remote_mtime TEXT, revision INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT "
            u"NULL DEFAULT '', is_removed INTEGER NOT NULL DEFAULT 0, content_synced INTEGER NOT NULL "
            u"DEFAULT "
            u"0, content_version INTEGER NOT NULL DEFAULT 0, local_content_version INTEGER NOT NULL DEFAULT "
            u"0, "
            u"PRIMARY KEY (id));"
            u"INSERT INTO articles (id, title, source, saved_at) VALUES ('a1', 'fine', 'manual', 1);"
            u"INSERT INTO articles (id, title, source, saved_at) VALUES ('a2', NULL, 'manual', 2);"
            u"PRAGMA user_version = 11;"_s);
    }
    auto db = makeDatabase();
    try {
        // Sorted by id, a1 is read without trouble before a2 fails. The caller gets the error and
        // not the one good row, so a partial result cannot pass for a full one.
        await(db->select(db->articles(), {.orderBy = {OrderTerm::asc(u"id"_s)}}));
        FAIL() << "the read should have failed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::NullInNotNullColumn);
        // The message names table and column, which is what is needed to find the damaged row.
        EXPECT_THAT(error.what(), testing::HasSubstr("articles.title"));
    }
    // The failure belongs to the row and not to the table: a select that leaves a2 out still
    // works.
    EXPECT_EQ(await(db->select(db->articles(), {.where = Where::eq(u"id"_s, u"a1"_s)})).size(), 1u);

    // The statement that failed half-way was reset: the same select reads from the first row again.
    await(db->execute(u"UPDATE articles SET title = 'mended' WHERE id = 'a2'"_s));
    const auto rows = await(db->select(db->articles(), {.orderBy = {OrderTerm::asc(u"id"_s)}}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, u"mended"_s);
}
