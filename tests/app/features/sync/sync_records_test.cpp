/*
 * Checks how article and collection records cross between JSON and database rows, and how the
 * record stores fold pulled records into what the device already holds. A typical test decodes a
 * JSON literal with a wire codec, hands the result to a store's persistRemote together with the
 * revision the caller last saw, then reads the tables back directly. The revision chains from step
 * to step, so inside a test the order of calls matters. Stores and codecs share one clock, which
 * makes every filled-in time exactly predictable.
 */
#include "account/src/utils/preferences.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/article_purge_rows.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "app/features/sync/article_sync_record.h"
#include "app/features/sync/collection_sync_record.h"
#include "app/features/sync/content_file_rows.h"
#include "app/features/sync/content_picture_check.h"
#include "tests/app/core/database/database_test_support.h"

using namespace Qt::StringLiterals;

namespace {

Json parsed(const char* text)
{
    return Json::parse(text);
}

// Gives the text with UTC offset that articles use for times, built by the same isoOffsetText
// helper, so expectations hold in whichever time zone the test runs.
QString localIso(qint64 ms)
{
    return isoOffsetText(MicrosecondTime(std::chrono::milliseconds(ms)));
}

// The stores take references to database_ and preferences_, and members are built in declaration
// order, so those two must stay declared above the stores. clock_ and home_ come from the base
// class and therefore exist before any of them.
class SyncRecordsTest : public DatabaseTest {
protected:
    SyncRecordsTest()
        : database_(makeDatabase())
        , preferences_(home_.path() + u"/prefs.conf"_s)
    {}

    // Reads the row afresh from the database on each call. The row must exist, since the optional
    // is dereferenced unchecked.
    ArticleRow storedArticle(const QString& id)
    {
        return *await(database_->selectFirst(database_->articles(), {.where = Where::eq(u"id"_s, id)}));
    }

    // Writes straight to the table, past ArticleRecordStore, so a test can set up a starting state
    // without the store's revision and merge rules taking part.
    void insertArticle(ArticleRow row)
    {
        await(database_->insert(database_->articles(), row.asWriteValues()));
    }

    // Returns the raw link rows of a collection, ordered by article id. There is no join with the
    // articles table, so links to articles without a row here are counted too.
    std::vector<ArticleCollectionRow> linksOf(const QString& collectionId)
    {
        return await(database_->select(database_->articleCollections(),
                                       {.where = Where::eq(u"collection_id"_s, collectionId),
                                        .orderBy = {OrderTerm::asc(u"article_id"_s)}}));
    }

    std::unique_ptr<AppDatabase> database_;
    Preferences preferences_;
    ArticleRecordStore articles_{*database_, clock_};
    ArticleWireCodec articleCodec_{clock_};
    CollectionRecordStore collections_{*database_, preferences_, clock_};
    CollectionWireCodec collectionCodec_{clock_};
};

// The baseline of a synced article. The two paths and localContentVersion 3 exist only on the
// device, so tests can see whether a pull preserves them; revision 2 is what the first
// persistRemote over this row must be given.
ArticleRow localArticle(const QString& id)
{
    ArticleRow row;
    row.id = id;
    row.title = u"本地标题"_s;
    row.source = u"generic"_s;
    row.savedAt = 1'700'000'000'000;
    row.contentPath = u"/data/articles/"_s + id + u"/content.md"_s;
    row.coverImage = u"/data/articles/"_s + id + u"/images/cover.png"_s;
    row.syncStatus = u"synced"_s;
    row.remoteEtag = u"e1"_s;
    row.revision = 2;
    row.updatedAt = u"2026-01-01T08:00:00.000"_s;
    row.localContentVersion = 3;
    return row;
}

} // namespace

TEST_F(SyncRecordsTest, AnArticleRecordCarriesItsStateInOrderAndTheSameTimeTextTheStoreCompares)
{
    ArticleRow row = localArticle(u"a1"_s);
    // With no updatedAt, the time has to fall back to savedAt, here 0, the epoch. Codec and store
    // must fall back alike, or the time compared would differ from the time sent.
    row.updatedAt.clear();
    row.savedAt = 0;
    row.publishedAt = std::nullopt;
    const Json encoded = articleCodec_.encode(row);
    EXPECT_EQ(encoded["updatedAt"], localIso(0).toStdString());
    EXPECT_EQ(articles_.updatedAtOf(row), localIso(0));
    // Collects the keys in the order the record yields them, so the comparison below fails on a
    // reordered field as well as on a missing or an extra one.
    std::vector<std::string> keys;
    for (const auto& [key, value] : encoded.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "url", "title", "author", "source", "excerpt",
                                              "publishedAt", "status", "readProgress", "starred", "savedAt",
                                              "lastReadAt", "imageStatus", "updatedAt", "revision",
                                              "isRemoved", "contentSynced", "contentVersion"}));
    // An unknown publication date is sent as an explicit null and the key stays, whereas the path
    // of the local file is not sent at all.
    EXPECT_TRUE(encoded["publishedAt"].is_null());
    EXPECT_FALSE(encoded.contains("contentPath"));
}

TEST_F(SyncRecordsTest, DecodingAnArticleFillsDefaultsAndRefusesUnsafeIdsAndWrongTypes)
{
    // Only the id is given, so everything checked below is a default, apart from the ETag, which
    // comes from the second argument and not from the JSON.
    const std::optional<ArticleRow> bare =
        articleCodec_.decode(parsed(R"({"id":"a1"})"), u"e9"_s, std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, u"未命名文章"_s);
    EXPECT_EQ(bare->source, u"generic"_s);
    EXPECT_EQ(bare->status, 0);
    EXPECT_EQ(bare->starred, 0);
    EXPECT_FALSE(bare->isRemoved);
    EXPECT_EQ(bare->revision, 0);
    // A record without any time gets the clock's present moment both as savedAt and as updatedAt.
    EXPECT_EQ(bare->savedAt, clock_.nowMs());
    EXPECT_EQ(bare->updatedAt, localIso(clock_.nowMs()));
    EXPECT_EQ(bare->syncStatus, u"synced"_s);
    EXPECT_EQ(bare->remoteEtag, u"e9"_s);

    const std::optional<ArticleRow> dated =
        articleCodec_.decode(parsed(R"({"id":"a2","updatedAt":"2026-02-03T04:05:06.789Z","starred":1.9})"),
                             std::nullopt, std::nullopt);
    ASSERT_TRUE(dated);
    // savedAt is missing from this record while updatedAt is present, so savedAt is taken from
    // updatedAt, down to the millisecond, and not from the clock.
    EXPECT_EQ(dated->savedAt, QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789), Qt::UTC).toMSecsSinceEpoch());
    // A fractional number is cut, not rounded: 1.9 becomes 1.
    EXPECT_EQ(dated->starred, 1);

    // An id that is empty, missing, or could leave its directory when used in a path yields no
    // record and no exception, so a caller has to check the optional.
    for (const char* unsafe :
         {R"({"id":""})", R"({"id":"../x"})", R"({"id":".."})", R"({"id":"a/b"})", R"({})"})
        EXPECT_FALSE(articleCodec_.decode(parsed(unsafe), std::nullopt, std::nullopt)) << unsafe;

    // A value of the wrong JSON type throws, in contrast to a bad id. No conversion is tried: the
    // string "1" is not a status and the number 1 is not a boolean.
    for (const char* wrong : {R"({"id":"a3","status":"1"})", R"({"id":"a3","isRemoved":1})",
                              R"({"id":"a3","readProgress":"0.5"})"}) {
        // A plain try block is used because the message matters too: it must contain the id, so
        // that the user can tell which record failed.
        try {
            (void)articleCodec_.decode(parsed(wrong), std::nullopt, std::nullopt);
            ADD_FAILURE() << wrong;
        } catch (const UserFacingError& error) {
            EXPECT_TRUE(error.message().contains(u"a3"_s)) << error.message().toStdString();
        }
    }
}

TEST_F(SyncRecordsTest, ThePulledArticleKeepsItsLocalFilesAndTheStoreRespectsLocalChanges)
{
    insertArticle(localArticle(u"a1"_s));
    ArticleRow remote = *articleCodec_.decode(
        parsed(R"({"id":"a1","title":"远端标题","starred":1,"revision":5,"publishedAt":null})"), u"e2"_s,
        u"2026-01-02T00:00:00.000"_s);
    // The second argument is the revision the caller read before pulling. It is 2, as in the
    // stored row, so the write goes through and the row takes the remote revision 5.
    EXPECT_TRUE(await(articles_.persistRemote(remote, 2)));
    ArticleRow stored = storedArticle(u"a1"_s);
    EXPECT_EQ(stored.title, u"远端标题"_s);
    EXPECT_EQ(stored.starred, 1);
    EXPECT_EQ(stored.revision, 5);
    // The remote record names no files, so the paths and the local content version have to come
    // from the row being replaced. Losing them would cut the article off from its text on disk.
    EXPECT_EQ(stored.contentPath, u"/data/articles/a1/content.md"_s);
    EXPECT_EQ(stored.coverImage, u"/data/articles/a1/images/cover.png"_s);
    EXPECT_EQ(stored.localContentVersion, 3);
    EXPECT_EQ(stored.remoteEtag, u"e2"_s);

    // A row changed since the run read it, or one that appeared meanwhile, is left alone.
    EXPECT_FALSE(await(articles_.persistRemote(remote, 4)));
    // nullopt says that the caller saw no row at all. As a1 exists, it counts as having appeared
    // meanwhile and the write is refused.
    EXPECT_FALSE(await(articles_.persistRemote(remote, std::nullopt)));
    // A new one is inserted as decoded.
    remote.id = u"a2"_s;
    // For an id with no row, nullopt is the matching expectation, and the same decoded record goes
    // in as a new row.
    EXPECT_TRUE(await(articles_.persistRemote(remote, std::nullopt)));
    // There was no earlier row to take a path from, so the new article has none.
    EXPECT_FALSE(storedArticle(u"a2"_s).contentPath);

    // Marking synced with no ETag keeps the known one; a revision moved on stays pending.
    await(database_->execute(u"UPDATE articles SET sync_status = 'pending' WHERE id = 'a1'"_s));
    // Revision 5 is the one the row still has, so the pending mark is cleared.
    await(articles_.markSynced(u"a1"_s, std::nullopt, 5));
    stored = storedArticle(u"a1"_s);
    EXPECT_EQ(stored.syncStatus, u"synced"_s);
    EXPECT_EQ(stored.remoteEtag, u"e2"_s);
    // The remote time is set from the clock at the moment of marking.
    EXPECT_EQ(stored.remoteMtime, isoLocalText(clock_.now()));
    await(database_->execute(u"UPDATE articles SET sync_status = 'pending' WHERE id = 'a1'"_s));
    // Here revision 4 was sent while the row is already at 5. Marking it synced would hide the
    // later change from the next run, so it stays pending.
    await(articles_.markSynced(u"a1"_s, u"e3"_s, 4));
    EXPECT_EQ(storedArticle(u"a1"_s).syncStatus, u"pending"_s);

    // Clearing the sync state touches the bookkeeping only.
    const ArticleRow before = storedArticle(u"a1"_s);
    await(articles_.clearSyncState());
    ArticleRow after = storedArticle(u"a1"_s);
    EXPECT_EQ(after.syncStatus, u"pending"_s);
    EXPECT_FALSE(after.remoteEtag);
    EXPECT_FALSE(after.remoteMtime);
    // Putting the three bookkeeping fields back to their old values lets one comparison of whole
    // rows prove that no other column was touched.
    after.syncStatus = before.syncStatus;
    after.remoteEtag = before.remoteEtag;
    after.remoteMtime = before.remoteMtime;
    EXPECT_EQ(after, before);
}

// The annotations of an article this device never had (their bundle came before the record, whose
// download failed) go when the record that arrives is the article's purge.
TEST_F(SyncRecordsTest, APurgeRecordOfAnArticleNeverHadHereTakesItsAnnotationsPulledBefore)
{
    // Both annotations point at a9, which has no row in the articles table at this point.
    await(database_->insert(database_->highlights(),
                            HighlightsCompanion::insert(u"h1"_s, u"a9"_s, u"划过的句子"_s, 1)));
    await(database_->insert(database_->articleNotes(),
                            ArticleNotesCompanion::insert(u"n1"_s, u"a9"_s, u"读后感"_s, 1)));
    ArticleRow purge = *articleCodec_.decode(
        parsed(R"({"id":"a9","title":"已彻底删除","status":-1,"isRemoved":true,"revision":4})"), u"e1"_s,
        u"2026-01-02T00:00:00.000"_s);
    // Asserted first, because everything after it tests the purge path and would mean nothing if
    // the decoded record were not recognised as a purge.
    ASSERT_TRUE(isPurgedTombstone(purge));
    // nullopt fits here although annotations are stored: the expectation concerns the article row
    // alone, and there is none.
    EXPECT_TRUE(await(articles_.persistRemote(purge, std::nullopt)));
    EXPECT_TRUE(isPurgedTombstone(storedArticle(u"a9"_s)));
    EXPECT_TRUE(await(database_->select(database_->highlights())).empty());
    EXPECT_TRUE(await(database_->select(database_->articleNotes())).empty());
}

// A purge that arrives takes the article out of its collections here, and the collection is read
// against the storage again (its copy there still lists the article) with a revision past that
// copy's; a pulled collection never lists a purged article again and goes up without it. The
// tombstone's files were never this device's to remove.
TEST_F(SyncRecordsTest, APurgeThatArrivesLeavesNoCollectionListingTheArticle)
{
    // Neither a1 nor a9 has an article row here, and the collection still keeps both as members.
    const CollectionSyncRecord listing =
        *collectionCodec_.decode(parsed(R"({"id":"c1","name":"读书","createdAt":10,"revision":3,
                   "items":[{"articleId":"a1","addedAt":3},{"articleId":"a9","addedAt":4}]})"),
                                 u"e1"_s, std::nullopt);
    ASSERT_TRUE(await(collections_.persistRemote(listing, std::nullopt)));
    const ArticleRow purge = *articleCodec_.decode(
        parsed(R"({"id":"a9","status":-1,"isRemoved":true,"contentSynced":true,"revision":4})"), u"e2"_s,
        std::nullopt);
    ASSERT_TRUE(await(articles_.persistRemote(purge, std::nullopt)));
    EXPECT_EQ(storedArticle(u"a9"_s).localContentVersion, ContentFileRows::kPurgedFilesGone);
    // Reads the collection anew at each use, so each check sees the present state. If the list
    // were empty, value(0) would give a default record and the comparison would fail without an
    // out-of-range access.
    const auto collection = [this] {
        return await(collections_.getAllIncludingRemoved()).value(0);
    };
    EXPECT_EQ(collection().items, (QList<CollectionItemWire>{{u"a1"_s, 3}}));
    // Without an ETag the next run cannot take the storage's copy for unchanged, and revision 4,
    // one past the 3 that was pulled, lets the local list without a9 win over that copy.
    EXPECT_FALSE(collection().row.remoteEtag);
    EXPECT_EQ(collection().row.revision, 4);

    const CollectionSyncRecord stale =
        *collectionCodec_.decode(parsed(R"({"id":"c1","name":"读书","createdAt":10,"revision":5,
                   "items":[{"articleId":"a9","addedAt":4},{"articleId":"a1","addedAt":3}]})"),
                                 u"e3"_s, std::nullopt);
    // The purge raised the collection to revision 4, so that is the revision to expect here. The
    // pulled record has 5 and lists a9 again; a9 is filtered out and the result stored as revision
    // 6, one past the copy that still names it.
    ASSERT_TRUE(await(collections_.persistRemote(stale, 4)));
    EXPECT_EQ(collection().items, (QList<CollectionItemWire>{{u"a1"_s, 3}}));
    EXPECT_FALSE(collection().row.remoteEtag);
    EXPECT_EQ(collection().row.revision, 6);
}

// A purged tombstone goes up although the storage never held its record only while annotations of
// the article may be there.
TEST_F(SyncRecordsTest, APurgedTombstoneNeverSentIsAnnouncedWhenItsAnnotationsMayHaveGoneUp)
{
    // Three pending tombstones that differ only in their traces: "annotated" has an annotation
    // sync state and no ETag, "bare" has neither, "sent" has both.
    for (const char* id : {"annotated", "bare", "sent"}) {
        ArticleRow tombstone = localArticle(QString::fromLatin1(id));
        tombstone.status = -1;
        tombstone.isRemoved = true;
        tombstone.syncStatus = u"pending"_s;
        // Comparing with a string_view compares the characters; two plain char pointers would
        // compare addresses.
        tombstone.remoteEtag = id == std::string_view("sent") ? std::optional(u"e1"_s) : std::nullopt;
        insertArticle(tombstone);
        if (id != std::string_view("bare"))
            await(database_->insert(database_->articleAnnotationSyncStates(),
                                    ArticleAnnotationSyncStatesCompanion::insert(QString::fromLatin1(id))));
    }
    // "bare" has no annotations to clear away and the ETag of "sent" shows that its record is
    // already known to the storage, so only "annotated" is left.
    EXPECT_EQ(await(articles_.removalsToAnnounce()), QSet<QString>{u"annotated"_s});
}

// A text's version and whether the storage holds it only grow, whichever side wins the record.
// A record names the pictures sent with its text; a record of an older build names none and still
// reads, and a list that is not one of names and hashes is left out without failing the record.
TEST_F(SyncRecordsTest, AnArticleRecordNamesThePicturesOfItsTextAndOlderRecordsStillRead)
{
    // The hashes in this test are 64 characters long; the shorter value "short" further down is
    // refused.
    const QString text(64, u'a');
    // The second name holds a percent escape, a space and a Chinese character, which shows that
    // names pass through both directions without being unescaped or changed.
    const ContentPictureCheck::PictureHashes pictures{{u"01.png"_s, QString(64, u'b')},
                                                      {u"x%2Fy 图.png"_s, QString(64, u'c')}};
    ArticleRow row = localArticle(u"a1"_s);
    row.contentHash = text;
    row.imageHashes = ContentPictureCheck::encodeHashes(pictures);
    const Json encoded = articleCodec_.encode(row);
    // The row keeps the list as encoded text, while the record carries it as a JSON object of name
    // to hash, not as a string with JSON inside.
    EXPECT_EQ(encoded["imageHashes"],
              (Json{{"01.png", std::string(64, 'b')}, {"x%2Fy 图.png", std::string(64, 'c')}}));
    const std::optional<ArticleRow> decoded = articleCodec_.decode(encoded, std::nullopt, std::nullopt);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(ContentPictureCheck::decodeHashes(decoded->imageHashes.value_or(QString())), pictures);

    // The picture list belongs to the text that contentHash names. Without that hash it would
    // describe no particular text, so it is not sent.
    row.contentHash = std::nullopt;
    EXPECT_FALSE(articleCodec_.encode(row).contains("imageHashes"));

    // The literal is left without its closing brace, so that each variant can end it with or
    // without an imageHashes field.
    const std::string named = R"({"id":"a1","contentHash":")" + text.toStdString() + R"(")";
    // In turn: no list, an array in place of an object, a hash of the wrong length, and a number
    // as the hash.
    for (const std::string& older :
         {named + "}", named + R"(,"imageHashes":["01.png"]})",
          named + R"(,"imageHashes":{"01.png":"short"}})", named + R"(,"imageHashes":{"01.png":7}})"}) {
        const std::optional<ArticleRow> read =
            articleCodec_.decode(parsed(older.c_str()), std::nullopt, std::nullopt);
        ASSERT_TRUE(read) << older;
        // The text's own hash survives a bad picture list. Only the list is dropped, and nothing
        // throws, unlike a wrong type in status or readProgress.
        EXPECT_EQ(read->contentHash, text);
        EXPECT_FALSE(read->imageHashes) << older;
    }
}

TEST_F(SyncRecordsTest, AnArticlesTextFactsSurviveEitherSideWinningTheRecord)
{
    // The facts are written in the order version, whether the storage holds the text, hash,
    // pictures; those left out are unset.
    struct Case {
        ArticleTextFacts local;
        ArticleTextFacts remote;
        ArticleTextFacts merged;
    };
    // A higher version wins together with its own flag: {2, false} against {1, true} stays {2,
    // false}, since the storage holds only the older text. At equal versions the flag is true if
    // either side has it. Between two different names the one later in the alphabet wins, so "bb"
    // beats "aa" whichever side holds it, and two devices merging in opposite directions agree.
    for (const Case& c :
         {Case{{2, false}, {1, true}, {2, false}}, Case{{1, true}, {2, false}, {2, false}},
          Case{{2, false}, {2, true}, {2, true}}, Case{{2, true}, {2, false}, {2, true}},
          Case{{0, false}, {0, false}, {0, false}},
          // The hash goes with its version; at one version a name wins over none
          // (an edit not yet sent) or an empty one (sent before texts were named),
          // and of two names both devices keep the same.
          Case{{3, true, u"aa"_s}, {2, true, u"bb"_s}, {3, true, u"aa"_s}},
          Case{{3, false}, {4, true, u"bb"_s}, {4, true, u"bb"_s}},
          Case{{3, true, u"aa"_s}, {3, false, u"aa"_s}, {3, true, u"aa"_s}},
          Case{{3, false}, {3, true, u"bb"_s}, {3, true, u"bb"_s}},
          Case{{3, true, u""_s}, {3, true, u"bb"_s}, {3, true, u"bb"_s}},
          Case{{3, true, u"aa"_s}, {3, true, u""_s}, {3, true, u"aa"_s}},
          Case{{3, true, u"aa"_s}, {3, true, u"bb"_s}, {3, true, u"bb"_s}},
          Case{{3, true, u"bb"_s}, {3, true, u"aa"_s}, {3, true, u"bb"_s}},
          // The pictures go with their text; a record of an older build names none.
          Case{{3, true, u"aa"_s, u"p1"_s}, {3, true, u"aa"_s}, {3, true, u"aa"_s, u"p1"_s}},
          Case{{3, true, u"aa"_s}, {3, false, u"aa"_s, u"p1"_s}, {3, true, u"aa"_s, u"p1"_s}},
          Case{{3, true, u"aa"_s, u"p1"_s}, {3, true, u"bb"_s, u"p2"_s}, {3, true, u"bb"_s, u"p2"_s}},
          Case{{3, true, u"aa"_s, u"p2"_s}, {3, true, u"aa"_s, u"p1"_s}, {3, true, u"aa"_s, u"p2"_s}},
          Case{{4, false, u"aa"_s, u"p1"_s}, {3, true, u"bb"_s, u"p2"_s}, {4, false, u"aa"_s, u"p1"_s}}})
        EXPECT_EQ(mergedTextFacts(c.local, c.remote), c.merged)
            << c.local.version << c.remote.version << c.local.hash.value_or(u"-"_s).toStdString();

    // Pulled over a newer local text: the rest is taken, the text facts stay, and the row goes up
    // again past both revisions.
    ArticleRow local = localArticle(u"a1"_s);
    // The local text is at version 3 while the record pulled below brings version 2 under a higher
    // revision, so neither side is newer in everything.
    local.contentVersion = 3;
    local.contentSynced = true;
    insertArticle(local);
    const ArticleRow older = *articleCodec_.decode(
        parsed(
            R"({"id":"a1","title":"远端标题","starred":1,"revision":5,"contentVersion":2,"contentSynced":true})"),
        u"e2"_s, std::nullopt);
    // The row was inserted with revision 2, hence the expectation of 2.
    EXPECT_TRUE(await(articles_.persistRemote(older, 2)));
    ArticleRow stored = storedArticle(u"a1"_s);
    EXPECT_EQ(stored.starred, 1);
    EXPECT_EQ(ArticleTextFacts::of(stored), (ArticleTextFacts{3, true}));
    // The local revision is 2 and the remote one 5, so the merged row gets 6. With 5 it would tie
    // with the remote copy, which lacks the newer text facts.
    EXPECT_EQ(stored.revision, 6);
    EXPECT_EQ(stored.syncStatus, u"pending"_s);
    // A remote record with the same facts is stored as it came.
    const ArticleRow same = *articleCodec_.decode(
        parsed(R"({"id":"a1","title":"再改","revision":9,"contentVersion":3,"contentSynced":true})"), u"e3"_s,
        std::nullopt);
    // The merge above left the row pending. Resetting it means that a pending status found below
    // could only come from this persistRemote.
    await(database_->execute(u"UPDATE articles SET sync_status = 'synced' WHERE id = 'a1'"_s));
    EXPECT_TRUE(await(articles_.persistRemote(same, 6)));
    // The merge changed nothing in the remote facts, so revision 9 is stored without adding one,
    // and nothing has to go up again.
    EXPECT_EQ(storedArticle(u"a1"_s).revision, 9);
    EXPECT_EQ(storedArticle(u"a1"_s).syncStatus, u"synced"_s);

    // The local record wins over a newer remote text: it takes the newer facts, here and in what it
    // pushes; a row changed since the run read it is left to the next run.
    stored = storedArticle(u"a1"_s);
    ArticleRow newer = same;
    newer.contentVersion = 4;
    newer.contentSynced = true;
    // absorbRemote takes the winning local row and the losing remote one. It returns the row to
    // push when it took something over, and nothing otherwise.
    const std::optional<ArticleRow> pushed = await(articles_.absorbRemote(stored, newer));
    ASSERT_TRUE(pushed);
    EXPECT_EQ(ArticleTextFacts::of(*pushed), (ArticleTextFacts{4, true}));
    EXPECT_EQ(pushed->title, u"再改"_s);
    EXPECT_EQ(ArticleTextFacts::of(storedArticle(u"a1"_s)), (ArticleTextFacts{4, true}));
    // Only the facts about the text moved to version 4. The device's own content version stays at
    // 3, because no new text has been written here.
    EXPECT_EQ(storedArticle(u"a1"_s).localContentVersion, 3);
    // The row already has the facts of version 4, so there is nothing left to absorb and no row
    // comes back.
    EXPECT_FALSE(await(articles_.absorbRemote(*pushed, newer)));
    // Version 5 would be worth absorbing, so the refusal below can only come from the revision,
    // which is set to 1 and no longer matches the stored row.
    newer.contentVersion = 5;
    stored.revision = 1;
    EXPECT_FALSE(await(articles_.absorbRemote(stored, newer)));
    EXPECT_EQ(storedArticle(u"a1"_s).contentVersion, 4);
}

TEST_F(SyncRecordsTest, ACollectionRecordCarriesItsMembersCoverAndUtcTimeText)
{
    // updatedAt is left unset, so both codec and store must derive it from createdAt:
    // 1700000000123 ms is 2023-11-14T22:13:20.123Z. Collections write UTC with a Z, where articles
    // write a local time with its offset.
    CollectionRow row;
    row.id = u"c1"_s;
    row.name = u"合集"_s;
    row.createdAt = 1'700'000'000'123;
    row.syncStatus = u"pending"_s;
    // The cover is given as an absolute path of this device. The record holds only the part below
    // the articles directory, a1/images/x.png, which also has a meaning on a device with another
    // home directory.
    const CollectionSyncRecord record{
        row, {{u"a1"_s, 5}, {u"a2"_s, 0}}, u"/home/u/Lumora/articles/a1/images/x.png"_s};
    const Json encoded = collectionCodec_.encode(record);
    // Compares the dumped text and not the parsed values, so the order of the keys is checked as
    // well.
    EXPECT_EQ(
        encoded.dump(),
        R"({"id":"c1","name":"合集","description":"","coverMode":"a1/images/x.png","createdAt":1700000000123,)"
        R"("updatedAt":"2023-11-14T22:13:20.123Z","revision":0,"isRemoved":false,)"
        R"("items":[{"articleId":"a1","addedAt":5},{"articleId":"a2","addedAt":0}]})");
    EXPECT_EQ(collections_.updatedAtOf(record), u"2023-11-14T22:13:20.123Z"_s);

    CollectionSyncRecord removed = record;
    // The record still has its members and cover in memory. Setting isRemoved alone must make the
    // codec send an empty list and a null cover.
    removed.row.isRemoved = true;
    const Json tomb = collectionCodec_.encode(removed);
    EXPECT_TRUE(tomb["items"].empty());
    EXPECT_TRUE(tomb["coverMode"].is_null());
}

TEST_F(SyncRecordsTest, DecodingACollectionDropsBadMembersAndCoversAndFillsTimes)
{
    // The members cover a repeated id, an entry that is no object, an empty id, a path that climbs
    // out of its directory, and a fractional time.
    const std::optional<CollectionSyncRecord> record = collectionCodec_.decode(
        parsed(R"({"id":"c1","updatedAt":"2026-02-03T04:05:06.789Z","coverMode":"a1/images/x.png",
                   "items":[{"articleId":"a1","addedAt":3},{"articleId":"a1","addedAt":9},"x",{"articleId":""},
                            {"articleId":"../../etc"},{"articleId":"ghost","addedAt":1.5}]})"),
        u"e1"_s, std::nullopt);
    ASSERT_TRUE(record);
    const qint64 updated = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789), Qt::UTC).toMSecsSinceEpoch();
    // createdAt is absent, so it takes the value of updatedAt.
    EXPECT_EQ(record->row.createdAt, updated);
    EXPECT_EQ(record->row.updatedAt, updated);
    EXPECT_EQ(record->row.name, u"未命名合集"_s);
    // The first a1 wins, with addedAt 3 and not 9, and the 1.5 of "ghost" is cut to 1. Whether an
    // article exists here plays no part in decoding.
    EXPECT_EQ(record->items, (QList<CollectionItemWire>{{u"a1"_s, 3}, {u"ghost"_s, 1}}));
    EXPECT_EQ(record->coverMode, u"a1/images/x.png"_s);

    const std::optional<CollectionSyncRecord> timeless =
        collectionCodec_.decode(parsed(R"({"id":"c2"})"), {}, {});
    EXPECT_EQ(timeless->row.createdAt, clock_.nowMs());
    EXPECT_EQ(timeless->row.updatedAt, clock_.nowMs());

    // An absolute path, a path that climbs upwards and a bare id are no valid covers. The cover is
    // dropped and the collection itself still decodes.
    for (const char* cover : {R"("/etc/passwd")", R"("../x/images/y.png")", R"("a1")"}) {
        const std::string text = std::string(R"({"id":"c3","coverMode":)") + cover + "}";
        EXPECT_FALSE(collectionCodec_.decode(Json::parse(text), {}, {})->coverMode) << cover;
    }
    // This marker means that the user wants no cover. It has to survive decoding as it is, since
    // an absent value stands for the automatic cover.
    EXPECT_EQ(collectionCodec_.decode(parsed(R"({"id":"c3","coverMode":"__none__"})"), {}, {})->coverMode,
              CollectionCoverCodec::kNoCover);
    EXPECT_FALSE(collectionCodec_.decode(parsed(R"({"id":"../c"})"), {}, {}));
    EXPECT_THROW((void)collectionCodec_.decode(parsed(R"({"id":"c4","revision":"2"})"), {}, {}),
                 UserFacingError);
    // A member with a bad id is skipped, but a member whose addedAt has the wrong type fails the
    // whole record.
    EXPECT_THROW((void)collectionCodec_.decode(
                     parsed(R"({"id":"c4","items":[{"articleId":"a","addedAt":"1"}]})"), {}, {}),
                 UserFacingError);
}

TEST_F(SyncRecordsTest, APulledCollectionReplacesItsMembersAndCoverAndADeletedOneDropsThem)
{
    const CollectionSyncRecord first = *collectionCodec_.decode(
        parsed(R"({"id":"c1","name":"读书","createdAt":10,"revision":1,"coverMode":"a1/images/x.png",
                   "items":[{"articleId":"a1","addedAt":3},{"articleId":"nowhere","addedAt":4}]})"),
        u"e1"_s, std::nullopt);
    EXPECT_TRUE(await(collections_.persistRemote(first, std::nullopt)));
    EXPECT_EQ(linksOf(u"c1"_s).size(), 2u);
    // The cover is kept in the preferences under a key made from the collection id, not in the
    // database, so persistRemote has to keep two places in step.
    EXPECT_EQ(preferences_.getString(CollectionCoverCodec::prefKey(u"c1"_s)), u"a1/images/x.png"_s);
    QList<CollectionSyncRecord> all = await(collections_.getAllIncludingRemoved());
    ASSERT_EQ(all.size(), 1);
    // Members come back with the latest addedAt first, 4 before 3, whereas linksOf sorts by
    // article id.
    EXPECT_EQ(all[0].items, (QList<CollectionItemWire>{{u"nowhere"_s, 4}, {u"a1"_s, 3}}));
    EXPECT_EQ(all[0].coverMode, u"a1/images/x.png"_s);

    // The automatic cover (null) removes the preference.
    const CollectionSyncRecord automatic = *collectionCodec_.decode(
        parsed(R"({"id":"c1","name":"读书","createdAt":10,"revision":2,"items":[{"articleId":"a1"}]})"),
        u"e2"_s, std::nullopt);
    EXPECT_TRUE(await(collections_.persistRemote(automatic, 1)));
    // The pulled list replaces the old one and is not merged with it: "nowhere" is missing from
    // the record, so its link goes.
    EXPECT_EQ(linksOf(u"c1"_s).size(), 1u);
    EXPECT_FALSE(preferences_.getString(CollectionCoverCodec::prefKey(u"c1"_s)));

    // The step before removed the preference. It is set again so that the check after the deletion
    // can show that the deletion clears it.
    preferences_.setString(CollectionCoverCodec::prefKey(u"c1"_s), CollectionCoverCodec::kNoCover);
    // The deletion record still names a member and a cover, which must not be written back.
    const CollectionSyncRecord deleted = *collectionCodec_.decode(
        parsed(R"({"id":"c1","createdAt":10,"revision":3,"isRemoved":true,"coverMode":"__none__",
                   "items":[{"articleId":"a1"}]})"),
        u"e3"_s, std::nullopt);
    EXPECT_TRUE(await(collections_.persistRemote(deleted, 2)));
    EXPECT_TRUE(linksOf(u"c1"_s).empty());
    EXPECT_FALSE(preferences_.getString(CollectionCoverCodec::prefKey(u"c1"_s)));
    // The collection's own row stays as a tombstone, so the deletion can still be told to other
    // devices; only its links and cover are gone.
    all = await(collections_.getAllIncludingRemoved());
    EXPECT_TRUE(all[0].row.isRemoved);
    EXPECT_TRUE(all[0].items.isEmpty());
}
