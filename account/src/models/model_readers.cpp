/*
 * Shared field readers for server records. They treat a missing key and JSON null alike, then
 * either fall back or throw ModelFormatError, depending on how strict the reader is.
 */
#include "account/src/models/model_readers.h"

#include <cmath>

qint64 readInteger(const Json* value, qint64 fallback)
{
    if (jsonAbsent(value))
        return fallback;
    if (value->is_number_integer() || value->is_number_float()) {
        // Infinity and NaN have no integer value to truncate to, so they take the fallback before
        // jsonInt sees them.
        if (value->is_number_float() && !std::isfinite(value->get<double>()))
            return fallback;
        // jsonInt truncates toward zero and keeps the value in range.
        return jsonInt(value, fallback);
    }
    // A text that parseIntegerText cannot read gives the fallback, not an error.
    if (value->is_string())
        return parseIntegerText(QString::fromStdString(value->get<std::string>())).value_or(fallback);
    return fallback;
}

QString readStrictText(const Json* value, const char* key)
{
    if (jsonAbsent(value))
        return {};
    if (!value->is_string())
        throw ModelFormatError(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(value->get<std::string>());
}

bool readStrictBool(const Json* value, const char* key, bool fallback)
{
    if (jsonAbsent(value))
        return fallback;
    if (!value->is_boolean())
        throw ModelFormatError(std::string("\"") + key + "\" is not a boolean");
    return value->get<bool>();
}
