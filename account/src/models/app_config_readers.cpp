/*
 * Lenient readers for configuration values: a value of an unexpected type yields a default instead
 * of an exception.
 */
#include "account/src/models/app_config_readers.h"

#include "account/src/models/date_time_text.h"
#include "account/src/models/model_readers.h"

using namespace Qt::StringLiterals;

bool configBool(const Json* value, bool defaultValue)
{
    if (value == nullptr)
        return defaultValue;
    if (value->is_boolean())
        return value->get<bool>();
    // Fractions count as well: 0.5 is true, and both 0 and 0.0 are false.
    if (value->is_number())
        return value->get<double>() != 0.0;
    if (!value->is_string())
        return defaultValue;
    const QString text = QString::fromStdString(value->get<std::string>()).toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    // " true " with blanks matches neither list, so it ends here with the default.
    return defaultValue;
}

qint64 configInt(const Json* value)
{
    return readInteger(value, 0);
}

std::optional<QDateTime> configTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoDateTime(text);
}
