#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// JSON as the account library reads and writes it: member order is kept.
using Json = nlohmann::ordered_json;

// Tolerant readers for values whose JSON type the server does not always keep the same. None of
// them fails: a value of an unexpected type gives the fallback. A null pointer stands for an
// absent value; JSON null counts as absent too.

// No field, or a null one.
bool jsonAbsent(const Json* value);
// An integer; another number truncated toward zero; a text (trimmed) parsed as an integer, else
// as a decimal number truncated toward zero; anything else the fallback.
qint64 jsonInt(const Json* value, qint64 fallback = 0);
// A text as it is; any other present value in its text form; absent the fallback.
QString jsonString(const Json* value, const QString& fallback = {});
// A boolean; a number is true unless zero; a text trimmed and lower-cased: "true"/"1" true,
// "false"/"0" false; anything else the fallback.
bool jsonBool(const Json* value, bool fallback = false);
// The value when it is an object.
std::optional<Json> jsonMap(const Json* value);
// The object elements of a list, in order; empty for anything but a list.
std::vector<Json> jsonMapList(const Json* value);

// The member `key` of `object`, or null when `object` is no object or lacks the key.
const Json* jsonField(const Json& object, const char* key);

// A value's text form: a text as it stands, a number or boolean as written in JSON, a list or
// object as compact JSON.
QString jsonText(const Json& value);
// A text parsed as a decimal integer: optional sign, digits, blanks around allowed.
std::optional<qint64> parseIntegerText(const QString& text);
