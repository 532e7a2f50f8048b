#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QString>
#include <optional>

// An article read from the web, as the parse service and the web clipper deliver it.
struct ParseResult {
    QString title;       // may be empty: the saving code falls back to the host
    QString author;      // may be empty
    QString publishTime; // as delivered
    QString content;     // Markdown; may be empty
    // The parse service's name of the site ("wechat", "x", …); none when read from Jike directly.
    std::optional<QString> source;

    bool operator==(const ParseResult&) const = default;
};

// A parse that failed, with a Chinese text for the user. Its text form (what()) is
// "ParseException: " followed by the text.
class ParseException : public UserFacingError {
public:
    explicit ParseException(const QString& msg)
        : UserFacingError(msg, QStringLiteral("ParseException: ") + msg)
    {}

    const QString& msg() const noexcept { return message(); }
};
