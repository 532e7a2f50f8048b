/*
 * Gives database tests a plain SQLite connection for preparing and inspecting files, and a trace
 * of what other connections do. The trace registers a hook that SQLite runs on each new
 * connection; the hook counts the opening and attaches a callback that logs each statement with
 * its thread. All traces share one log behind a mutex, since callbacks and tests may be on
 * different threads. Creating a trace clears that log, so two must not overlap.
 */
#include "tests/app/core/database/database_test_support.h"

#include <QMutex>
#include <sqlite3.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

RawSqlite::RawSqlite(const QString& path)
{
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open the fixture file");
}

RawSqlite::~RawSqlite()
{
    sqlite3_close(db_);
}

void RawSqlite::exec(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied first because sqlite3_free releases the buffer that error points
        // to.
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql.toStdString());
    }
}

std::vector<std::vector<std::optional<QString>>> RawSqlite::rows(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql.toStdString());
    std::vector<std::vector<std::optional<QString>>> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::optional<QString>> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // NULL becomes nullopt, which keeps it apart from an empty string. The type is read
            // before the text, since fetching text may convert the value.
            if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return result;
}

// A result without rows and a NULL value both give a null QString, so a caller cannot tell them
// apart.
QString RawSqlite::scalar(const QString& sql)
{
    const auto result = rows(sql);
    if (result.empty() || result.front().empty() || !result.front().front())
        return {};
    return *result.front().front();
}

// Reads the first column of each row and shows NULL as the text <null>, so the list keeps one
// entry per row.
QStringList RawSqlite::column(const QString& sql)
{
    QStringList values;
    for (const auto& row : rows(sql))
        values.append(row.front().value_or(u"<null>"_s));
    return values;
}

namespace {

struct TraceLog {
    QMutex mutex;
    int opens = 0;
    std::vector<SqliteTrace::Statement> statements;
};

TraceLog& traceLog()
{
    // A function static lives until the program ends, so a connection that outlasts its
    // SqliteTrace can still log.
    static TraceLog log;
    return log;
}

int onTrace(unsigned, void*, void* statement, void* sqlText)
{
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    // Holds the SQL with bound values filled in. SQLite may return null here, for instance when
    // memory runs out, hence the fallback below.
    char* expanded = sqlite3_expanded_sql(stmt);
    TraceLog& log = traceLog();
    QMutexLocker lock(&log.mutex);
    log.statements.push_back({QThread::currentThread(), QString::fromUtf8(static_cast<const char*>(sqlText)),
                              QString::fromUtf8(expanded ? expanded : "")});
    sqlite3_free(expanded);
    return 0;
}

// Runs inside sqlite3_open of every connection, on the opening thread.
int onOpen(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    {
        TraceLog& log = traceLog();
        QMutexLocker lock(&log.mutex);
        ++log.opens;
    }
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onTrace, nullptr);
    return SQLITE_OK;
}

using EntryPoint = void (*)();

} // namespace

SqliteTrace::SqliteTrace()
{
    TraceLog& log = traceLog();
    {
        QMutexLocker lock(&log.mutex);
        log.opens = 0;
        log.statements.clear();
    }
    // SQLite takes a parameterless function pointer but calls it with the arguments of onOpen, so
    // the cast is needed.
    sqlite3_auto_extension(reinterpret_cast<EntryPoint>(onOpen));
}

SqliteTrace::~SqliteTrace()
{
    // Later connections are no longer hooked, but those already open keep their trace callback.
    sqlite3_cancel_auto_extension(reinterpret_cast<EntryPoint>(onOpen));
}

int SqliteTrace::opens() const
{
    TraceLog& log = traceLog();
    QMutexLocker lock(&log.mutex);
    return log.opens;
}

// Returns a copy made under the lock, so a test can walk it while the worker keeps logging.
std::vector<SqliteTrace::Statement> SqliteTrace::statements() const
{
    TraceLog& log = traceLog();
    QMutexLocker lock(&log.mutex);
    return log.statements;
}

std::unique_ptr<AppDatabase> DatabaseTest::makeDatabase(const QString& path)
{
    return std::make_unique<AppDatabase>(DatabaseConnection::atPath(path), clock_);
}
