/*
 * Wraps one prepared SQLite statement: it is compiled in the constructor, given its arguments,
 * stepped row by row and read by column, then reset for the next use. Arguments must be bound
 * before the first step, as SQLite rejects a bind between a step and the next reset. Column reads
 * refer to the row of the latest step() that returned true. A failed prepare, bind or step ends in
 * fail(), which throws with the SQL text.
 */
#include "app/core/database/sqlite_statement.h"

#include "app/core/database/database_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept
{
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* db, const QString& sql, bool persistent)
    : db_(db)
    , sql_(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    // The tail pointer is null, so just the first statement in sql is compiled.
    // SqliteConnection::prepare asks for the persistent form for the statements it caches.
    const int code = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                                        persistent ? SQLITE_PREPARE_PERSISTENT : 0, &raw, nullptr);
    // Ownership comes before the checks, so a handle is finalized even when the constructor
    // throws.
    handle_.reset(raw);
    if (code != SQLITE_OK)
        fail(code);
    // SQLite reports success without a handle for text that holds just spaces or comments.
    if (!raw)
        throw DatabaseError(DatabaseError::Kind::Misuse, u"empty statement: "_s + sql);
}

void Statement::fail(int code) const
{
    // The extended code tells causes apart: a plain constraint error 19 may be 2067, a unique
    // violation. It describes the connection's latest failed call, so no other SQLite call may
    // come in between.
    const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
    const QString message = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    throw DatabaseError(DatabaseError::kindOf(extended), message + u" (in: "_s + sql_ + u')', extended);
}

void Statement::bind(int index, const SqlValue& value)
{
    sqlite3_stmt* s = handle_.get();
    int code = SQLITE_OK;
    if (const auto* integer = std::get_if<qint64>(&value)) {
        code = sqlite3_bind_int64(s, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        code = sqlite3_bind_double(s, index, *real);
    } else if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because utf8 dies at the end of
        // this branch.
        code = sqlite3_bind_text64(s, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    } else {
        code = sqlite3_bind_null(s, index);
    }
    if (code != SQLITE_OK)
        fail(code);
}

void Statement::bindAll(const std::vector<SqlValue>& values)
{
    // SQLite would read a missing argument as NULL without complaint, hence the count check before
    // anything is bound.
    if (int(values.size()) != sqlite3_bind_parameter_count(handle_.get()))
        throw DatabaseError(DatabaseError::Kind::Range, u"statement takes %1 arguments, %2 given (in: %3)"_s
                                                            .arg(sqlite3_bind_parameter_count(handle_.get()))
                                                            .arg(values.size())
                                                            .arg(sql_));
    // Parameters count from 1, whereas result columns count from 0.
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(int(i) + 1, values[i]);
}

bool Statement::step()
{
    const int code = sqlite3_step(handle_.get());
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(code);
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset() noexcept
{
    // sqlite3_reset repeats the last step's error, which step() has already thrown, so its result
    // is ignored. It also keeps the bindings; clearing them stops a cached statement from carrying
    // old arguments into its next use.
    sqlite3_reset(handle_.get());
    sqlite3_clear_bindings(handle_.get());
}

int Statement::columnCount() const
{
    return sqlite3_column_count(handle_.get());
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(handle_.get(), column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(handle_.get(), column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(handle_.get(), column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(handle_.get(), column);
}

QString Statement::text(int column) const
{
    // The text call comes first because it may convert the value to UTF-8, and the byte count must
    // be that of the converted text. QString copies the bytes before the next step or reset can
    // free them.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), column));
    return QString::fromUtf8(data, sqlite3_column_bytes(handle_.get(), column));
}

std::optional<qint64> Statement::optionalInt64(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(int64(column));
}

std::optional<QString> Statement::optionalText(int column) const
{
    // One call instead of a type check and a read: only NULL (or a failed allocation) gives no text.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), column));
    if (!data) {
        if (sqlite3_column_type(handle_.get(), column) != SQLITE_NULL)
            throw DatabaseError(DatabaseError::Kind::Generic, u"out of memory reading a text column"_s,
                                SQLITE_NOMEM);
        return std::nullopt;
    }
    return QString::fromUtf8(data, sqlite3_column_bytes(handle_.get(), column));
}

SqlValue Statement::value(int column) const
{
    switch (sqlite3_column_type(handle_.get(), column)) {
    case SQLITE_INTEGER:
        return int64(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_NULL:
        return {};
    // SqlValue has no blob alternative, so a blob lands here and is read as text.
    default:
        return text(column);
    }
}

SqlValue Statement::value(int column, SqlType type) const
{
    // Tested first because SQLite's typed readers turn NULL into 0 or a null pointer.
    if (isNull(column))
        return {};
    switch (type) {
    case SqlType::Text:
        return text(column);
    case SqlType::Real:
        return real(column);
    case SqlType::Integer:
        return int64(column);
    case SqlType::Boolean:
        return qint64(int64(column) != 0 ? 1 : 0);
    }
    return {};
}
