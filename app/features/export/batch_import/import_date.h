#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A date written in a note's front matter: ISO 8601 (a year of four to six digits with an optional
// sign, month and day with or without "-", optionally "T" or one blank and the time of day with
// optional minutes, seconds and a "." or "," fraction, then an optional "Z" or an offset ±hh,
// ±hhmm or ±hh:mm), or year/month/day with "/" or "." between. Without a zone it is local time,
// with one that instant in UTC. Anything else, and a day the calendar does not have, is no date.
std::optional<QDateTime> parseImportDate(const QString& value);
