#pragma once

#include "app/core/database/sql_value.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement. Failures throw DatabaseError with the code mapped to its kind.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql, bool persistent = false);

    // 1-based, as SQLite counts parameters.
    void bind(int index, const SqlValue& value);
    void bindAll(const std::vector<SqlValue>& values);

    // Advances to the next result row; false when the statement has finished.
    bool step();
    // Runs a statement that returns no rows to its end.
    void run();
    // Rewinds the statement and clears its bindings, ready for the next use.
    void reset() noexcept;

    int columnCount() const;
    QString columnName(int column) const;

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    std::optional<qint64> optionalInt64(int column) const;
    std::optional<QString> optionalText(int column) const;
    // The value by its storage class.
    SqlValue value(int column) const;
    // The value read as the declared type (NULL stays NULL).
    SqlValue value(int column, SqlType type) const;

    const QString& sql() const { return sql_; }

private:
    [[noreturn]] void fail(int code) const;

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };

    sqlite3* db_;
    QString sql_;
    std::unique_ptr<sqlite3_stmt, Finalizer> handle_;
};
