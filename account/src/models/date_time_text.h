#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// An ISO 8601 date with an optional time, such as "2025-06-01", "2025-06-01 08:00:00" or
// "2025-06-01T08:00:00.5+08:00", as a local date-time. Without a zone the text is a local time;
// with "Z" or an offset it is converted. Unparseable text, and dates that do not exist, give none.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// ISO 8601 date-time text ("2026-11-01T01:30:00.123", "…+08:00", "…Z", up to microseconds) as
// microseconds since the epoch; a text without zone is a local time. None when it does not parse.
std::optional<qint64> isoTextToMicros(const QString& text);
