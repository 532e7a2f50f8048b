#pragma once

#include "account/src/network/json_kit.h"

#include <QString>
#include <optional>

// Readers of the fields of a record file from the storage, shared by the record codecs. A present
// value of the wrong JSON type is a fault of the file: it throws a UserFacingError naming the
// record and the field, which ends the engine's run with that text.
namespace SyncRecordFields {

// Epoch milliseconds as local ISO 8601 text with the zone's offset, as article records carry times.
QString offsetIsoOfMillis(qint64 ms);
// The text form of the value; none when absent or null.
std::optional<QString> text(const Json& object, const char* key);
// A number truncated to an integer; none when absent or null.
std::optional<qint64> integer(const Json& object, const char* key, const QString& recordId);
std::optional<double> real(const Json& object, const char* key, const QString& recordId);
std::optional<bool> boolean(const Json& object, const char* key, const QString& recordId);
// An ISO 8601 date-time text as epoch milliseconds (rounded down); none when absent or unreadable.
std::optional<qint64> isoMillis(const std::optional<QString>& text);
// The record id when it may name a file and a folder of its own; else none, and the record is
// not used.
std::optional<QString> safeId(const Json& object);

} // namespace SyncRecordFields
