/*
 * Reads a chat answer sent as server-sent events, in two separate steps. AiSseLineReader turns raw
 * network chunks into checked, complete text lines, keeping the unfinished rest between calls. The
 * two parse functions take the data text of one event and reduce each protocol's JSON to the same
 * AiSseEvent. Valid JSON of an unexpected shape gives an empty event, while data that is not JSON
 * throws.
 */
#include "app/features/ai/ai_sse.h"

#include "account/src/utils/utf8.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// Library exceptions are turned into AiSseParseError, so callers need not know about the JSON
// library.
json sseDecodeEventData(const QString& data)
{
    try {
        return json::parse(utf8(data));
    } catch (const json::exception& error) {
        throw AiSseParseError(error.what());
    }
}

// The value of `key` when `holder` is an object that has it; else null.
const json* sseMemberOf(const json& holder, const char* key)
{
    if (!holder.is_object())
        return nullptr;
    const auto found = holder.find(key);
    return found == holder.end() ? nullptr : &*found;
}

// Empty text counts as no piece, so an event with "content": "" is skipped.
std::optional<QString> sseNonEmptyText(const json* value)
{
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A string is returned bare, because dump() would wrap it in quotes.
QString sseJsonText(const json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

} // namespace

AiSseEvent parseOpenAiSseData(const QString& data)
{
    // The end mark is not JSON, so it must be caught before decoding.
    if (data == u"[DONE]"_s)
        return {.end = true};
    const json decoded = sseDecodeEventData(data);
    const json* choices = sseMemberOf(decoded, "choices");
    // An event with an empty choices list is skipped, which also keeps at(0) in range.
    if (choices == nullptr || !choices->is_array() || choices->empty())
        return {};
    const json* delta = sseMemberOf(choices->at(0), "delta");
    if (delta == nullptr)
        return {};
    return {.piece = sseNonEmptyText(sseMemberOf(*delta, "content"))};
}

AiSseEvent parseAnthropicSseData(const QString& data)
{
    const json decoded = sseDecodeEventData(data);
    const json* type = sseMemberOf(decoded, "type");
    if (type == nullptr || !type->is_string())
        return {};
    const std::string kind = type->get<std::string>();
    if (kind == "content_block_delta") {
        const json* delta = sseMemberOf(decoded, "delta");
        const json* deltaType = delta ? sseMemberOf(*delta, "type") : nullptr;
        // Other delta kinds are no answer text and are skipped. A type that is not a string simply
        // compares unequal.
        if (deltaType == nullptr || *deltaType != "text_delta")
            return {};
        return {.piece = sseNonEmptyText(sseMemberOf(*delta, "text"))};
    }
    if (kind == "message_stop")
        return {.end = true};
    if (kind == "error") {
        const json* error = sseMemberOf(decoded, "error");
        const json* message = error ? sseMemberOf(*error, "message") : nullptr;
        if (message != nullptr && !message->is_null())
            return {.error = sseJsonText(*message)};
        // Without a usable message the raw event data stands in, so the error is never lost.
        return {.error = data};
    }
    return {};
}

QStringList AiSseLineReader::feed(const QByteArray& chunk)
{
    // Checking comes first, so a chunk with bad bytes throws before it joins carry_.
    check(chunk);
    carry_ += chunk;
    QStringList lines;
    qsizetype start = 0;
    // "\n" never occurs inside a multi-byte character, so every part is whole UTF-8.
    for (qsizetype at = carry_.indexOf('\n'); at >= 0; at = carry_.indexOf('\n', start)) {
        // With "data: a\nda" this yields "data: a" and leaves "da" in carry_. Blank lines come out
        // as empty strings.
        lines.append(QString::fromUtf8(carry_.constData() + start, at - start).trimmed());
        start = at + 1;
    }
    carry_.remove(0, start);
    return lines;
}

void AiSseLineReader::finish()
{
    if (owed_ > 0)
        throw AiSseDecodeError("the answer ends inside a UTF-8 character");
    carry_.clear();
}

// The state outlives the call, so a character may be split between chunks: after E4 owed_ is 2,
// and BD A0 in the next chunk brings it to 0.
void AiSseLineReader::check(const QByteArray& chunk)
{
    for (const char c : chunk) {
        const auto byte = static_cast<unsigned char>(c);
        if (owed_ > 0) {
            if (byte < nextLow_ || byte > nextHigh_)
                throw AiSseDecodeError("the answer is not valid UTF-8");
            --owed_;
            // Only the first continuation byte can have a narrowed range; later ones use the full
            // one again.
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
            continue;
        }
        if (byte < 0x80)
            continue;
        if (byte >= 0xC2 && byte <= 0xDF) {
            owed_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            owed_ = 2;
            if (byte == 0xE0)
                nextLow_ = 0xA0;
            else if (byte == 0xED)
                nextHigh_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            owed_ = 3;
            if (byte == 0xF0)
                nextLow_ = 0x90;
            else if (byte == 0xF4)
                nextHigh_ = 0x8F;
        } else {
            // Lands here for a stray continuation byte (80 to BF), for C0 and C1, and for F5 and
            // above, none of which can start a character.
            throw AiSseDecodeError("the answer is not valid UTF-8");
        }
    }
}
