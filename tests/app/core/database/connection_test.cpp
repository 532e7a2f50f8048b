/*
 * Drives AppDatabase through coroutine tasks to pin down how statements share one opening, which
 * thread runs them, in what order jobs go, and how transactions commit, roll back and announce
 * changes. Each test makes a database, starts tasks and drains them with runTask, which hands back
 * the result or rethrows the failure. Tasks start on creation, so several can be pending before
 * the first is drained. A SqliteTrace has to be created before the connection opens, because it
 * hooks only later openings.
 */
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ConnectionTest : public DatabaseTest {
protected:
    // A database whose data directory takes a while to resolve, as a real one may.
    std::unique_ptr<AppDatabase> makeSlowDatabase(const QString& path)
    {
        // The closure holds this and path, and a coroutine lambda reads its captures from the
        // closure, not from its own frame. Both the closure and the fixture must therefore live
        // until the co_return.
        auto connection = DatabaseConnection::create([this, path]() -> QCoro::Task<QString> {
            ++resolves_;
            QCoro::Task<> waiting = QCoro::sleepFor(30ms);
            co_await std::move(waiting);
            co_return path;
        });
        return std::make_unique<AppDatabase>(connection, clock_);
    }

    // Raised before the wait, so it counts resolutions that were started, including one that later
    // leads to a failed opening.
    int resolves_ = 0;
};

// Tells where a coroutine continues after a select, as opposed to where the select itself ran.
QCoro::Task<QThread*> threadAfterAwait(AppDatabase* db)
{
    QCoro::Task<std::vector<ArticleRow>> reading = db->select(db->articles());
    co_await std::move(reading);
    co_return QThread::currentThread();
}

// Catches only DatabaseError, so another exception type escapes to the test. If the task succeeds,
// the returned Generic could match a caller that expects Generic, but ADD_FAILURE has failed the
// test by then.
template <typename T>
DatabaseError::Kind failureKind(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const DatabaseError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the statement should have failed";
    return DatabaseError::Kind::Generic;
}

} // namespace

TEST_F(ConnectionTest, StatementsIssuedBeforeTheFileIsOpenShareOneOpening)
{
    SqliteTrace trace;
    auto db = makeSlowDatabase(databasePath());
    // Tasks start at once, so all three are waiting for the opening before any of them is awaited.
    auto first = db->query(u"SELECT 1 AS one"_s);
    auto second = db->select(db->articles());
    auto third = db->insert(db->collections(), CollectionsCompanion::insert(u"c1"_s, u"读书"_s, 1));

    EXPECT_EQ(runTask(std::move(first)).front().integer(u"one"), 1);
    EXPECT_TRUE(runTask(std::move(second)).empty());
    runTask(std::move(third));
    // One resolution and one sqlite3_open for three statements: the second and third waited for
    // the opening that the first had begun.
    EXPECT_EQ(resolves_, 1);
    EXPECT_EQ(trace.opens(), 1);
}

TEST_F(ConnectionTest, AFailedOpeningReachesEveryWaiterAndIsNotRetried)
{
    // A plain file where the folder should be: the database file cannot be opened.
    QFile blocker(home_.path() + u"/blocker"_s);
    // Opening for writing creates the file, which then stands as a parent folder in the database
    // path below.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto db = makeSlowDatabase(blocker.fileName() + u"/content.sqlite"_s);

    auto first = db->query(u"SELECT 1"_s);
    auto second = db->select(db->highlights());
    EXPECT_EQ(failureKind(std::move(first)), DatabaseError::Kind::CannotOpen);
    EXPECT_EQ(failureKind(std::move(second)), DatabaseError::Kind::CannotOpen);
    // This query is issued after the failure is known. It gets the same kind, and the count of 1
    // below shows that the path was not resolved again.
    EXPECT_EQ(failureKind(db->query(u"SELECT 1"_s)), DatabaseError::Kind::CannotOpen);
    EXPECT_EQ(resolves_, 1);
}

TEST_F(ConnectionTest, AFailureToResolveTheDataDirectoryReachesEveryWaiter)
{
    auto connection = DatabaseConnection::create([]() -> QCoro::Task<QString> {
        QCoro::Task<> waiting = QCoro::sleepFor(10ms);
        co_await std::move(waiting);
        // The co_await above makes this lambda a coroutine, so the exception is stored in its task
        // and surfaces where that task is awaited, not where the connection is created.
        throw std::runtime_error("cannot create the data directory");
    });
    AppDatabase db(connection, clock_);
    auto first = db.query(u"SELECT 1"_s);
    auto second = db.query(u"SELECT 2"_s);
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error);
    EXPECT_THROW(runTask(db.query(u"SELECT 3"_s)), std::runtime_error);
}

TEST_F(ConnectionTest, EverySqliteCallRunsOnTheWorkerAndResultsComeBackToTheCaller)
{
    SqliteTrace trace;
    auto db = makeDatabase();
    // The job returns the thread it runs on, giving a direct reading to compare with
    // workerThread() and with the traced statements.
    QThread* jobThread = runTask(db->run([](DbSession&) { return QThread::currentThread(); }));
    runTask(db->insert(db->articles(), ArticlesCompanion::insert(u"a1"_s, u"t"_s, u"manual"_s, 1)));
    runTask(db->transaction([](DbSession& s) {
        s.update(articlesTable(), ArticlesCompanion{.status = 1}, Where::eq(u"id"_s, u"a1"_s));
    }));
    QThread* resumedOn = runTask(threadAfterAwait(db.get()));

    ASSERT_NE(db->workerThread(), nullptr);
    EXPECT_NE(db->workerThread(), QThread::currentThread());
    EXPECT_EQ(jobThread, db->workerThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
    const auto statements = trace.statements();
    // Without a minimum, an empty trace would let the loop below pass without checking anything.
    ASSERT_GT(statements.size(), 20u); // the schema steps are among them
    for (const auto& statement : statements)
        EXPECT_EQ(statement.thread, db->workerThread()) << statement.sql.toStdString();
}

TEST_F(ConnectionTest, JobsRunOneAtATimeInTheOrderTheyWereHandedOver)
{
    auto db = makeDatabase();
    QMutex mutex;
    std::vector<int> order;
    int running = 0;
    int mostAtOnce = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 8; ++i) {
        // i is copied because the job may run after its iteration has ended. The rest is captured
        // by reference, which holds because each task is drained before these locals go away.
        tasks.push_back(db->run([&, i](DbSession&) {
            {
                QMutexLocker lock(&mutex);
                mostAtOnce = std::max(mostAtOnce, ++running);
            }
            // The sleep lies outside both locks. If the mutex were held across it, the mutex
            // itself would keep jobs apart and mostAtOnce would be 1 even with several running.
            QThread::msleep(2);
            QMutexLocker lock(&mutex);
            --running;
            order.push_back(i);
        }));
    }
    for (auto& task : tasks)
        runTask(std::move(task));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(mostAtOnce, 1);
}

TEST_F(ConnectionTest, ATransactionCommitsOrRollsBackAsAWhole)
{
    auto db = makeDatabase();
    QSignalSpy changes(db.get(), &AppDatabase::tablesChanged);

    EXPECT_THROW(runTask(db->transaction([](DbSession& s) {
                     s.insert(articlesTable(), ArticlesCompanion::insert(u"a1"_s, u"t"_s, u"manual"_s, 1));
                     throw std::runtime_error("abandon");
                 })),
                 std::runtime_error);
    EXPECT_TRUE(runTask(db->select(db->articles())).empty());
    // A rolled back transaction announces no table, although its insert had already run.
    EXPECT_EQ(changes.count(), 0);

    runTask(db->transaction([](DbSession& s) {
        s.insert(articlesTable(), ArticlesCompanion::insert(u"a1"_s, u"t"_s, u"manual"_s, 1));
        // An inner transaction that fails is undone alone.
        try {
            // The exception is caught inside the outer job, so the outer transaction goes on and
            // commits a1 while h1 is undone.
            s.transaction([&] {
                s.insert(highlightsTable(), HighlightsCompanion::insert(u"h1"_s, u"a1"_s, u"q"_s, 1));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
    }));
    EXPECT_EQ(runTask(db->select(db->articles())).size(), 1u);
    EXPECT_TRUE(runTask(db->select(db->highlights())).empty());
    ASSERT_EQ(changes.count(), 1);
    // One signal covers the whole transaction and names articles alone, since the highlights
    // insert did not survive.
    EXPECT_EQ(changes.front().front().value<QSet<QString>>(), QSet<QString>{u"articles"_s});
}

TEST_F(ConnectionTest, AFullDiskFailsTheWholeTransactionAndNothingAfterItCommits)
{
    auto db = makeDatabase();
    runTask(db->execute(u"CREATE TABLE filler (x BLOB)"_s));
    const qint64 pages = runTask(db->query(u"PRAGMA page_count"_s)).front().integer(u"page_count"_s);
    // A real SQLITE_FULL: the file may not grow past a few more pages.
    runTask(db->execute(u"PRAGMA max_page_count = %1"_s.arg(pages + 4)));

    std::vector<DatabaseError::Kind> failures;
    // Both inner errors are swallowed, so the job body returns normally. The DatabaseError
    // expected here comes from the outer transaction, which can no longer commit.
    EXPECT_THROW(runTask(db->transaction([&failures](DbSession& s) {
                     s.execute(u"INSERT INTO filler VALUES (x'01')"_s);
                     // 1 << 20 is 1,048,576 bytes. Four extra pages hold at most 262,144 bytes
                     // even at SQLite's largest page size of 65,536, so the first blob cannot fit,
                     // while 16 bytes would.
                     for (const int bytes : {1 << 20, 16}) {
                         try {
                             s.transaction(
                                 [&] { s.execute(u"INSERT INTO filler VALUES (zeroblob(?))"_s, {bytes}); });
                         } catch (const DatabaseError& error) {
                             failures.push_back(error.kind());
                         }
                     }
                 })),
                 DatabaseError);
    // The small write after the rollback is refused too, not committed on its own.
    EXPECT_EQ(failures, (std::vector{DatabaseError::Kind::Full, DatabaseError::Kind::Generic}));
    // Zero also covers the x'01' row, which was inserted before the disk filled up.
    EXPECT_EQ(runTask(db->query(u"SELECT COUNT(*) AS n FROM filler"_s)).front().integer(u"n"_s), 0);

    // The session is whole again for the next job.
    runTask(db->transaction([](DbSession& s) { s.execute(u"INSERT INTO filler VALUES (x'02')"_s); }));
    EXPECT_EQ(runTask(db->query(u"SELECT COUNT(*) AS n FROM filler"_s)).front().integer(u"n"_s), 1);
}

TEST_F(ConnectionTest, CustomStatementsAndSelectsTakeBoundArguments)
{
    auto db = makeDatabase();
    QSignalSpy changes(db.get(), &AppDatabase::tablesChanged);
    // Spliced into the SQL text, this value would close the literal and drop the table. Bound, it
    // comes back unchanged as an id.
    const QString hostile = u"x'); DROP TABLE articles; --"_s;
    runTask(db->execute(u"INSERT INTO articles (id, title, source, saved_at) VALUES (?, ?, ?, ?)"_s,
                        {hostile, u"t"_s, u"manual"_s, qint64(5)}, {u"articles"_s}));
    const auto rows = runTask(db->query(u"SELECT id, saved_at FROM articles WHERE id = ?"_s, {hostile}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().text(u"id"), hostile);
    EXPECT_EQ(rows.front().integer(u"saved_at"), 5);
    // The table set passed to execute leads to one signal, and the query that follows adds none.
    EXPECT_EQ(changes.count(), 1);
    // Two placeholders with one value give Range, not a sum with NULL.
    EXPECT_EQ(failureKind(db->query(u"SELECT ? + ?"_s, {qint64(1)})), DatabaseError::Kind::Range);
    EXPECT_EQ(failureKind(db->query(u"SELECT * FROM missing_table"_s)), DatabaseError::Kind::Generic);
}
