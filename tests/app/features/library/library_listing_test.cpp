/*
 * Checks that reading the library listing in parallel gives the same answer as reading it in
 * sequence. A large library is filled, listed once through readLibraryListing, and compared with
 * separate reads of the articles, collections, names and recycle bin. The last test looks at
 * reads_at_once directly: inside a transaction its reads share the session's connection, and an
 * exception in one read reaches the caller. The connection count in trace_ is the evidence that
 * reads really ran side by side.
 */
#include "app/core/database/reads_at_once.h"
#include "app/features/library/library_listing.h"
#include "app/features/library/library_snapshot.h"
#include "tests/app/features/library/collections_fixture.h"

#include <QThread>
#include <gmock/gmock.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class LibraryListingTest : public LibraryTest {
protected:
    // Enough rows to be read in stretches at once; saved times with ties, rows in the recycle bin
    // and a gap of deleted rowids, so that each stretch holds a different share.
    void fillLargeLibrary()
    {
        // One transaction for all the rows, since committing 12,000 inserts one by one would be
        // far slower.
        await(database_->transaction([](DbSession& s) {
            for (int i = 0; i < kArticles; ++i) {
                const QString id = u"a%1"_s.arg(i, 5, 10, QChar(u'0'));
                // Saved times repeat every 700 rows, so about 17 articles share each one and the
                // order among equals gets tested. Every eleventh article, from 0 on, is in the
                // recycle bin.
                s.insert(articlesTable(),
                         ArticlesCompanion::insert(id, u"文章 %1"_s.arg(i), u"generic"_s,
                                                   1'700'000'000'000 + qint64(i % 700) * 1000,
                                                   {.url = u"https://example.com/%1"_s.arg(i),
                                                    .status = qint64(i % 3),
                                                    .starred = qint64(i % 5 == 0),
                                                    .isRemoved = (i % 11 == 0)}));
            }
            s.execute(u"DELETE FROM \"articles\" WHERE \"rowid\" BETWEEN 2000 AND 3499"_s);
            for (const QString& collection : {u"col-1"_s, u"col-2"_s}) {
                s.insert(collectionsTable(), CollectionsCompanion::insert(collection, collection, 1));
                // The collections start at 1 and 2 and both step by 9, so no article is in both.
                // The memberships are added after the delete, so some name articles that are gone,
                // and both ways of reading must treat those alike.
                for (int i = collection.endsWith(u'1') ? 1 : 2; i < kArticles; i += 9) {
                    s.insert(articleCollectionsTable(),
                             ArticleCollectionsCompanion::insert(u"a%1"_s.arg(i, 5, 10, QChar(u'0')),
                                                                 collection, i));
                }
            }
        }));
    }

    static constexpr int kArticles = 12'000;
};

} // namespace

TEST_F(LibraryListingTest, ALargeLibraryReadAtOnceListsWhatOneReadAfterAnotherLists)
{
    fillLargeLibrary();
    // Taken after the filling, so that connections opened for it do not count.
    const int opensBefore = trace_.opens();
    const LibraryListing listing = runTask(readLibraryListing(repository_.store(), collections_));
    // The collections and the names on connections of their own; the articles in stretches too
    // where there is more than one core.
    const int stretchOpens = QThread::idealThreadCount() > 1 ? 1 : 0;
    // A lower bound only, because the number of stretches depends on the cores of the machine.
    EXPECT_GE(trace_.opens(), opensBefore + 2 + stretchOpens) << "the listing's reads ran at once";

    // Inside a transaction every read runs on the worker's own connection, one after the other.
    const QList<Article> oneRead =
        await(database_->transaction([](DbSession& s) { return readListedArticles(s); }));
    // Sizes first, and fatally, because front() and back() below need lists that are not empty and
    // equally long lists make a mismatch readable.
    ASSERT_EQ(oneRead.size(), listing.articles.size());
    // The ids are compared in order, so stretches joined wrongly or ties broken differently would
    // show.
    EXPECT_EQ(idsOf(listing.articles), idsOf(oneRead));
    EXPECT_EQ(listing.articles.front().title, oneRead.front().title);
    EXPECT_EQ(listing.articles.back().savedAt, oneRead.back().savedAt);

    const QList<CollectionOverview> collections = runTask(collections_.listCollections());
    ASSERT_EQ(listing.collections.size(), collections.size());
    for (qsizetype i = 0; i < collections.size(); ++i) {
        EXPECT_EQ(listing.collections[i].collection.id, collections[i].collection.id);
        EXPECT_EQ(listing.collections[i].articleCount, collections[i].articleCount);
        EXPECT_EQ(idsOf(listing.collections[i].preview), idsOf(collections[i].preview));
    }
    EXPECT_EQ(listing.primaryCollectionNames, runTask(collections_.primaryCollectionNamesOfLibrary()));
    EXPECT_EQ(listing.recycleBinCount, runTask(recycleBin_.recycleBinCount()));
    // Two equal zeros would prove nothing about the count.
    EXPECT_GT(listing.recycleBinCount, 0);
}

TEST_F(LibraryListingTest, ReadsInsideATransactionSeeItsWritesAndAFailedReadFailsThemAll)
{
    const auto count = [](DbSession& s) {
        auto statement = s.connection().prepare(u"SELECT COUNT(*) FROM \"articles\""_s);
        return statement->step() ? statement->int64(0) : -1;
    };
    const std::vector<qint64> seen = await(database_->transaction([&count](DbSession& s) {
        s.insert(articlesTable(), ArticlesCompanion::insert(u"a1"_s, u"文章"_s, u"generic"_s, 1));
        // Sized beforehand so that each read writes to its own element and the vector never grows
        // meanwhile.
        std::vector<qint64> counts(2);
        reads_at_once::run(s, {[&](DbSession& r) { counts[0] = count(r); },
                               [&](DbSession& r) {
                                   counts[1] = count(r);
                               }});
        return counts;
    }));
    // The inserted row is not committed yet, so a read on another connection would have counted 0.
    EXPECT_EQ(seen, (std::vector<qint64>{1, 1}));

    bool firstRan = false;
    // Uses run instead of transaction, so this failure is checked outside a transaction. The
    // exception must come through both reads_at_once::run and the awaited call with its type
    // intact.
    EXPECT_THROW(await(database_->run([&](DbSession& s) {
                     reads_at_once::run(s, {[&](DbSession&) { firstRan = true; },
                                            [](DbSession&) {
                                                throw std::runtime_error("disk gone");
                                            }});
                 })),
                 std::runtime_error);
    // Read after the await has ended, when the reads are over, so a plain bool is enough.
    EXPECT_TRUE(firstRan);
}
