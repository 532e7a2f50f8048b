#include "app/core/database/sqlite_connection.h"

#include "app/core/database/database_error.h"

#include <QFile>
#include <QThread>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Enough for every statement text the app repeats; the cache is emptied when it grows past this.
constexpr std::size_t kStatementCacheLimit = 96;
// How long a statement waits for another connection (a backup tool, a read-only sqlite3, our own
// readers) to let go of the file before it reports the file busy.
constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void throwFor(sqlite3* db, int code, const QString& context)
{
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    throw DatabaseError(DatabaseError::kindOf(extended), message + u" ("_s + context + u')', extended);
}

} // namespace

StatementLease::StatementLease(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned)
    : statement_(statement)
    , inUse_(inUse)
    , owned_(std::move(owned))
{}

StatementLease::StatementLease(StatementLease&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr))
    , inUse_(std::exchange(other.inUse_, nullptr))
    , owned_(std::move(other.owned_))
{}

StatementLease::~StatementLease()
{
    if (statement_)
        statement_->reset();
    if (inUse_)
        *inUse_ = false;
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString& path)
{
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

std::unique_ptr<SqliteConnection> SqliteConnection::openReadOnly(const QString& path)
{
    return openWith(path, SQLITE_OPEN_READONLY);
}

std::unique_ptr<SqliteConnection> SqliteConnection::openWith(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    // The connection never leaves its thread, so SQLite's own per-connection mutex is not needed.
    const int code =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const int extended = db ? sqlite3_extended_errcode(db) : code;
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db);
        throw DatabaseError(DatabaseError::kindOf(extended), message + u" (opening "_s + path + u')',
                            extended);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
}

SqliteConnection::SqliteConnection(sqlite3* db)
    : db_(db)
    , owner_(QThread::currentThread())
{}

SqliteConnection::~SqliteConnection()
{
    cache_.clear();
    sqlite3_close_v2(db_);
}

void SqliteConnection::checkThread() const
{
    Q_ASSERT_X(QThread::currentThread() == owner_, "SqliteConnection", "used off its worker thread");
}

void SqliteConnection::execute(const QString& sql)
{
    checkThread();
    const int code = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throwFor(db_, code, u"in: "_s + sql);
}

StatementLease SqliteConnection::prepare(const QString& sql)
{
    checkThread();
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        if (found->second.inUse) // the same text is still being read further up the stack
            return StatementLease(nullptr, nullptr, std::make_unique<Statement>(db_, sql));
        found->second.inUse = true;
        return StatementLease(found->second.statement.get(), &found->second.inUse, nullptr);
    }
    if (cache_.size() >= kStatementCacheLimit)
        std::erase_if(cache_, [](const auto& entry) { return !entry.second.inUse; });
    auto statement = std::make_unique<Statement>(db_, sql, true);
    auto& entry = cache_[sql];
    entry.statement = std::move(statement);
    entry.inUse = true;
    return StatementLease(entry.statement.get(), &entry.inUse, nullptr);
}

int SqliteConnection::userVersion()
{
    auto statement = prepare(u"PRAGMA user_version"_s);
    statement->step();
    return int(statement->int64(0));
}

void SqliteConnection::setUserVersion(int version)
{
    // PRAGMA takes no bound parameters; the number is ours, never outside input.
    execute(u"PRAGMA user_version = %1"_s.arg(version));
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(db_);
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(db_) == 0;
}

bool SqliteConnection::isReadOnly() const
{
    return sqlite3_db_readonly(db_, "main") == 1;
}
