#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>
#include <variant>

// One SQLite value: NULL, INTEGER, REAL or TEXT. Booleans travel as INTEGER 0 or 1.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline bool isNull(const SqlValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// The declared kind of a column; Boolean is an INTEGER restricted to 0 and 1.
enum class SqlType { Text, Integer, Real, Boolean };

// `value` coerced to the storage class of `type` as SQLite's own column readers would (NULL stays
// NULL), so values from custom selects read like values from typed ones.
SqlValue coerceSqlValue(const SqlValue& value, SqlType type);

// For the diagnostic text forms: NULL prints as "null", text as it stands.
QString sqlValueText(const SqlValue& value, SqlType type);

template <typename T>
SqlValue toSqlValue(const std::optional<T>& value)
{
    return value ? SqlValue(*value) : SqlValue();
}
