/*
 * Drives the collection store through its public calls and checks four kinds of trace: the rows in
 * the database, the stored cover preferences, the logged behaviour events and the count of change
 * announcements. The fixture holds a clock that the tests move by hand, so ids and times can be
 * compared exactly. A typical test inserts article rows, creates collections, marks a collection
 * as synced to get a known starting point, makes one call and then reads everything back. Two
 * parameterised suites put several writes and several cover preferences through the same steps.
 * The last test needs no database and checks only how cover paths are turned into their portable
 * form.
 */
#include "app/core/database/database_error.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "tests/app/features/library/collections_fixture.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using testing::ElementsAre;

namespace {

// Keeps the order of the list, so a comparison with ElementsAre checks the sorting as well as the
// membership.
QStringList idsOf(const QList<Collection>& collections)
{
    QStringList ids;
    for (const Collection& collection : collections)
        ids.append(collection.id);
    return ids;
}

// The calls of the store are coroutines. These helpers wait for the result, so a test reads as
// plain sequential steps.
class CollectionsTest : public LibraryTest {
protected:
    Collection create(const QString& name) { return await(collections_.createCollection(name)); }
    QList<CollectionOverview> overviews() { return await(collections_.listCollections()); }
    // Reads the whole listing anew on each call, so two calls around a write show its effect. The
    // result is empty when the id is not listed, and callers that use -> on it must pass a live
    // collection.
    std::optional<CollectionOverview> overviewOf(const QString& id)
    {
        for (const CollectionOverview& overview : overviews()) {
            if (overview.collection.id == id)
                return overview;
        }
        return std::nullopt;
    }
};

TEST_F(CollectionsTest, CreateTrimsAndStampsTheIdWithItsMillisecond)
{
    // Taken before the call. The clock does not move by itself, so the id and both times must
    // equal this value exactly.
    const qint64 now = clock_.nowMs();

    // Spaces, a tab and a newline surround the texts, so trimming has to cover more than the space
    // character.
    const Collection made = await(collections_.createCollection(u"  读书  "_s, u"\t好文章 \n"_s));

    EXPECT_EQ(made.id, u"col-"_s + QString::number(now));
    EXPECT_EQ(made.name, u"读书"_s);
    EXPECT_EQ(made.description, u"好文章"_s);
    EXPECT_EQ(made.createdAt.toMSecsSinceEpoch(), now);
    EXPECT_EQ(made.updatedAt, made.createdAt);
    const auto row = storedCollection(made.id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->name, u"读书"_s);
    EXPECT_EQ(row->description, u"好文章"_s);
    EXPECT_EQ(row->createdAt, now);
    EXPECT_EQ(row->updatedAt, now);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    // A new row starts at revision 0 and pending. Other tests count their writes from this value.
    EXPECT_EQ(row->revision, 0);
    EXPECT_FALSE(row->isRemoved);
    EXPECT_EQ(announcements_, 1);
    const auto events = behaviors("collection_created");
    // An assertion rather than an expectation, because the next line indexes the first event.
    ASSERT_EQ(events.size(), 1u);
    // The ordered JSON type keeps its keys in insertion order and compares them in that order, so
    // this fixes the key order too. The description is not part of the event.
    EXPECT_EQ(events[0]["input"], (nlohmann::ordered_json{{"id", made.id.toStdString()}, {"name", "读书"}}));
}

TEST_F(CollectionsTest, TwoCollectionsMadeInOneMillisecondGetTwoIds)
{
    // The clock stands still between the two.
    const Collection first = create(u"一"_s);
    const Collection second = create(u"二"_s);

    EXPECT_NE(first.id, second.id);
    // The id of the current millisecond is already taken, so the second collection moves on to the
    // next one: with the clock at 1000 the ids would be col-1000 and col-1001.
    EXPECT_EQ(second.id, u"col-"_s + QString::number(clock_.nowMs() + 1));
    EXPECT_TRUE(storedCollection(first.id).has_value());
    EXPECT_TRUE(storedCollection(second.id).has_value());
}

TEST_F(CollectionsTest, RenameWritesALiveCollectionOnly)
{
    const Collection made = create(u"旧名"_s);
    // Puts the row at revision 7 with the status "synced". A single write then shows as revision 8
    // and "pending", and no write at all leaves both values as they are.
    markSynced(made.id);
    // Without this step the updated time would equal the creation time, and the check on it below
    // would pass even if the rename never set it.
    clock_.advance(std::chrono::minutes(1));

    await(collections_.renameCollection(made.id, u" 新名 "_s, u" 说明 "_s));

    auto row = storedCollection(made.id);
    EXPECT_EQ(row->name, u"新名"_s);
    EXPECT_EQ(row->description, u"说明"_s);
    EXPECT_EQ(row->revision, 8);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    EXPECT_EQ(row->updatedAt, clock_.nowMs());
    EXPECT_EQ(behaviors("collection_renamed").size(), 1u);

    // Unknown and removed collections: no write, no event, no announcement.
    const int announced = announcements_;
    await(collections_.renameCollection(u"col-404"_s, u"x"_s, u""_s));
    await(collections_.deleteCollection(made.id));
    // Read after the delete, which raises the revision itself. Only the rename that follows may
    // not change it.
    const qint64 revision = storedCollection(made.id)->revision;
    await(collections_.renameCollection(made.id, u"复活"_s, u""_s));
    row = storedCollection(made.id);
    EXPECT_EQ(row->name, u"新名"_s);
    EXPECT_EQ(row->revision, revision);
    EXPECT_EQ(behaviors("collection_renamed").size(), 1u);
    EXPECT_EQ(announcements_, announced + 1); // the delete only
}

TEST_F(CollectionsTest, DeleteLeavesATombstoneWithoutLinksOrCover)
{
    insert(liveRow(u"a1"_s));
    insert(liveRow(u"a2"_s));
    const Collection kept = create(u"留下"_s);
    const Collection gone = create(u"删掉"_s);
    await(collections_.addToCollection(u"a1"_s, gone.id));
    await(collections_.addToCollection(u"a2"_s, gone.id));
    await(collections_.addToCollection(u"a1"_s, kept.id));
    // Gives the delete a stored preference to clear. Without it the check that the key is gone
    // would prove nothing.
    await(collections_.setCollectionCoverPreference(gone.id, CollectionCoverCodec::kNoCover));
    // Two links and the cover choice have each raised the revision, from 0 to 3, so the tombstone
    // is expected at 4.
    const qint64 revision = storedCollection(gone.id)->revision;

    await(collections_.deleteCollection(gone.id));

    const auto row = storedCollection(gone.id);
    // The row stays in the table, marked as removed and with its name intact, and it is pending
    // again so that the removal counts as a change still to be synced.
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->isRemoved);
    EXPECT_EQ(row->name, u"删掉"_s);
    EXPECT_EQ(row->revision, revision + 1);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    EXPECT_FALSE(preferences_.contains(CollectionCoverCodec::prefKey(gone.id)));
    // Article a1 was in both collections, so this shows that only the links of the deleted one
    // went away.
    EXPECT_THAT(idsOf(await(collections_.collectionsOfArticle(u"a1"_s))), ElementsAre(kept.id));
    EXPECT_TRUE(await(collections_.collectionsOfArticle(u"a2"_s)).isEmpty());
    EXPECT_EQ(await(collections_.collectionDetail(gone.id)), std::nullopt);
    // Asks the link table directly. The calls above leave out removed collections anyway, so they
    // could not tell deleted links from links that are merely hidden.
    EXPECT_EQ(
        await(database_->query(u"SELECT * FROM article_collections WHERE collection_id = ?"_s, {gone.id}))
            .size(),
        0u);
    // The member articles stay as they were.
    EXPECT_EQ(stored(u"a2"_s)->revision, 3);
    EXPECT_EQ(behaviors("collection_deleted").size(), 1u);

    // A second delete finds nothing live.
    const int announced = announcements_;
    await(collections_.deleteCollection(gone.id));
    EXPECT_EQ(storedCollection(gone.id)->revision, revision + 1);
    EXPECT_EQ(announcements_, announced);
}

TEST_F(CollectionsTest, LinkChangesTouchTheCollectionOnlyWhenALinkChanged)
{
    insert(liveRow(u"a1"_s));
    const Collection made = create(u"合集"_s);
    markSynced(made.id);
    // Moves the clock away from the creation time, so the times checked below can only come from
    // adding the link.
    clock_.advance(std::chrono::seconds(30));

    await(collections_.addToCollection(u"a1"_s, made.id));
    auto row = storedCollection(made.id);
    EXPECT_EQ(row->revision, 8);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    // A lower bound is enough here: the creation time lies 30 seconds earlier and would fail it.
    // The time of the link, in contrast, is compared exactly.
    EXPECT_GE(*row->updatedAt, clock_.nowMs());
    const auto links = await(database_->select(database_->articleCollections()));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].addedAt, clock_.nowMs());
    const auto added = behaviors("collection_article_added");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["input"],
              (nlohmann::ordered_json{{"article", "a1"}, {"collection", made.id.toStdString()}}));

    // Adding again and removing a link that is not there change nothing.
    const int announced = announcements_;
    // Back to revision 7 and "synced", so that even one needless touch by the next two calls would
    // show.
    markSynced(made.id);
    await(collections_.addToCollection(u"a1"_s, made.id));
    await(collections_.removeFromCollection(u"a2"_s, made.id));
    row = storedCollection(made.id);
    EXPECT_EQ(row->revision, 7);
    EXPECT_EQ(row->syncStatus, u"synced"_s);
    EXPECT_EQ(announcements_, announced);
    EXPECT_EQ(behaviors("collection_article_added").size(), 1u);
    EXPECT_TRUE(behaviors("collection_article_removed").empty());
    // Adding the same article twice leaves one link, not two.
    EXPECT_EQ(await(database_->select(database_->articleCollections())).size(), 1u);

    // This link does exist, so the removal counts as a change: one touch from 7 to 8, one event
    // and one announcement.
    await(collections_.removeFromCollection(u"a1"_s, made.id));
    row = storedCollection(made.id);
    EXPECT_EQ(row->revision, 8);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    EXPECT_TRUE(await(database_->select(database_->articleCollections())).empty());
    EXPECT_EQ(behaviors("collection_article_removed").size(), 1u);
    EXPECT_EQ(announcements_, announced + 1);
}

// Each collection write: one BEGIN … COMMIT holding all its statements, the revision raised by SQL.
struct CollectionWrite {
    const char* name;
    // Takes the collection id as an argument because the collection is created inside the test,
    // long after the parameter list has been built.
    std::function<QCoro::Task<>(CollectionStore&, const QString& collectionId)> write;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const CollectionWrite& value, std::ostream* out)
{
    *out << value.name;
}

class CollectionWrites : public CollectionsTest, public testing::WithParamInterface<CollectionWrite> {};

TEST_P(CollectionWrites, RunInOneTransactionAndRaiseTheRevisionInSql)
{
    insert(liveRow(u"a1"_s));
    insert(liveRow(u"a2"_s));
    const Collection made = create(u"合集"_s);
    // Writes the link straight into the table, which leaves the collection at revision 0. The
    // "remove" case needs an existing link, and the final revision check needs that untouched
    // start.
    link(u"a2"_s, made.id, 5);

    // The task is awaited inside the callback, so all its statements have run before the recording
    // ends.
    const QStringList run = statementsOf([&] { await(GetParam().write(collections_, made.id)); });

    ASSERT_FALSE(run.isEmpty());
    EXPECT_EQ(run.first(), u"BEGIN"_s);
    EXPECT_EQ(run.last(), u"COMMIT"_s);
    // Together with the checks on the first and last statement, this rules out a write split over
    // several transactions, where a failure in between could keep half of the change.
    EXPECT_EQ(run.count(u"BEGIN"_s), 1);
    for (const QString& statement : run) {
        if (statement.startsWith(u"UPDATE \"collections\""_s)) {
            // The database must do the addition. A revision read into the program and written back
            // as a number could overwrite an increase made in between.
            EXPECT_TRUE(statement.contains(u"\"revision\" = \"revision\" + 1"_s)) << statement.toStdString();
        }
    }
    // Exactly one increase from 0. This also covers what the loop cannot: with no UPDATE among the
    // statements, the loop would have nothing to check.
    EXPECT_EQ(storedCollection(made.id)->revision, 1);
}

// The last argument turns the name of each case into the suffix of its test name. GoogleTest
// requires these suffixes to be unique and to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Collections, CollectionWrites,
                         testing::Values(CollectionWrite{"rename",
                                                         [](CollectionStore& r, const QString& id) {
                                                             return r.renameCollection(id, u"新"_s, {});
                                                         }},
                                         CollectionWrite{"delete",
                                                         [](CollectionStore& r, const QString& id) {
                                                             return r.deleteCollection(id);
                                                         }},
                                         CollectionWrite{"add",
                                                         [](CollectionStore& r, const QString& id) {
                                                             // Article a1 has no link yet. An article that is
                                                             // already a member, such as a2, would change nothing
                                                             // and leave the revision at 0.
                                                             return r.addToCollection(u"a1"_s, id);
                                                         }},
                                         CollectionWrite{"remove",
                                                         [](CollectionStore& r, const QString& id) {
                                                             // Must name a2, the article that the test links
                                                             // beforehand. Removing a link that is not there does
                                                             // not touch the collection.
                                                             return r.removeFromCollection(u"a2"_s, id);
                                                         }},
                                         CollectionWrite{"cover",
                                                         [](CollectionStore& r, const QString& id) {
                                                             return r.setCollectionCoverPreference(
                                                                 id, CollectionCoverCodec::kNoCover);
                                                         }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectionsTest, AFailedTouchTakesTheNewLinkBackWithIt)
{
    insert(liveRow(u"a1"_s));
    const Collection made = create(u"合集"_s);
    // The trigger fires on updates of the collections table only, so inserting the link still
    // works and it is the touch of the collection that fails.
    await(database_->execute(u"CREATE TRIGGER refuse_touch BEFORE UPDATE ON collections "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    const int announced = announcements_;

    EXPECT_THROW(await(collections_.addToCollection(u"a1"_s, made.id)), DatabaseError);

    // The link and the touch share one transaction, so the error rolls both back. The announcement
    // and the event may follow only a committed write, hence their counts stay unchanged.
    EXPECT_TRUE(await(database_->select(database_->articleCollections())).empty());
    EXPECT_EQ(announcements_, announced);
    EXPECT_TRUE(behaviors("collection_article_added").empty());
}

TEST_F(CollectionsTest, ListingOrdersByLastChangeAndCountsLiveMembersOnly)
{
    // An empty database gives an empty list rather than an error.
    EXPECT_TRUE(overviews().isEmpty());

    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s, u"a4"_s, u"a5"_s})
        insert(liveRow(id));
    // The clock is never moved in this test, so the later place of a change has to be kept even
    // within one millisecond.
    const Collection older = create(u"旧"_s);
    const Collection newer = create(u"新"_s);
    // A collection that arrived without an updated time sorts last.
    await(database_->insert(database_->collections(),
                            CollectionsCompanion::insert(u"col-1"_s, u"无时间"_s, 9'999'999'999'999)));
    // Each link also touches the older collection, which lifts it above the newer one.
    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s, u"a4"_s, u"a5"_s})
        await(collections_.addToCollection(id, older.id));

    const auto list = overviews();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].collection.id, older.id); // touched last
    EXPECT_EQ(list[1].collection.id, newer.id);
    // Its created time is far larger than the others, so it would come first if the listing fell
    // back on that time when no updated time is set.
    EXPECT_EQ(list[2].collection.id, u"col-1"_s);
    EXPECT_EQ(list[0].articleCount, 5);
    // The preview stops at the three most recently added members, while the count covers all five
    // and the detail below lists them all.
    EXPECT_THAT(idsOf(list[0].preview), ElementsAre(u"a5"_s, u"a4"_s, u"a3"_s));
    EXPECT_EQ(list[1].articleCount, 0);
    EXPECT_TRUE(list[1].preview.isEmpty());
    EXPECT_EQ(list[2].collection.updatedAt, std::nullopt);

    const auto detail = await(collections_.collectionDetail(older.id));
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->collection.name, u"旧"_s);
    EXPECT_THAT(idsOf(detail->articles), ElementsAre(u"a5"_s, u"a4"_s, u"a3"_s, u"a2"_s, u"a1"_s));
    EXPECT_EQ(await(collections_.collectionDetail(u"col-404"_s)), std::nullopt);
}

TEST_F(CollectionsTest, ABinnedMemberLeavesCountsAndCoversAndComesBackInItsPlace)
{
    insert(liveRow(u"a1"_s));
    insert(liveRow(u"a2"_s));
    insert(liveRow(u"a3"_s));
    writeFile(u"a2"_s, u"images/01.jpg"_s, "jpg");
    writeFile(u"a1"_s, u"images/01.png"_s, "png");
    const Collection made = create(u"合集"_s);
    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s})
        await(collections_.addToCollection(id, made.id));
    const QString a2Cover = articlesDir() + u"/a2/images/01.jpg"_s;
    // Article a3 joined last but has no image, so the choice passes on to a2.
    EXPECT_EQ(overviewOf(made.id)->cover, a2Cover);

    // The article goes to the recycle bin and its link stays. That is why it can return to its old
    // position later on.
    await(repository_.deleteArticle(u"a2"_s));

    auto overview = overviewOf(made.id);
    EXPECT_EQ(overview->articleCount, 2);
    EXPECT_THAT(idsOf(overview->preview), ElementsAre(u"a3"_s, u"a1"_s));
    // With a2 out of the way, the next member that has an image supplies the cover.
    EXPECT_EQ(overview->cover, articlesDir() + u"/a1/images/01.png"_s);
    EXPECT_THAT(await(collections_.collectionCandidateImages(made.id)),
                ElementsAre(articlesDir() + u"/a1/images/01.png"_s));

    await(repository_.restore(u"a2"_s));

    overview = overviewOf(made.id);
    EXPECT_EQ(overview->articleCount, 3);
    // Article a2 is back between its neighbours. Had the restore linked it anew, it would stand
    // first.
    EXPECT_THAT(idsOf(overview->preview), ElementsAre(u"a3"_s, u"a2"_s, u"a1"_s));
    EXPECT_EQ(overview->cover, a2Cover);
}

TEST_F(CollectionsTest, CollectionsOfAnArticleAndItsPrimaryNameFollowTheLastJoin)
{
    insert(liveRow(u"a1"_s));
    insert(liveRow(u"a2"_s));
    insert(binnedRow(u"b1"_s));
    const Collection first = create(u"先"_s);
    const Collection second = create(u"后"_s);
    const Collection removed = create(u"已删"_s);
    // A binned article with the latest join time of all. It must still not turn up among the names
    // of the library.
    link(u"b1"_s, first.id, 9'999'999'999'999);
    await(collections_.addToCollection(u"a1"_s, first.id));
    await(collections_.addToCollection(u"a1"_s, second.id));
    await(collections_.addToCollection(u"a2"_s, first.id));
    await(collections_.addToCollection(u"a2"_s, removed.id));
    // Deleting drops the links; a link left by another writer to a removed collection is ignored.
    await(collections_.deleteCollection(removed.id));
    // This time is later than any other join of a2, so the removed collection would win as its
    // primary one if links to removed collections counted.
    link(u"a2"_s, removed.id, 9'999'999'999'999);

    EXPECT_THAT(idsOf(await(collections_.collectionsOfArticle(u"a1"_s))), ElementsAre(second.id, first.id));
    EXPECT_THAT(idsOf(await(collections_.collectionsOfArticle(u"a2"_s))), ElementsAre(first.id));

    const size_t before = trace_.statements().size();
    // The list repeats a1 and holds an id that does not exist. The answer has one entry for each
    // article that has a name, here two, and an unknown id simply has no entry.
    const auto names = await(collections_.primaryCollectionNames({u"a1"_s, u"a2"_s, u"a1"_s, u"a9"_s}));
    // One statement serves the whole list, however many articles it names.
    EXPECT_EQ(trace_.statements().size() - before, 1u);
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(names.value(u"a1"_s), u"后"_s);
    EXPECT_EQ(names.value(u"a2"_s), u"先"_s);
    // Of the whole library: the same, the article in the recycle bin left out.
    EXPECT_EQ(await(collections_.primaryCollectionNamesOfLibrary()), names);

    const size_t beforeEmpty = trace_.statements().size();
    EXPECT_TRUE(await(collections_.primaryCollectionNames({})).isEmpty());
    // For an empty list the database is not asked at all.
    EXPECT_EQ(trace_.statements().size(), beforeEmpty);
}

TEST_F(CollectionsTest, PrimaryNamesOfAWholeLibraryAreThoseOfItsPages)
{
    // More ids than one statement asks for by name: the names come from every link instead.
    QStringList ids;
    for (int i = 0; i < 1500; ++i)
        ids.append(u"a%1"_s.arg(i));
    // One transaction for all 1500 rows, which spares a commit for each of them.
    await(database_->transaction([&ids](DbSession& session) {
        for (const QString& id : ids)
            session.insert(articlesTable(), liveRow(id));
    }));
    const Collection first = create(u"一"_s);
    const Collection second = create(u"二"_s);
    const Collection gone = create(u"删"_s);
    await(database_->transaction([&](DbSession& session) {
        const auto link = [&session](const QString& articleId, const QString& collectionId, qint64 addedAt) {
            session.insert(articleCollectionsTable(),
                           ArticleCollectionsCompanion::insert(articleId, collectionId, addedAt));
        };
        // Join times in the first collection grow with the index, while those in the second stay
        // at 2000. Articles in both are the multiples of 15: a990 joined the first at 1990, so the
        // second wins, and a1005 joined it at 2005, so the first wins. A tie would need index
        // 1000, which is not a multiple of 3.
        for (int i = 0; i < 1500; i += 3)
            link(ids[i], first.id, 1000 + i);
        for (int i = 0; i < 1500; i += 5)
            link(ids[i], second.id, 2000);
        // These joins are the latest of all until the collection is deleted. Article a105 is in
        // all three collections and must then fall back to the second one, at 2000 against 1105.
        for (int i = 0; i < 1500; i += 7)
            link(ids[i], gone.id, 9000);
        // A link whose article does not exist. A search through every link comes across it and
        // must not add it to the answer.
        link(u"not-an-article"_s, first.id, 1);
    }));
    await(collections_.deleteCollection(gone.id));

    // The first id is given twice, which must not change the result.
    const QHash<QString, QString> whole =
        await(collections_.primaryCollectionNames(ids + QStringList{ids.first()}));
    QHash<QString, QString> paged;
    // Fifteen pages of 100 ids each, small enough to be asked for by name. Both ways of searching
    // have to agree on every article.
    for (qsizetype from = 0; from < ids.size(); from += 100)
        paged.insert(await(collections_.primaryCollectionNames(ids.mid(from, 100))));
    EXPECT_EQ(whole, paged);
    EXPECT_EQ(whole.value(u"a0"_s), u"二"_s);    // joined both, the second later
    EXPECT_EQ(whole.value(u"a1005"_s), u"一"_s); // joined both, the first later
    EXPECT_EQ(whole.value(u"a3"_s), u"一"_s);
    EXPECT_FALSE(whole.contains(u"a1"_s)); // none, or only the removed one (a7 too)
    EXPECT_FALSE(whole.contains(u"a7"_s));
    EXPECT_FALSE(whole.contains(u"not-an-article"_s));
}

TEST_F(CollectionsTest, CoverPreferenceIsStoredAsGivenTouchesAndLogs)
{
    insert(liveRow(u"a1"_s));
    const QString image = writeFile(u"a1"_s, u"images/02.jpg"_s, "jpg");
    const Collection made = create(u"合集"_s);
    markSynced(made.id);
    const QString key = CollectionCoverCodec::prefKey(made.id);

    await(collections_.setCollectionCoverPreference(made.id, image));
    // The store keeps the full path as given. Shortening it to the portable form is a separate
    // step of the codec.
    EXPECT_EQ(preferences_.getString(key), image);
    EXPECT_EQ(storedCollection(made.id)->revision, 8);
    EXPECT_EQ(storedCollection(made.id)->syncStatus, u"pending"_s);
    EXPECT_EQ(await(collections_.getCollectionCoverPreference(made.id)), image);

    await(collections_.setCollectionCoverPreference(made.id, std::nullopt));
    // Going back to the automatic cover removes the key instead of storing an empty value, and the
    // event then gives the mode as "auto".
    EXPECT_FALSE(preferences_.contains(key));
    EXPECT_EQ(await(collections_.getCollectionCoverPreference(made.id)), std::nullopt);
    const auto events = behaviors("collection_cover_changed");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["input"]["mode"], image.toStdString());
    EXPECT_EQ(events[1]["input"]["mode"], "auto");
}

TEST_F(CollectionsTest, ACoverOutsideTheArticleFoldersIsRefusedWithoutWriting)
{
    const Collection made = create(u"合集"_s);
    // The file really exists, so the refusal must come from where it lies and not from a failed
    // lookup.
    const QString outside = home_.makeFolder(u"elsewhere"_s) + u"/photo.jpg"_s;
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpg");
    file.close();
    const int announced = announcements_;

    // The relative path starts inside an article folder: the first ".." returns to the articles
    // folder and the next two climb out of it.
    for (const QString& path :
         {outside, u"https://example.com/a.jpg"_s, u"a1/../../../elsewhere/photo.jpg"_s}) {
        EXPECT_THROW(await(collections_.setCollectionCoverPreference(made.id, path)), std::invalid_argument)
            << path.toStdString();
    }

    // The path is checked before anything is written, so the preference, the revision and the
    // announcements all stay as they were.
    EXPECT_FALSE(preferences_.contains(CollectionCoverCodec::prefKey(made.id)));
    EXPECT_EQ(storedCollection(made.id)->revision, 0);
    EXPECT_EQ(announcements_, announced);
}

// The cover of a collection whose members are, most recently added first: a3 (no images), a2 (its
// own cover image only) and a1 (two image files).
struct CoverCase {
    const char* name;
    // The stored preference, with "<articles>" standing for this installation's articles folder
    // and "<home>" for the test's home.
    std::optional<QString> stored;
    // What getCollectionCoverPreference gives, and the cover of the listing ("" for none).
    QString preference;
    // An empty string stands for no value here, since the test turns an absent result into an
    // empty string before comparing.
    QString cover;
};

void PrintTo(const CoverCase& value, std::ostream* out)
{
    *out << value.name;
}

class CoverRules : public CollectionsTest, public testing::WithParamInterface<CoverCase> {
protected:
    // The placeholders are filled in while the test runs, because the folders belong to the
    // fixture and do not exist yet when the cases are listed. The text is copied first, as replace
    // changes the string it is called on.
    QString expand(const QString& text) const
    {
        return QString(text).replace(u"<articles>"_s, articlesDir()).replace(u"<home>"_s, home_.path());
    }
};

TEST_P(CoverRules, ResolveTheStoredPreferenceAndTheCover)
{
    insert(liveRow(u"a1"_s));
    ArticleRow withCover = liveRow(u"a2"_s);
    // No file is written at this path. The row alone is what offers the cover.
    withCover.coverImage = articlesDir() + u"/a2/cover.webp"_s;
    insert(withCover);
    insert(liveRow(u"a3"_s));
    writeFile(u"a1"_s, u"images/10.jpg"_s, "jpg");
    writeFile(u"a1"_s, u"images/02.jpg"_s, "jpg");
    // No article row and no membership exists for this folder. A chosen cover may lie in any
    // article folder, not just in that of a member.
    writeFile(u"1712"_s, u"images/03.jpg"_s, "jpg");
    QDir().mkpath(home_.path() + u"/outside/images"_s);
    // The file exists, so the cases that point at it are refused for its location. Otherwise they
    // could pass merely because nothing was found.
    QFile secret(home_.path() + u"/outside/images/secret.jpg"_s);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // A link inside the articles folder that leads out of it.
    ASSERT_TRUE(QFile::link(home_.path() + u"/outside"_s, articlesDir() + u"/escape"_s));
    const Collection made = create(u"合集"_s);
    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s})
        await(collections_.addToCollection(id, made.id));
    // Written straight into the preferences, because the setter of the store throws for paths
    // outside the articles folder. Here the reading side has to cope with whatever is stored.
    if (GetParam().stored)
        preferences_.setString(CollectionCoverCodec::prefKey(made.id), expand(*GetParam().stored));

    const auto preference = await(collections_.getCollectionCoverPreference(made.id));
    EXPECT_EQ(preference.value_or(QString()), expand(GetParam().preference));
    const auto cover = overviewOf(made.id)->cover;
    EXPECT_EQ(cover.value_or(QString()), expand(GetParam().cover));
    // The detail must give the same cover as the listing.
    EXPECT_EQ(await(collections_.collectionDetail(made.id))->cover, cover);
}

// What the members give without a usable choice: a3 has nothing to offer, and a2 has no image file
// but its own cover. The files of a1 are never reached.
const QString kAutomatic = u"<articles>/a2/cover.webp"_s;

// A path inside this articles folder stays the preference even when its file is gone; only the
// cover falls back. A path from another installation is carried over by its tail, and only if that
// file exists here: 03.jpg does, while 05.jpg does not and leaves no preference at all. Paths that
// lead outside and web addresses also count as no preference.
INSTANTIATE_TEST_SUITE_P(
    Collections, CoverRules,
    testing::Values(
        // No preference: the first local image of the most recently added member that has one; a
        // member with no image file offers its own cover image.
        CoverCase{"Automatic", std::nullopt, u""_s, kAutomatic},
        CoverCase{"NoneMeansNoImage", u"__none__"_s, u"__none__"_s, u""_s},
        CoverCase{"ChosenImage", u"<articles>/a1/images/10.jpg"_s, u"<articles>/a1/images/10.jpg"_s,
                  u"<articles>/a1/images/10.jpg"_s},
        CoverCase{"DeletedChoiceFallsBack", u"<articles>/a1/images/99.jpg"_s,
                  u"<articles>/a1/images/99.jpg"_s, kAutomatic},
        CoverCase{"PortableExisting", u"1712/images/03.jpg"_s, u"<articles>/1712/images/03.jpg"_s,
                  u"<articles>/1712/images/03.jpg"_s},
        CoverCase{"PortableMissing", u"1712/images/04.jpg"_s, u"<articles>/1712/images/04.jpg"_s, kAutomatic},
        CoverCase{"OtherInstallationRebased", u"/Users/someone/Lumora/articles/1712/images/03.jpg"_s,
                  u"<articles>/1712/images/03.jpg"_s, u"<articles>/1712/images/03.jpg"_s},
        CoverCase{"OtherInstallationWithoutCopyRefused",
                  u"/Users/someone/Lumora/articles/1712/images/05.jpg"_s, u""_s, kAutomatic},
        CoverCase{"WebAddress", u"https://img.example.com/c.jpg"_s, u""_s, kAutomatic},
        CoverCase{"ParentSegmentRefused", u"1712/../../../outside/images/secret.jpg"_s, u""_s, kAutomatic},
        CoverCase{"ExistingFileOutsideRefused", u"<home>/outside/images/secret.jpg"_s, u""_s, kAutomatic},
        CoverCase{"LinkOutOfTheFolderRefused", u"escape/images/secret.jpg"_s, u""_s, kAutomatic},
        CoverCase{"LocalPrefixRefused", u"/local/cover.jpg"_s, u""_s, kAutomatic}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectionsTest, AutomaticCoverSortsImageFilesByNameAndSkipsLinks)
{
    insert(liveRow(u"a1"_s));
    writeFile(u"a1"_s, u"images/b.jpg"_s, "b");
    writeFile(u"a1"_s, u"images/B.jpg"_s, "B");
    // By name "0.jpg" would sort before the letters, so a search that went into subfolders would
    // be noticed.
    writeFile(u"a1"_s, u"images/sub/0.jpg"_s, "0");
    // The link is named "A.jpg" to sort ahead of both real files. If links counted, it would
    // become the cover.
    ASSERT_TRUE(QFile::link(articlesDir() + u"/a1/images/b.jpg"_s, articlesDir() + u"/a1/images/A.jpg"_s));
    const Collection made = create(u"合集"_s);
    await(collections_.addToCollection(u"a1"_s, made.id));

    // Code-unit order puts "B" before "b"; the folder and the link are not images.
    EXPECT_EQ(overviewOf(made.id)->cover, articlesDir() + u"/a1/images/B.jpg"_s);
    EXPECT_THAT(await(collections_.collectionCandidateImages(made.id)),
                ElementsAre(articlesDir() + u"/a1/images/B.jpg"_s, articlesDir() + u"/a1/images/b.jpg"_s));
}

// Both linked members joined after a1, so an image reached through either link would be preferred
// to that of a1.
TEST_F(CollectionsTest, MemberFoldersThatAreLinksOutOfTheArticlesFolderGiveNoCover)
{
    const QString outside = home_.path() + u"/outside"_s;
    QDir().mkpath(outside + u"/folder/images"_s);
    QDir().mkpath(outside + u"/images"_s);
    for (const QString& file : {u"/folder/images/secret.jpg"_s, u"/images/secret.jpg"_s}) {
        QFile secret(outside + file);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    }
    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s})
        insert(liveRow(id));
    writeFile(u"a1"_s, u"images/01.jpg"_s, "jpg");
    // a2's folder, and a3's images folder, lead out of the articles folder.
    QDir().mkpath(articlesDir());
    ASSERT_TRUE(QFile::link(outside + u"/folder"_s, articlesDir() + u"/a2"_s));
    // Creates the folder of a3 as a real one, so that only the images folder inside it is a link.
    writeFile(u"a3"_s, u"content.md"_s, "# a3");
    ASSERT_TRUE(QFile::link(outside + u"/images"_s, articlesDir() + u"/a3/images"_s));
    const Collection made = create(u"合集"_s);
    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s})
        await(collections_.addToCollection(id, made.id));

    EXPECT_EQ(overviewOf(made.id)->cover, articlesDir() + u"/a1/images/01.jpg"_s);
    EXPECT_THAT(await(collections_.collectionCandidateImages(made.id)),
                ElementsAre(articlesDir() + u"/a1/images/01.jpg"_s));
}

TEST_F(CollectionsTest, ACoverIsKeptUntilItsMembersRowsOrChoiceChange)
{
    for (const QString& id : {u"a1"_s, u"a2"_s, u"a3"_s})
        insert(liveRow(id));
    // Article a2 joins after a1 and therefore supplies the first cover. The image of a1 is the one
    // to fall back on.
    const QString a2Image = writeFile(u"a2"_s, u"images/01.jpg"_s, "jpg");
    const QString a1Image = writeFile(u"a1"_s, u"images/01.png"_s, "png");
    const Collection made = create(u"合集"_s);
    for (const QString& id : {u"a1"_s, u"a2"_s})
        await(collections_.addToCollection(id, made.id));
    EXPECT_EQ(overviewOf(made.id)->cover, a2Image);

    // Files changed behind the rows' back are not looked at again while the inputs stay the same:
    // the listing reads no folder.
    ASSERT_TRUE(QFile::remove(a2Image));
    EXPECT_EQ(overviewOf(made.id)->cover, a2Image);
    EXPECT_EQ(await(collections_.collectionDetail(made.id))->cover, a2Image);

    // A write of the member's row resolves it again.
    await(repository_.toggleStar(u"a2"_s));
    EXPECT_EQ(overviewOf(made.id)->cover, a1Image);

    // So does a new member, and a new cover choice.
    const QString a3Image = writeFile(u"a3"_s, u"images/01.gif"_s, "gif");
    // The file alone would not be noticed. The new link changes the members, and a3 is then the
    // most recent one with an image.
    await(collections_.addToCollection(u"a3"_s, made.id));
    EXPECT_EQ(overviewOf(made.id)->cover, a3Image);
    await(collections_.setCollectionCoverPreference(made.id, a1Image));
    EXPECT_EQ(overviewOf(made.id)->cover, a1Image);
    await(collections_.setCollectionCoverPreference(made.id, CollectionCoverCodec::kNoCover));
    EXPECT_EQ(overviewOf(made.id)->cover, std::nullopt);
    // Clearing the choice returns to the automatic cover, which is a3 again and not the image
    // chosen before.
    await(collections_.setCollectionCoverPreference(made.id, std::nullopt));
    EXPECT_EQ(overviewOf(made.id)->cover, a3Image);

    // And a member leaving.
    await(collections_.removeFromCollection(u"a3"_s, made.id));
    EXPECT_EQ(overviewOf(made.id)->cover, a1Image);
}

TEST_F(CollectionsTest, CandidateImagesListEachPathOnceInMemberOrder)
{
    ArticleRow first = liveRow(u"a1"_s);
    first.coverImage = articlesDir() + u"/a1/images/01.jpg"_s; // also an image file: listed once
    insert(first);
    ArticleRow second = liveRow(u"a2"_s);
    second.coverImage = u"http://example.com/remote.jpg"_s; // web addresses are never covers
    insert(second);
    writeFile(u"a1"_s, u"images/01.jpg"_s, "1");
    writeFile(u"a1"_s, u"images/02.jpg"_s, "2");
    writeFile(u"a2"_s, u"images/01.jpg"_s, "3");
    const Collection made = create(u"合集"_s);
    await(collections_.addToCollection(u"a1"_s, made.id));
    await(collections_.addToCollection(u"a2"_s, made.id));

    // Article a2 comes first because it was added last. Within a member the files follow their
    // names, and the row's own cover does not repeat the file it points to.
    EXPECT_THAT(await(collections_.collectionCandidateImages(made.id)),
                ElementsAre(articlesDir() + u"/a2/images/01.jpg"_s, articlesDir() + u"/a1/images/01.jpg"_s,
                            articlesDir() + u"/a1/images/02.jpg"_s));
    // An unknown collection gives an empty list, not an error.
    EXPECT_TRUE(await(collections_.collectionCandidateImages(u"col-404"_s)).isEmpty());
}

// An input path and its expected portable form. An absent value means that there is no preference,
// or that the path is refused.
struct PortableCase {
    std::optional<QString> value;
    std::optional<QString> portable;
};

// The conversion works on the text alone, as none of these paths exist here. Backslashes become
// slashes, and what follows the last articles folder is kept. If nothing follows it, or there is
// no such folder, the path stays whole. In "1712/../../etc/passwd" the first ".." cancels 1712 and
// the second climbs out, so it is refused, while "..data.jpg" is an ordinary name that happens to
// start with dots.
TEST(CollectionCoverCodecTest, PortableFormKeepsTheTailAfterTheLastArticlesFolder)
{
    const std::vector<PortableCase> cases = {
        {std::nullopt, std::nullopt},
        {u""_s, std::nullopt},
        {u"__none__"_s, u"__none__"_s},
        {u"/Users/a/Library/Lumora/articles/1712/images/03.jpg"_s, u"1712/images/03.jpg"_s},
        {u"C:\\Users\\a\\Lumora\\articles\\1712\\images\\03.jpg"_s, u"1712/images/03.jpg"_s},
        {u"/x/articles/old/articles/1712/images/03.jpg"_s, u"1712/images/03.jpg"_s},
        {u"/x/articles/"_s, u"/x/articles/"_s},
        {u"1712/images/03.jpg"_s, u"1712/images/03.jpg"_s},
        {u"folder\\cover.jpg"_s, u"folder/cover.jpg"_s},
        {u"/srv/covers/c.jpg"_s, u"/srv/covers/c.jpg"_s},
        // A portable form that climbs out of the articles folder is refused.
        {u"/x/articles/1712/../../etc/passwd"_s, std::nullopt},
        {u"..\\..\\etc\\passwd"_s, std::nullopt},
        {u"1712/images/..data.jpg"_s, u"1712/images/..data.jpg"_s},
    };
    // The input is added to the message because all cases share one check, and a failure would not
    // otherwise show which one it was.
    for (const PortableCase& c : cases)
        EXPECT_EQ(CollectionCoverCodec::toPortable(c.value), c.portable)
            << c.value.value_or(u"<none>"_s).toStdString();
    // Fixes the exact key. Preferences already stored under it would no longer be found if the
    // prefix changed.
    EXPECT_EQ(CollectionCoverCodec::prefKey(u"col-17"_s), u"collection.cover.col-17"_s);
}

} // namespace
