#pragma once

#include "app/core/database/sql_value.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TableSchema;

// A WHERE condition over one table's columns. Values always travel as bound arguments; column
// names are checked against the table's description before the statement is built.
class Where {
public:
    // Every row.
    static Where all() { return {}; }
    // column = value; a NULL value tests IS NULL.
    static Where eq(const QString& column, const SqlValue& value);
    static Where ne(const QString& column, const SqlValue& value);
    static Where lt(const QString& column, const SqlValue& value);
    static Where le(const QString& column, const SqlValue& value);
    static Where gt(const QString& column, const SqlValue& value);
    static Where ge(const QString& column, const SqlValue& value);
    static Where isNull(const QString& column);
    static Where isNotNull(const QString& column);
    // column IN (…); an empty list matches nothing.
    static Where in(const QString& column, const std::vector<SqlValue>& values);

    Where operator&&(const Where& other) const;
    Where operator||(const Where& other) const;
    Where operator!() const;

    bool matchesAll() const { return sql_.isEmpty(); }
    const QString& sql() const { return sql_; }
    const std::vector<SqlValue>& arguments() const { return arguments_; }
    const QStringList& columns() const { return columns_; }

    // Throws DatabaseError (UnknownColumn) when a column is not one of `table`'s.
    void checkAgainst(const TableSchema& table) const;

private:
    static Where compare(const QString& column, const char* op, const SqlValue& value);

    QString sql_;
    std::vector<SqlValue> arguments_;
    QStringList columns_;
};

struct OrderTerm {
    QString column;
    bool descending = false;

    static OrderTerm asc(const QString& column) { return {column, false}; }
    static OrderTerm desc(const QString& column) { return {column, true}; }
};

struct SelectOptions {
    Where where = Where::all();
    std::vector<OrderTerm> orderBy = {};
    std::optional<qint64> limit = std::nullopt;
    std::optional<qint64> offset = std::nullopt;
};
