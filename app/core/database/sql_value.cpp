/*
 * Converts values between SQLite's storage classes and prints them for diagnostics. Both functions
 * deal with NULL first, so the later std::get calls cannot meet an empty variant.
 */
#include "app/core/database/sql_value.h"

using namespace Qt::StringLiterals;

SqlValue coerceSqlValue(const SqlValue& value, SqlType type)
{
    if (isNull(value))
        return value;
    switch (type) {
    case SqlType::Text:
        if (const auto* integer = std::get_if<qint64>(&value))
            return QString::number(*integer);
        // Seventeen significant digits let a double survive the round trip through text; 0.1
        // becomes 0.10000000000000001.
        if (const auto* real = std::get_if<double>(&value))
            return QString::number(*real, 'g', 17);
        return value;
    case SqlType::Integer:
    case SqlType::Boolean: {
        qint64 integer = 0;
        // A REAL is cut towards zero, 2.9 to 2 and -2.9 to -2; text is trimmed before parsing.
        if (const auto* i = std::get_if<qint64>(&value))
            integer = *i;
        else if (const auto* real = std::get_if<double>(&value))
            integer = qint64(*real);
        else
            integer = std::get<QString>(value).trimmed().toLongLong();
        if (type == SqlType::Boolean)
            return qint64(integer != 0 ? 1 : 0);
        return integer;
    }
    case SqlType::Real:
        if (const auto* integer = std::get_if<qint64>(&value))
            return double(*integer);
        if (const auto* text = std::get_if<QString>(&value))
            return text->trimmed().toDouble();
        return value;
    }
    return value;
}

QString sqlValueText(const SqlValue& value, SqlType type)
{
    if (isNull(value))
        return u"null"_s;
    // Booleans are stored as integers, so this test must precede the integer one or they would
    // print as 1 and 0.
    if (type == SqlType::Boolean)
        return std::get<qint64>(coerceSqlValue(value, type)) != 0 ? u"true"_s : u"false"_s;
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<qint64>(&value))
        return QString::number(*integer);
    // The default precision is six significant digits, so 1234567.0 prints as 1.23457e+06.
    return QString::number(std::get<double>(value));
}
