/*
 * Parses a date string by trying an ISO 8601 pattern first and a year/month/day pattern second,
 * with both sent through one calendar check. The regular expressions test only the shape; QDate
 * and QTime then reject impossible values such as month 13 or hour 24, and a failure comes back as
 * an empty optional.
 */
#include "app/features/export/batch_import/import_date.h"

#include <QRegularExpression>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// QDate counts no year 0: the year before 1 is -1, where ISO 8601 writes 0.
std::optional<QDate> calendarDate(qint64 isoYear, int month, int day)
{
    // Year 0 becomes -1 and -1 becomes -2, while positive years pass unchanged.
    const qint64 year = isoYear <= 0 ? isoYear - 1 : isoYear;
    if (year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max())
        return std::nullopt;
    const QDate date(static_cast<int>(year), month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> isoDateTime(const QString& value)
{
    // Digits are ASCII only ([0-9], not \d, whatever the engine's reading of \d).
    static const QRegularExpression iso(
        uR"re(^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})(?:T([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?([zZ]|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$)re"_s);
    const QRegularExpressionMatch match = iso.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QDate> date =
        calendarDate(match.captured(1).toLongLong(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date)
        return std::nullopt;
    // Groups that took no part in the match are captured as empty text, which toInt reads as 0, so
    // a date alone means midnight.
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // Padding on the right keeps the decimal place: "5" becomes 500 ms, "1234" is cut to 123, and
    // no fraction gives 0.
    const int millisecond = match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(hour, minute, second, millisecond);
    if (!time.isValid())
        return std::nullopt;
    if (match.captured(8).isEmpty())
        return QDateTime(*date, time);
    int offsetMinutes = 0;
    if (!match.captured(9).isEmpty()) {
        const int offsetHours = match.captured(10).toInt();
        const int offsetRest = match.captured(11).toInt();
        if (offsetHours > 23 || offsetRest > 59)
            return std::nullopt;
        offsetMinutes = (offsetHours * 60 + offsetRest) * (match.captured(9) == u"-"_s ? -1 : 1);
    }
    // A positive offset is ahead of UTC, so it is subtracted: 10:00+08:00 has 480 minutes and ends
    // at 02:00 UTC. "Z" leaves the offset at 0.
    return QDateTime(*date, time, Qt::UTC).addSecs(-60LL * offsetMinutes);
}

} // namespace

std::optional<QDateTime> parseImportDate(const QString& value)
{
    const QString trimmed = value.trimmed();
    QString iso = trimmed;
    const qsizetype blank = iso.indexOf(u' ');
    // Only the first blank is replaced, so a second one, as in "2024-05-01 10:00 +08:00", makes
    // the pattern fail.
    if (blank >= 0 && !iso.contains(u'T'))
        iso[blank] = u'T';
    if (std::optional<QDateTime> read = isoDateTime(iso))
        return read;
    static const QRegularExpression slashed(uR"re(^([0-9]{4})[/.]([0-9]{1,2})[/.]([0-9]{1,2})$)re"_s);
    const QRegularExpressionMatch match = slashed.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<QDate> date =
        calendarDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date)
        return std::nullopt;
    return QDateTime(*date, QTime(0, 0));
}
