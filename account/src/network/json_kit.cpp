/*
 * Converts JSON values of varying type into integers, texts, booleans and objects, with a fallback
 * or an empty result in place of an error. jsonField gives a pointer into the object it searched,
 * or null, and the readers accept either, so lookup and conversion chain without a check in
 * between. That pointer holds only while the object lives and keeps its members; jsonMap and
 * jsonMapList return copies instead.
 */
#include "account/src/network/json_kit.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

bool jsonAbsent(const Json* value)
{
    return value == nullptr || value->is_null();
}

namespace {

// Truncation toward zero, held inside the integer range.
std::optional<qint64> truncated(double number)
{
    // NaN and the infinities have no integer form; the empty result makes jsonInt use its
    // fallback.
    if (!std::isfinite(number))
        return std::nullopt;
    const double whole = std::trunc(number);
    // As a double this literal rounds up to 2^63, one more than the largest qint64, so ">=" is
    // needed to keep the cast below in range.
    if (whole >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (whole <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(whole);
}

} // namespace

std::optional<qint64> parseIntegerText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

qint64 jsonInt(const Json* value, qint64 fallback)
{
    if (jsonAbsent(value))
        return fallback;
    // Unsigned values count as integers too; one above the qint64 maximum is held there before the
    // cast, where it would otherwise come out negative.
    if (value->is_number_integer())
        return value->is_number_unsigned() ? static_cast<qint64>(std::min<quint64>(
                                                 value->get<quint64>(), std::numeric_limits<qint64>::max()))
                                           : value->get<qint64>();
    if (value->is_number_float())
        return truncated(value->get<double>()).value_or(fallback);
    if (!value->is_string())
        return fallback;
    const QString text = QString::fromStdString(value->get<std::string>());
    // The integer reading goes first because a double cannot hold every integer above 2^53
    // exactly.
    if (const auto integer = parseIntegerText(text))
        return *integer;
    bool ok = false;
    // "12.7" arrives here and gives 12. So does "9223372036854775808", which is too large for
    // parseIntegerText and ends as the qint64 maximum.
    const double number = text.trimmed().toDouble(&ok);
    return ok ? truncated(number).value_or(fallback) : fallback;
}

QString jsonString(const Json* value, const QString& fallback)
{
    return jsonAbsent(value) ? fallback : jsonText(*value);
}

bool jsonBool(const Json* value, bool fallback)
{
    if (jsonAbsent(value))
        return fallback;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0.0;
    if (!value->is_string())
        return fallback;
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return fallback;
}

std::optional<Json> jsonMap(const Json* value)
{
    if (value == nullptr || !value->is_object())
        return std::nullopt;
    return *value;
}

std::vector<Json> jsonMapList(const Json* value)
{
    std::vector<Json> objects;
    if (value == nullptr || !value->is_array())
        return objects;
    for (const Json& element : *value) {
        if (element.is_object())
            objects.push_back(element);
    }
    return objects;
}

const Json* jsonField(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    // A key that holds JSON null gives a pointer to that null, not a null pointer; jsonAbsent
    // treats both alike.
    return found == object.end() ? nullptr : &*found;
}

QString jsonText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Indent -1 keeps the text on one line, and the replace handler substitutes malformed UTF-8
    // where dump would otherwise throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
