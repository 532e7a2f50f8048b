#pragma once

#include "account/src/network/json_kit.h"

#include <QString>
#include <stdexcept>

// A server record that does not have the shape its reader requires.
class ModelFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The readers of the server's records (stricter or looser than the json_kit readers). `value` is
// null when the key is absent; JSON null reads like absence.

// An integer; another number truncated toward zero; a text parsed as an integer (blanks around
// allowed, no decimals); anything else the fallback.
qint64 readInteger(const Json* value, qint64 fallback);
// A text; absent gives "". Any other value fails the record: `key` names it in the error.
QString readStrictText(const Json* value, const char* key);
// A boolean; absent gives the fallback. Any other value fails the record.
bool readStrictBool(const Json* value, const char* key, bool fallback);
