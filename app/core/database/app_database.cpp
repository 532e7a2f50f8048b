#include "app/core/database/app_database.h"

#include "app/core/database/search_index_schema.h"
#include "app/core/platform/app_storage_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// How often the drain looks at its deadline while it waits for events.
constexpr int kDrainTickMs = 20;

} // namespace

AppDatabase::AppDatabase(std::shared_ptr<DatabaseConnection> connection, Clock& clock, QObject* parent)
    : QObject(parent)
    , connection_(std::move(connection))
    , clock_(clock)
    , readingSessionsDao_(std::make_unique<ReadingSessionsDao>(*this))
    , syncSessionsDao_(std::make_unique<SyncSessionsDao>(*this))
{
    Clock* schemaClock = &clock_;
    connection_->setOpenStep([schemaClock](SqliteConnection& sqlite) {
        // A reload reads every article row and then the collections' members among them: with
        // SQLite's 2 MB page cache, a library of tens of thousands reads its pages from the file
        // again and again. The cache grows only as far as the file is read.
        sqlite.execute(u"PRAGMA cache_size = -65536"_s);
        SchemaMigration(*schemaClock).run(sqlite);
        SearchIndexSchema::prepare(sqlite);
    });
}

AppDatabase::~AppDatabase() = default;

QCoro::Task<> AppDatabase::open()
{
    QCoro::Task<> opening = connection_->execute([](SqliteConnection&) {});
    co_await std::move(opening);
}

bool AppDatabase::drain(std::chrono::milliseconds budget)
{
    const QDeadlineTimer deadline(budget);
    // A statement's completion may hand over the next one from the event loop (a repository
    // step, a watched select), so idle counts only once the posted events have run as well.
    const auto settled = [this] {
        if (jobsInFlight() > 0)
            return false;
        QCoreApplication::sendPostedEvents();
        return jobsInFlight() == 0;
    };
    // Wakes the wait below now and then, so the deadline is seen even when no event comes.
    QTimer tick;
    tick.start(kDrainTickMs);
    while (!settled()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QCoro::Task<int> AppDatabase::remove(const TableSchema& table, Where where)
{
    return run([&table, where = std::move(where)](DbSession& s) { return s.remove(table, where); });
}

QCoro::Task<int> AppDatabase::execute(QString sql, std::vector<SqlValue> arguments, QSet<QString> updates)
{
    return run([sql = std::move(sql), arguments = std::move(arguments),
                updates = std::move(updates)](DbSession& s) { return s.execute(sql, arguments, updates); });
}

QCoro::Task<std::vector<SqlRow>> AppDatabase::query(QString sql, std::vector<SqlValue> arguments)
{
    return run([sql = std::move(sql), arguments = std::move(arguments)](DbSession& s) {
        return s.query(sql, arguments);
    });
}

WatchedQuery<std::vector<SqlRow>> AppDatabase::watchQuery(QString sql, std::vector<SqlValue> arguments,
                                                          QSet<QString> readsFrom)
{
    return WatchedQuery<std::vector<SqlRow>>(
        *this, std::move(readsFrom), [sql = std::move(sql), arguments = std::move(arguments)](DbSession& s) {
            return s.query(sql, arguments);
        });
}

std::shared_ptr<DatabaseConnection> lazyAppConnection()
{
    return DatabaseConnection::create([]() -> QCoro::Task<QString> {
        QCoro::Task<QString> resolving = AppStoragePaths::resolveDataDirectory();
        const QString directory = co_await std::move(resolving);
        co_return QDir(directory).filePath(AppStoragePaths::kDatabaseFileName);
    });
}
