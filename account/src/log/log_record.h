#pragma once

#include "account/src/log/unified_log.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One log record before it is encoded.
struct LogRecord {
    qint64 ts = 0;
    QString sid;
    QString type;
    QString level;
    QString tag;
    QString message;
    QString version;
    QString op;
    std::optional<nlohmann::ordered_json> input;
    std::optional<nlohmann::ordered_json> output;
    std::optional<LogError> error;
    QString stack;
    std::optional<qint64> ms;

    // The stored form, keys in their fixed order; optional keys only when present.
    nlohmann::ordered_json toJson() const;
    // The short console form: "[type/tag] op-or-message input=… output=… err=… costMs=…".
    QString consoleLine() const;
};

// A stack trace longer than this is cut to it.
inline constexpr qsizetype kLogStackLimit = 1500;

// "key=value" for each entry of `object`, joined by ","; text values in double quotes.
QString flattenLogMap(const nlohmann::ordered_json& object);
// A JSON value's text form: a text as it stands, anything else as JSON.
QString logValueText(const nlohmann::ordered_json& value);
// The last six lower-case hex digits of `startMs`, left-padded with "0".
QString logSessionId(qint64 startMs);
