/*
 * Reads single fields out of a record's JSON and converts its times. An absent field and a JSON
 * null both come back as none, so callers choose the default. The number and boolean readers throw
 * on a wrong type through one shared helper, while the text, time and id readers are lenient and
 * give a converted value or none.
 */
#include "app/features/sync/sync_record_fields.h"

#include "account/src/models/date_time_text.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/database/iso_time.h"
#include "app/core/platform/app_storage_paths.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace SyncRecordFields {

namespace {

const Json* present(const Json& object, const char* key)
{
    const Json* value = jsonField(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

// Marked noreturn so that integer may end with this call and needs no value after it. The three
// arguments are filled in one pass, so a "%2" inside a record id stays as it is.
[[noreturn]] void wrongType(const char* key, const QString& recordId, const QString& expected)
{
    throw UserFacingError(
        u"云端记录 %1 的字段 %2 应为%3，已停止本次同步"_s.arg(recordId, QString::fromLatin1(key), expected));
}

} // namespace

std::optional<QString> text(const Json& object, const char* key)
{
    const Json* value = present(object, key);
    return value ? std::optional(jsonText(*value)) : std::nullopt;
}

std::optional<qint64> integer(const Json& object, const char* key, const QString& recordId)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    // Truncation goes toward zero: 3.9 gives 3 and -3.9 gives -3. A number that isn't finite falls
    // through to the error.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isfinite(number))
            return qint64(std::trunc(number));
    }
    wrongType(key, recordId, u"数字"_s);
}

std::optional<double> real(const Json& object, const char* key, const QString& recordId)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    // Whole numbers pass as well, so 1 is read as 1.0.
    if (!value->is_number())
        wrongType(key, recordId, u"数字"_s);
    return value->get<double>();
}

std::optional<bool> boolean(const Json& object, const char* key, const QString& recordId)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongType(key, recordId, u"布尔值"_s);
    return value->get<bool>();
}

std::optional<qint64> isoMillis(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> time = parseIsoDateTime(*text);
    return time ? std::optional(time->toMSecsSinceEpoch()) : std::nullopt;
}

QString offsetIsoOfMillis(qint64 ms)
{
    return isoOffsetText(MicrosecondTime(std::chrono::milliseconds(ms)));
}

std::optional<QString> safeId(const Json& object)
{
    const std::optional<QString> id = text(object, "id");
    // A missing id and one that fails the path check look the same to the caller.
    if (!id || !AppStoragePaths::isSafeArticleId(*id))
        return std::nullopt;
    return id;
}

} // namespace SyncRecordFields
