#pragma once

#include "account/src/network/json_kit.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The readers of the app configuration's records; they differ from the json_kit readers.

// A boolean; a number is true unless zero; a text lower-cased (not trimmed): "true"/"1" true,
// "false"/"0" false; anything else the default.
bool configBool(const Json* value, bool defaultValue = false);
// An integer; another number truncated toward zero; a text parsed as an integer (blanks around
// allowed, no decimals); anything else 0.
qint64 configInt(const Json* value);
// None for an empty text; else the text as an ISO 8601 date with optional time, in local time.
std::optional<QDateTime> configTime(const QString& text);
