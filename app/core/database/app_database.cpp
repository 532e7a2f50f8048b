#include "app/core/database/app_database.h"

#include "account/src/log/caught_exception.h"
#include "app/core/database/search_index_schema.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/core/platform/data_folder_lock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// How often the drain looks at its deadline while it waits for events.
constexpr int kDrainTickMs = 20;

// Readers (an outside backup tool, a read-only sqlite3, our own readers of a reload) then never keep
// a commit waiting. A file that cannot switch (read-only, a file system without shared memory)
// stays in its journal mode: the busy timeout and the commit's retries still cover it.
void useWriteAheadLog(SqliteConnection& sqlite)
{
    try {
        sqlite.execute(u"PRAGMA journal_mode = WAL"_s);
    } catch (const DatabaseError&) {
        logCaught(u"Database"_s, u"the write-ahead log is not available: "_s, {.level = LogLevel::Warn});
    }
}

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
        // Only a file that opened whole: one that could not be set up is left as it was.
        useWriteAheadLog(sqlite);
    });
}

AppDatabase::~AppDatabase() = default;

QCoro::Task<> AppDatabase::open()
{
    QCoro::Task<> opening = connection_->execute([](SqliteConnection&) {});
    co_await std::move(opening);
}

QCoro::Task<LibraryHealth> AppDatabase::checkHealth()
{
    QCoro::Task<> opening = open();
    co_await std::move(opening);
    const QString dataDir = QFileInfo(filePath()).absolutePath();
    QCoro::Task<LibraryHealth> checking = run([dataDir](DbSession& session) {
        const QStorageInfo disk(dataDir);
        const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
        return library_health::check(session.connection(), dataDir, free);
    });
    co_return co_await std::move(checking);
}

void AppDatabase::noteFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& error) {
        const LibraryProblem problem = library_health::problemOf(error.kind());
        if (problem != LibraryProblem::None)
            Q_EMIT fileProblem(problem);
    } catch (...) {
        // Not the file's: the caller hears of it.
    }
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

namespace {

QCoro::Task<QString> lockedDatabasePath(std::shared_ptr<std::unique_ptr<DataFolderLock>> lock)
{
    QCoro::Task<QString> resolving = AppStoragePaths::resolveDataDirectory();
    const QString directory = co_await std::move(resolving);
    *lock = DataFolderLock::take(directory);
    co_return QDir(directory).filePath(AppStoragePaths::kDatabaseFileName);
}

} // namespace

std::shared_ptr<DatabaseConnection> lazyAppConnection()
{
    // Held by the connection's resolver, so for as long as the connection lives: a second program
    // on the same folder fails its opening, and with it everything that would run on the library.
    auto lock = std::make_shared<std::unique_ptr<DataFolderLock>>();
    return DatabaseConnection::create([lock] { return lockedDatabasePath(lock); });
}
