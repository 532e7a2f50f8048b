/*
 * Gives typed access by column name to a row whose values were read beforehand. The typed getters
 * go through required(), which finds the value, rejects NULL and coerces it, so the std::get that
 * follows meets the expected alternative. The optional getters test for NULL first, yet still
 * throw for an unknown name.
 */
#include "app/core/database/sql_row.h"

#include "app/core/database/database_error.h"

using namespace Qt::StringLiterals;

SqlRow::SqlRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values)
    : names_(std::move(names))
    , values_(std::move(values))
{}

int SqlRow::indexOf(QStringView name) const
{
    // Names compare case-sensitively, and the first match wins when two result columns share a
    // name.
    for (qsizetype i = 0; i < names_->size(); ++i) {
        if (names_->at(i) == name)
            return int(i);
    }
    return -1;
}

const SqlValue& SqlRow::value(QStringView name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw DatabaseError(DatabaseError::Kind::UnknownColumn, u"no result column "_s + name);
    // Relies on values_ holding one entry per name, in the same order.
    return values_[std::size_t(index)];
}

const SqlValue& SqlRow::required(QStringView name, SqlType type, SqlValue& scratch) const
{
    const SqlValue& raw = value(name);
    if (::isNull(raw))
        throw DatabaseError(DatabaseError::Kind::NullInNotNullColumn,
                            u"result column "_s + name + u" is NULL"_s);
    // The coerced copy lives in the caller's scratch, so the returned reference is valid just as
    // long as that variable.
    scratch = coerceSqlValue(raw, type);
    return scratch;
}

QString SqlRow::text(QStringView name) const
{
    SqlValue scratch;
    return std::get<QString>(required(name, SqlType::Text, scratch));
}

qint64 SqlRow::integer(QStringView name) const
{
    SqlValue scratch;
    return std::get<qint64>(required(name, SqlType::Integer, scratch));
}

double SqlRow::real(QStringView name) const
{
    SqlValue scratch;
    return std::get<double>(required(name, SqlType::Real, scratch));
}

bool SqlRow::boolean(QStringView name) const
{
    // A REAL 0.5 is truncated to 0 first and so reads as false.
    return integer(name) != 0;
}

std::optional<QString> SqlRow::optionalText(QStringView name) const
{
    return isNull(name) ? std::nullopt : std::optional(text(name));
}

std::optional<qint64> SqlRow::optionalInteger(QStringView name) const
{
    return isNull(name) ? std::nullopt : std::optional(integer(name));
}

std::optional<double> SqlRow::optionalReal(QStringView name) const
{
    return isNull(name) ? std::nullopt : std::optional(real(name));
}
