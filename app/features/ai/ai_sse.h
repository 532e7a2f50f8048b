#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// What one event of a chat stream says: a piece of the answer, the end, an error, or nothing (an
// event to skip). At most one of the three is set.
struct AiSseEvent {
    std::optional<QString> piece = std::nullopt;
    bool end = false;
    std::optional<QString> error = std::nullopt;

    bool operator==(const AiSseEvent&) const = default;
};

// Thrown by the event parsers on data that is not JSON; the stream skips that event.
class AiSseParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data text of one OpenAI-compatible event: "[DONE]" ends, choices[0].delta.content is a piece.
AiSseEvent parseOpenAiSseData(const QString& data);
// The data text of one Anthropic event: text deltas are pieces, "message_stop" ends, "error" fails.
AiSseEvent parseAnthropicSseData(const QString& data);

// Cuts a byte stream into lines at "\n" while checking that it is well-formed UTF-8 across the
// chunks it arrives in. The last part without a line break waits for the next chunk.
class AiSseLineReader {
public:
    // The complete lines the chunk finishes, decoded and trimmed; throws AiSseDecodeError when
    // the bytes so far are not UTF-8.
    QStringList feed(const QByteArray& chunk);
    // The stream ended: throws AiSseDecodeError when it stopped inside a character. What waits
    // without a line break is dropped.
    void finish();

private:
    void check(const QByteArray& chunk);

    QByteArray carry_;
    // Continuation bytes still owed by the character being read, and the range the next must be
    // in (the first after some lead bytes is narrower, to refuse overlong forms and surrogates).
    int owed_ = 0;
    unsigned char nextLow_ = 0x80;
    unsigned char nextHigh_ = 0xBF;
};

// Malformed UTF-8 in a chat answer.
class AiSseDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
