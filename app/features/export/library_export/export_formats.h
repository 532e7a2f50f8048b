#pragma once

#include <QDateTime>
#include <QString>

// The small text forms every export file shares.
namespace export_formats {

// The time converted to UTC: "YYYY-MM-DDTHH:MM:SS.mmmZ", three more digits when it has
// sub-millisecond parts.
QString formatIso(const QDateTime& time);
// The local fields: "2024-05-01 08:30" (year unpadded).
QString formatDateTime(const QDateTime& time);
// The local fields: "20240501_083005", the stamp in every export file name.
QString formatDateCompact(const QDateTime& time);

// One CSV field: a value that a spreadsheet would run as a formula (beginning with "=", "+", "-",
// "@", a tab or a carriage return) gets a leading "'"; then a value holding a comma, a double quote,
// a line feed or a carriage return is enclosed in double quotes with each double quote doubled.
QString escapeCsv(const QString& value);

// A text as the inside of a double-quoted YAML scalar: "\" and "\"" escaped, CR and LF as a space,
// so the value stays on its line.
QString escapeYamlQuoted(const QString& value);

} // namespace export_formats
