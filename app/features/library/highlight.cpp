/*
 * Converts anchor positions to and from JSON and derives changed copies of notes and highlights,
 * leaving the originals untouched. Reading is lenient about numbers, which are truncated and
 * clamped, but a wrong JSON type throws AnnotationJsonError.
 */
#include "app/features/library/highlight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

template <typename Json>
qint64 truncatedMember(const Json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return 0;
    if (!found->is_number())
        throw AnnotationJsonError(std::string("\"") + key + "\" is not a number");
    // Must come before the signed test, which is also true for unsigned numbers. Values above the
    // qint64 maximum are held there instead of turning negative.
    if (found->is_number_unsigned())
        return qint64(std::min<std::uint64_t>(found->template get<std::uint64_t>(),
                                              std::uint64_t(std::numeric_limits<qint64>::max())));
    if (found->is_number_integer())
        return found->template get<std::int64_t>();
    // A fraction: toward zero, held within the integer range.
    const double value = std::trunc(found->template get<double>());
    // The qint64 maximum, 2^63 - 1, has no exact double, so the test is against 2^63 with >=.
    // Casting a double beyond the range would be undefined. -2.7 becomes -2, and 1e300 becomes the
    // maximum.
    constexpr double limit = 9.2233720368547748e18; // 2^63
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// One body serves both JSON types of the public overloads. A missing or null member reads as 0, so
// {"block": 3.9} gives block 3, offset 0.
template <typename Json>
AnchorPosition anchorFromJson(const Json& json)
{
    if (!json.is_object())
        throw AnnotationJsonError("an anchor is not a JSON object");
    return {.block = truncatedMember(json, "block"), .offset = truncatedMember(json, "offset")};
}

} // namespace

nlohmann::ordered_json AnchorPosition::toJson() const
{
    return {{"block", block}, {"offset", offset}};
}

AnchorPosition AnchorPosition::fromJson(const nlohmann::json& json)
{
    return anchorFromJson(json);
}

AnchorPosition AnchorPosition::fromJson(const nlohmann::ordered_json& json)
{
    return anchorFromJson(json);
}

HighlightNote HighlightNote::copyWith(QString newContent, QDateTime newUpdatedAt) const
{
    HighlightNote copy = *this;
    copy.content = std::move(newContent);
    copy.updatedAt = std::move(newUpdatedAt);
    return copy;
}

std::optional<QString> Highlight::note() const
{
    if (notes.isEmpty())
        return std::nullopt;
    // The last note in list order counts, whatever its dates say. Empty content is still returned
    // as a value, unlike having no notes.
    return notes.last().content;
}

std::optional<AiThread> Highlight::latestThread() const
{
    if (aiThreads.isEmpty())
        return std::nullopt;
    return aiThreads.last();
}

// Members that are not set keep the original's value, so `updatedAt` cannot be cleared this way. A
// list that is set but empty does replace the old one.
Highlight Highlight::copyWith(HighlightChanges changes) const
{
    Highlight copy = *this;
    if (changes.type)
        copy.type = *changes.type;
    if (changes.color)
        copy.color = *changes.color;
    if (changes.updatedAt)
        copy.updatedAt = std::move(changes.updatedAt);
    if (changes.notes)
        copy.notes = std::move(*changes.notes);
    if (changes.origin)
        copy.origin = *changes.origin;
    if (changes.aiThreads)
        copy.aiThreads = std::move(*changes.aiThreads);
    return copy;
}
