/*
 * Tests that a watched query delivers its rows once at the start and again after writes to the
 * tables it reads. The deliveries come asynchronously, so a test waits with waitFor for one that
 * must come, and drains the worker with a plain query before claiming that none came. Callbacks
 * store what they get in locals of the test, and the counts are compared after each step.
 */
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QTest>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;

namespace {

class WatchedQueryTest : public DatabaseTest {
protected:
    void SetUp() override { db_ = makeDatabase(); }

    // Lets every job already handed to the worker finish and deliver, so a delivery that would come
    // has come.
    void waitForWorker() { await(db_->query(u"SELECT 1"_s)); }

    std::unique_ptr<AppDatabase> db_;
    // Receiver the watches are bound to. Declared after db_, so it is destroyed first and is gone
    // by the time the database is torn down.
    QObject context_;
};

ArticlesCompanion article(const QString& id)
{
    return ArticlesCompanion::insert(id, u"t"_s, u"manual"_s, 1);
}

} // namespace

TEST_F(WatchedQueryTest, DeliversAgainAfterAWriteToItsTableAndNotAfterOthers)
{
    std::vector<std::vector<ArticleRow>> deliveries;
    auto watch = db_->watch(db_->articles(), {.where = Where::eq(u"is_removed"_s, false)});
    EXPECT_EQ(watch.tables(), QSet<QString>{u"articles"_s});
    WatchSubscription subscription =
        watch.listen(&context_, [&](const std::vector<ArticleRow>& rows) { deliveries.push_back(rows); });

    // The first, empty delivery has to arrive before the insert. Otherwise the insert could land
    // ahead of the first run, and that run would already contain the row.
    ASSERT_TRUE(waitFor([&] { return deliveries.size() == 1; }));
    EXPECT_TRUE(deliveries[0].empty());

    await(db_->insert(db_->articles(), article(u"a1"_s)));
    ASSERT_TRUE(waitFor([&] { return deliveries.size() == 2; }));
    ASSERT_EQ(deliveries[1].size(), 1u);
    EXPECT_EQ(deliveries[1][0].id, u"a1"_s);

    await(db_->insert(db_->highlights(), HighlightsCompanion::insert(u"h1"_s, u"a1"_s, u"q"_s, 1)));
    await(db_->execute(u"UPDATE highlights SET color = 'blue'"_s, {}, {u"highlights"_s}));
    // A delivery that must not come can't be waited for directly, so a query is queued behind both
    // highlight writes and awaited instead.
    waitForWorker();
    EXPECT_EQ(deliveries.size(), 2u);

    // A custom statement that declares the table wakes the watch too.
    await(db_->execute(u"UPDATE articles SET is_removed = 1"_s, {}, {u"articles"_s}));
    // The row a1 still exists but no longer matches is_removed = false, so the third delivery is
    // empty again.
    ASSERT_TRUE(waitFor([&] { return deliveries.size() == 3; }));
    EXPECT_TRUE(deliveries[2].empty());
}

TEST_F(WatchedQueryTest, StopsWhenTheSubscriptionOrTheContextGoes)
{
    int byHandle = 0;
    int byContext = 0;
    WatchSubscription handle =
        db_->watch(db_->articles()).listen(&context_, [&](const std::vector<ArticleRow>&) { ++byHandle; });
    auto shortLived = std::make_unique<QObject>();
    WatchSubscription kept =
        db_->watch(db_->articles()).listen(shortLived.get(), [&](const std::vector<ArticleRow>&) {
            ++byContext;
        });
    // Both watches must have made their first delivery here. From then on a count that stays at 1
    // means the insert below was not delivered.
    ASSERT_TRUE(waitFor([&] { return byHandle == 1 && byContext == 1; }));

    handle.cancel();
    shortLived.reset();
    await(db_->insert(db_->articles(), article(u"a1"_s)));
    waitForWorker();
    EXPECT_EQ(byHandle, 1);
    EXPECT_EQ(byContext, 1);
}

TEST_F(WatchedQueryTest, AFailingSelectIsDeliveredAsAnError)
{
    bool data = false;
    std::exception_ptr error;
    WatchSubscription subscription =
        db_->watchQuery(u"SELECT * FROM no_such_table"_s, {}, {u"no_such_table"_s})
            .listen(
                &context_, [&](const std::vector<SqlRow>&) { data = true; },
                [&](std::exception_ptr e) { error = e; });
    ASSERT_TRUE(waitFor([&] { return error != nullptr; }));
    EXPECT_FALSE(data);
    EXPECT_THROW(std::rethrow_exception(error), DatabaseError);
}

TEST_F(WatchedQueryTest, WritesThatArriveDuringARunAreFollowedByOneMoreRun)
{
    std::vector<std::size_t> sizes;
    WatchSubscription subscription = db_->watch(db_->articles()).listen(&context_, [&](const auto& rows) {
        sizes.push_back(rows.size());
    });
    // Five writes queue behind the first run; the last delivery must see all of them.
    std::vector<QCoro::Task<qint64>> writes;
    // The tasks are collected without being awaited, so all five inserts are under way before the
    // first is waited for.
    for (int i = 0; i < 5; ++i)
        writes.push_back(db_->insert(db_->articles(), article(u"a%1"_s.arg(i))));
    for (auto& write : writes)
        await(std::move(write));
    waitForWorker();
    ASSERT_TRUE(waitFor([&] { return !sizes.empty() && sizes.back() == 5; }));
    // The ceiling is one first run plus one for each write, 1 + 5 = 6. Writes that share a run
    // make it fewer, so the exact count depends on timing and only the last size is fixed.
    EXPECT_LE(sizes.size(), 6u);
}
