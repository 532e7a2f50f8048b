/*
 * Checks the value types behind the database tables: rows, which hold one stored record, and
 * companions, which mark the columns that are to be written. The fixture makes a new database
 * before a test, and its helper sends a companion through SQL and back as a row, so a default that
 * differs between the table and the row type shows up as a mismatch. The tests after that first
 * round trip work on values in memory: equality and hashing, JSON, text forms, copying with
 * changes, and two ways to turn a row into a companion. NULL columns are the recurring edge case.
 */
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;

namespace {

class RowsTest : public DatabaseTest {
protected:
    // Making the database opens nothing yet; the file and its schema come with the first
    // statement, so the tests that stay in memory do not create one.
    void SetUp() override { db_ = makeDatabase(); }

    // Inserts `values` and reads the table's only row back.
    template <typename Row, typename Changes>
    Row insertAndRead(const Table<Row, Changes>& table, const Changes& values)
    {
        await(db_->insert(table, values));
        const std::vector<Row> rows = await(db_->select(table));
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is
        // recorded here and the test runs on.
        EXPECT_EQ(rows.size(), 1u);
        // An empty result gives a default row, because front() on an empty vector is undefined
        // behaviour. The caller's comparison then fails as well, since the expected rows have
        // keys.
        return rows.empty() ? Row{} : rows.front();
    }

    // Returns the keys in iteration order. ordered_json keeps the order of insertion, where the
    // plain json type would sort by key, so comparing the result checks the order too.
    std::vector<std::string> jsonKeys(const nlohmann::ordered_json& json)
    {
        std::vector<std::string> keys;
        for (const auto& item : json.items())
            keys.push_back(item.key());
        return keys;
    }

    std::unique_ptr<AppDatabase> db_;
};

} // namespace

// Columns absent from the companion are filled by the table's DEFAULT clauses, while fields not
// named in the expected row take the defaults of the row type. Equality therefore holds only if
// both sets of defaults agree, for example 'red' in the table against the color written out here.
TEST_F(RowsTest, AnInsertOfTheRequiredColumnsOnlyTakesEveryDefault)
{
    EXPECT_EQ(insertAndRead(db_->articles(), ArticlesCompanion::insert(u"a1"_s, u"标题"_s, u"manual"_s, 100)),
              (ArticleRow{.id = u"a1"_s,
                          .url = u""_s,
                          .title = u"标题"_s,
                          .author = u""_s,
                          .source = u"manual"_s,
                          .excerpt = u""_s,
                          .savedAt = 100,
                          .syncStatus = u"pending"_s,
                          .updatedAt = u""_s}));
    EXPECT_EQ(insertAndRead(db_->highlights(), HighlightsCompanion::insert(u"h1"_s, u"a1"_s, u"q"_s, 5)),
              (HighlightRow{.id = u"h1"_s,
                            .articleId = u"a1"_s,
                            .quote = u"q"_s,
                            .type = u"straight"_s,
                            .color = u"red"_s,
                            .createdAt = 5,
                            .origin = u"manual"_s,
                            .anchorLang = u"orig"_s}));
    // No highlight "nowhere" exists and the insert still succeeds: the tables declare no foreign
    // keys, so a note may be stored without its highlight.
    EXPECT_EQ(
        insertAndRead(db_->highlightNotes(),
                      HighlightNotesCompanion::insert(u"n1"_s, u"nowhere"_s, u"c"_s, 6)),
        (HighlightNoteRow{.id = u"n1"_s, .highlightId = u"nowhere"_s, .content = u"c"_s, .createdAt = 6}));
    EXPECT_EQ(insertAndRead(db_->highlightAiThreads(),
                            HighlightAiThreadsCompanion::insert(u"t1"_s, u"h1"_s, 7, u"[]"_s)),
              (HighlightAiThreadRow{.id = u"t1"_s,
                                    .highlightId = u"h1"_s,
                                    .createdAt = 7,
                                    .status = u"complete"_s,
                                    .messagesJson = u"[]"_s}));
    EXPECT_EQ(insertAndRead(db_->articleNotes(), ArticleNotesCompanion::insert(u"an1"_s, u"a1"_s, u"c"_s, 8)),
              (ArticleNoteRow{.id = u"an1"_s, .articleId = u"a1"_s, .content = u"c"_s, .createdAt = 8}));
    EXPECT_EQ(insertAndRead(db_->articleAnnotationSyncStates(),
                            ArticleAnnotationSyncStatesCompanion::insert(u"a1"_s)),
              (AnnotationSyncStateRow{.articleId = u"a1"_s, .syncStatus = u"pending"_s}));
    EXPECT_EQ(
        insertAndRead(db_->collections(), CollectionsCompanion::insert(u"col-1"_s, u"读书"_s, 9)),
        (CollectionRow{.id = u"col-1"_s, .name = u"读书"_s, .createdAt = 9, .syncStatus = u"pending"_s}));
    EXPECT_EQ(insertAndRead(db_->articleCollections(),
                            ArticleCollectionsCompanion::insert(u"a1"_s, u"col-1"_s, 10)),
              (ArticleCollectionRow{.articleId = u"a1"_s, .collectionId = u"col-1"_s, .addedAt = 10}));
    // The id is not given. The key is AUTOINCREMENT and the table is empty, so SQLite hands out 1,
    // as it does for the sync session below.
    EXPECT_EQ(
        insertAndRead(db_->readingSessions(), ReadingSessionsCompanion::insert(u"a1"_s, 11, 12, 13)),
        (ReadingSessionRow{.id = 1, .articleId = u"a1"_s, .startedAt = 11, .endedAt = 12, .durationMs = 13}));
    EXPECT_EQ(insertAndRead(db_->syncSessions(),
                            SyncSessionsCompanion::insert(u"2026-01-15T10:00:00.000"_s, u"手动"_s, false)),
              (SyncSession{.id = 1, .startedAt = u"2026-01-15T10:00:00.000"_s, .trigger = u"手动"_s}));
}

TEST_F(RowsTest, RowsCompareAndHashByEveryField)
{
    const ArticleRow row{
        .id = u"a1"_s, .title = u"t"_s, .source = u"manual"_s, .readProgress = 0.5, .savedAt = 1};
    ArticleRow same = row;
    EXPECT_EQ(row, same);
    // Equal rows must hash alike or they could not be found again in a QHash. The reverse is not
    // checked, because different rows may share a hash.
    EXPECT_EQ(qHash(row), qHash(same));
    // Both 0.5 and 0.25 are exact in binary, so comparing them involves no rounding.
    EXPECT_NE(row, row.copyWith({.readProgress = 0.25}));
    EXPECT_NE(row, row.copyWith({.lastReadAt = qint64(0)})); // NULL differs from 0

    const HighlightRow highlight{.id = u"h"_s, .percentage = 0.5};
    EXPECT_NE(highlight, (HighlightRow{.id = u"h"_s, .percentage = 0.25}));
    EXPECT_EQ(qHash(highlight), qHash(HighlightRow{.id = u"h"_s, .percentage = 0.5}));
    EXPECT_NE((ArticleNoteRow{.id = u"n"_s}), (ArticleNoteRow{.id = u"n"_s, .isRemoved = true}));
    // The two links have the same composite key and differ in addedAt alone, so equality is about
    // the full contents and not about identity in the table.
    EXPECT_NE((ArticleCollectionRow{.articleId = u"a"_s, .collectionId = u"c"_s, .addedAt = 1}),
              (ArticleCollectionRow{.articleId = u"a"_s, .collectionId = u"c"_s, .addedAt = 2}));
}

TEST_F(RowsTest, ToJsonNamesTheFieldsInColumnOrder)
{
    const ArticleRow article{.id = u"a1"_s, .title = u"t"_s, .isRemoved = true};
    // The 26 names follow the column order of the articles table, in camel case. Comparing vectors
    // makes a missing, extra or moved field fail.
    EXPECT_EQ(
        jsonKeys(article.toJson()),
        (std::vector<std::string>{"id",          "url",           "title",          "author",
                                  "source",      "publishedAt",   "contentPath",    "excerpt",
                                  "coverImage",  "status",        "readProgress",   "starred",
                                  "savedAt",     "lastReadAt",    "imageStatus",    "syncStatus",
                                  "remoteEtag",  "remoteMtime",   "revision",       "updatedAt",
                                  "isRemoved",   "contentSynced", "contentVersion", "localContentVersion",
                                  "contentHash", "imageHashes"}));
    // In this JSON library a boolean does not equal a number, so a flag written as 1 would fail
    // here.
    EXPECT_EQ(article.toJson()["isRemoved"], true);
    // An unset field is written as null and its key stays. Reading a missing key of a non-const
    // object would insert null as well, so it is the key list above that proves the key is there.
    EXPECT_TRUE(article.toJson()["publishedAt"].is_null());

    const HighlightRow highlight{.id = u"h1"_s, .percentage = 0.5, .createdAt = 7};
    const auto json = highlight.toJson();
    EXPECT_TRUE(json["updatedAt"].is_null());
    EXPECT_EQ(json["isRemoved"], false);
    EXPECT_EQ(json["percentage"], 0.5);
    EXPECT_EQ(json["createdAt"], 7);

    const SyncSession run{
        .id = 3, .startedAt = u"2026-01-15T10:00:00.000"_s, .trigger = u"自动"_s, .success = true};
    // dump() without arguments writes compact text and leaves non-ASCII characters as UTF-8. The
    // string thus fixes order, types and null handling in one go.
    EXPECT_EQ(run.toJson().dump(),
              R"({"id":3,"startedAt":"2026-01-15T10:00:00.000","durationMs":0,"trigger":"自动","backend":"",)"
              R"("success":true,"pulled":0,"pushed":0,"skipped":0,"error":null})");
    EXPECT_EQ(jsonKeys(HighlightAiThreadRow{}.toJson()),
              (std::vector<std::string>{"id", "highlightId", "createdAt", "updatedAt", "model", "status",
                                        "messagesJson", "isRemoved"}));
}

TEST_F(RowsTest, TheTextFormsListFieldsAndColumnValues)
{
    const SyncSession run{.id = 3, .startedAt = u"s"_s, .trigger = u"手动"_s, .error = std::nullopt};
    // An empty string prints as nothing, as after "backend: ", while a missing value prints as
    // null, so the two can be told apart.
    EXPECT_EQ(run.toString(), u"SyncSession(id: 3, startedAt: s, durationMs: 0, trigger: 手动, backend: , "
                              u"success: false, pulled: 0, pushed: 0, skipped: 0, error: null)"_s);
    // A column set to a value and one left out print differently. The hidden rowid is listed too,
    // since this table has a text key and its rowid is a separate column.
    EXPECT_EQ(
        ArticleNotesCompanion::insert(u"n"_s, u"a"_s, u"c"_s, 1).toString(),
        u"ArticleNotesCompanion(id: ColumnValue(n), articleId: ColumnValue(a), content: ColumnValue(c), "
        u"createdAt: ColumnValue(1), updatedAt: ColumnValue.absent(), isRemoved: ColumnValue.absent(), "
        u"rowid: ColumnValue.absent())"_s);
    // There is no rowid entry here: an INTEGER PRIMARY KEY is itself the rowid in SQLite, so id
    // covers it.
    EXPECT_EQ((ReadingSessionsCompanion{.articleId = u"a"_s, .durationMs = 4}).toString(),
              u"ReadingSessionsCompanion(id: ColumnValue.absent(), articleId: ColumnValue(a), startedAt: "
              u"ColumnValue.absent(), endedAt: ColumnValue.absent(), durationMs: ColumnValue(4))"_s);
    EXPECT_TRUE(CollectionRow{}.toString().startsWith(u"CollectionRow(id: , name: , description: "_s));
}

// A change to a nullable field has three states: not mentioned keeps the old value, nullopt clears
// it, and a value replaces it. A plain optional could not tell the first two apart.
TEST_F(RowsTest, CopyWithTellsALeftAloneFieldFromOneSetToNull)
{
    const ArticleRow row{.id = u"a1"_s, .coverImage = u"c.png"_s, .status = 1, .lastReadAt = 5};
    const ArticleRow kept = row.copyWith({.status = 2});
    EXPECT_EQ(kept.coverImage, u"c.png"_s);
    EXPECT_EQ(kept.lastReadAt, 5);
    EXPECT_EQ(kept.status, 2);
    // Both nullable fields are cleared, and status stays at 1 because it is not mentioned.
    const ArticleRow cleared = row.copyWith({.coverImage = std::nullopt, .lastReadAt = std::nullopt});
    EXPECT_EQ(cleared.coverImage, std::nullopt);
    EXPECT_EQ(cleared.lastReadAt, std::nullopt);
    EXPECT_EQ(cleared.status, 1);

    const CollectionRow collection{.id = u"c"_s, .updatedAt = 9};
    EXPECT_EQ(collection.copyWith({.updatedAt = std::nullopt}).updatedAt, std::nullopt);
    EXPECT_EQ(collection.copyWith({.name = u"n"_s}).updatedAt, 9);
}

// The two conversions differ for NULL fields. toCompanion() marks them present with no value, so a
// write stores NULL; asWriteValues() leaves them absent, so an update keeps what is stored.
TEST_F(RowsTest, ToCompanionHoldsEveryColumnWhileWriteValuesLeaveNullsOut)
{
    const HighlightAiThreadRow thread{.id = u"t"_s, .highlightId = u"h"_s, .messagesJson = u"[]"_s};
    const HighlightAiThreadsCompanion all = thread.toCompanion();
    EXPECT_TRUE(all.model.present());
    // Present with an empty value means "write NULL", which is different from absent.
    EXPECT_EQ(all.model.value(), std::nullopt);
    EXPECT_TRUE(all.updatedAt.present());
    // The row has no field for the rowid, so even the full companion leaves it to SQLite.
    EXPECT_FALSE(all.rowid.present());

    const ArticleRow article{.id = u"a"_s, .contentPath = u"/p"_s};
    const ArticlesCompanion values = article.asWriteValues();
    EXPECT_TRUE(values.contentPath.present());
    EXPECT_FALSE(values.coverImage.present());
    EXPECT_FALSE(values.lastReadAt.present());
    // The status is still 0 here. Only NULL is left out, not a value that happens to equal the
    // default.
    EXPECT_TRUE(values.status.present());
    EXPECT_TRUE(article.toCompanion().coverImage.present());
}
