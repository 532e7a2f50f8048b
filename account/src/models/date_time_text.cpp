/*
 * Parses ISO 8601 texts in two ways: into a local date-time with millisecond precision, or into
 * microseconds since the epoch. Each first matches the text against a pattern, then lets Qt reject
 * dates and times that do not exist.
 */
#include "account/src/models/date_time_text.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QDateTime> parseIsoDateTime(const QString& text)
{
    static const QRegularExpression pattern(
        u"^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"                         // date
        u"(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?" // time
        u" ?(?:([zZ])|([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"_s);           // zone
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const auto number = [&match](int group) {
        // A group that did not take part captures an empty text, which converts to 0; a date
        // without a time therefore becomes midnight.
        return match.captured(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    // Padded and cut to three digits: "5" becomes 500 ms, and "123456" becomes 123 ms.
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        milliseconds = QString(fraction + u"00"_s).left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    if (!match.captured(8).isEmpty())
        return QDateTime(date, time, Qt::UTC).toLocalTime();
    if (!match.captured(9).isEmpty()) {
        // "+08:00" gives 28800 seconds and "-05:30" gives -19800.
        int offset = number(10) * 3600 + number(11) * 60;
        if (match.captured(9) == u"-"_s)
            offset = -offset;
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    return QDateTime(date, time);
}

std::optional<qint64> isoTextToMicros(const QString& text)
{
    // Per thread: the sync and the recycle bin's purge read times on worker threads too.
    thread_local const QRegularExpression form(
        uR"(^(\d{4,}-\d\d-\d\dT\d\d:\d\d(?::\d\d)?)(?:[.,](\d+))?(.*)$)"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // QDateTime holds only milliseconds, so the fraction is taken out and the zone joined back on:
    // "2026-11-01T01:30:00.123+08:00" is parsed without ".123".
    const QDateTime whole = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    if (!whole.isValid())
        return std::nullopt;
    // "123" becomes 123000 microseconds; digits past the sixth are dropped.
    const QString fraction = match.captured(2).left(6).leftJustified(6, u'0');
    return whole.toMSecsSinceEpoch() * 1000 + fraction.toLongLong();
}
