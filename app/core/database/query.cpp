/*
 * Builds WHERE conditions as SQL text, with the bound values and column names kept beside it. The
 * factories make single tests and the operators join them, adding the right side's arguments after
 * the left's so that each ? meets its own value. Empty text stands for the condition that matches
 * every row, which the operators handle apart. checkAgainst() holds the collected names against a
 * table's schema.
 */
#include "app/core/database/query.h"

#include "app/core/database/table_schema.h"

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString& identifier)
{
    return u'"' + identifier + u'"';
}

} // namespace

Where Where::compare(const QString& column, const char* op, const SqlValue& value)
{
    Where where;
    where.sql_ = quoted(column) + u' ' + QLatin1StringView(op) + u" ?"_s;
    where.arguments_.push_back(value);
    where.columns_.append(column);
    return where;
}

Where Where::eq(const QString& column, const SqlValue& value)
{
    // Comparing with NULL in SQL yields NULL, not true, hence the separate test. The :: reaches
    // the free function, which the member isNull would otherwise hide.
    return ::isNull(value) ? isNull(column) : compare(column, "=", value);
}

Where Where::ne(const QString& column, const SqlValue& value)
{
    // With a non-null value, rows whose column is NULL do not match either, because NULL <> 5 is
    // NULL.
    return ::isNull(value) ? isNotNull(column) : compare(column, "<>", value);
}

Where Where::lt(const QString& column, const SqlValue& value)
{
    return compare(column, "<", value);
}

Where Where::le(const QString& column, const SqlValue& value)
{
    return compare(column, "<=", value);
}

Where Where::gt(const QString& column, const SqlValue& value)
{
    return compare(column, ">", value);
}

Where Where::ge(const QString& column, const SqlValue& value)
{
    return compare(column, ">=", value);
}

Where Where::isNull(const QString& column)
{
    Where where;
    where.sql_ = quoted(column) + u" IS NULL"_s;
    where.columns_.append(column);
    return where;
}

Where Where::isNotNull(const QString& column)
{
    Where where;
    where.sql_ = quoted(column) + u" IS NOT NULL"_s;
    where.columns_.append(column);
    return where;
}

Where Where::in(const QString& column, const std::vector<SqlValue>& values)
{
    Where where;
    where.columns_.append(column);
    // "IN ()" is not standard SQL, so a constant false takes its place. The column was noted
    // before this, so checkAgainst() still tests its name.
    if (values.empty()) {
        where.sql_ = u"0"_s;
        return where;
    }
    QStringList marks;
    for (const SqlValue& value : values) {
        marks.append(u"?"_s);
        where.arguments_.push_back(value);
    }
    where.sql_ = quoted(column) + u" IN ("_s + marks.join(u", "_s) + u')';
    return where;
}

Where Where::operator&&(const Where& other) const
{
    if (matchesAll())
        return other;
    if (other.matchesAll())
        return *this;
    // The brackets keep each side's grouping: (a || b) && c becomes ((a) OR (b)) AND (c).
    Where where;
    where.sql_ = u'(' + sql_ + u") AND ("_s + other.sql_ + u')';
    where.arguments_ = arguments_;
    where.arguments_.insert(where.arguments_.end(), other.arguments_.begin(), other.arguments_.end());
    where.columns_ = columns_ + other.columns_;
    return where;
}

Where Where::operator||(const Where& other) const
{
    // One side that is true for every row makes the whole OR true, so the other side's arguments
    // and columns are dropped with its text.
    if (matchesAll() || other.matchesAll())
        return all();
    Where where;
    where.sql_ = u'(' + sql_ + u") OR ("_s + other.sql_ + u')';
    where.arguments_ = arguments_;
    where.arguments_.insert(where.arguments_.end(), other.arguments_.begin(), other.arguments_.end());
    where.columns_ = columns_ + other.columns_;
    return where;
}

Where Where::operator!() const
{
    // The copy keeps arguments and columns, which still fit because the text is only wrapped.
    // Negating all() gives "0", and negating that gives "NOT (0)", which matches every row again.
    Where where = *this;
    where.sql_ = matchesAll() ? u"0"_s : u"NOT ("_s + sql_ + u')';
    return where;
}

void Where::checkAgainst(const TableSchema& table) const
{
    for (const QString& column : columns_)
        table.requireColumn(column);
}
