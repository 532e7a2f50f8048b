#include "account/src/async/detached_task.h"
#include "app/core/app_shutdown.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> addCollection(AppDatabase* db, QString id)
{
    QCoro::Task<qint64> inserting = db->insert(db->collections(), CollectionsCompanion::insert(id, id, 1));
    co_await std::move(inserting);
}

// A save of two statements, the second handed over only once the first has completed (a read
// before a write, a write and its bookkeeping).
QCoro::Task<> twoStepSave(AppDatabase* db)
{
    QCoro::Task<> first = addCollection(db, u"first-step"_s);
    co_await std::move(first);
    QCoro::Task<> second = addCollection(db, u"second-step"_s);
    co_await std::move(second);
}

QCoro::Task<> hangOnWorker(AppDatabase* db)
{
    QCoro::Task<> stuck = db->run([](DbSession&) { QThread::msleep(600); });
    co_await std::move(stuck);
}

// Starts a write as it goes away, the way an open reader saves its place.
class SavesOnItsWayOut : public QWidget {
public:
    SavesOnItsWayOut(AppDatabase& db, QString id, QWidget* parent)
        : QWidget(parent)
        , db_(db)
        , id_(std::move(id))
    {}
    ~SavesOnItsWayOut() override { startDetached(addCollection(&db_, id_), u"Test"_s); }

private:
    AppDatabase& db_;
    QString id_;
};

class AppShutdownTest : public DatabaseTest {};

} // namespace

TEST_F(AppShutdownTest, TheWindowsViewsGoFirstThenEveryAcceptedWriteCompletesAndTheFileCloses)
{
    std::unique_ptr<AppDatabase> db = makeDatabase();
    QMainWindow window;
    window.setCentralWidget(new SavesOnItsWayOut(*db, u"root-view"_s, nullptr));
    new SavesOnItsWayOut(*db, u"pushed-reader"_s, &window);
    // Accepted before the quit; its second step only exists once the event loop has run the first.
    startDetached(twoStepSave(db.get()), u"Test"_s);

    EXPECT_TRUE(AppShutdown::run(&window, *db, 10s));

    EXPECT_TRUE(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(db->jobsInFlight(), 0);
    auto late = db->query(u"SELECT 1"_s);
    try {
        await(std::move(late));
        ADD_FAILURE() << "a statement after the shutdown must not run";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::Closed);
    }
    RawSqlite file(databasePath());
    EXPECT_THAT(file.column(u"SELECT id FROM collections ORDER BY id"_s),
                testing::ElementsAre(u"first-step"_s, u"pushed-reader"_s, u"root-view"_s, u"second-step"_s));
}

TEST_F(AppShutdownTest, AStatementThatHangsDoesNotKeepTheProgramFromEnding)
{
    std::unique_ptr<AppDatabase> db = makeDatabase();
    await(db->query(u"SELECT 1"_s));
    startDetached(hangOnWorker(db.get()), u"Test"_s);

    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(AppShutdown::run(nullptr, *db, 100ms));
    // Closing still lets the statement on the worker end against the open file.
    EXPECT_LT(took.elapsed(), 3000);
}
