/*
 * Turns a time into a short Chinese label relative to now, trying the nearest range first and
 * falling back to a full date.
 */
#include "app/features/reader/format_note_timestamp.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

} // namespace

QString formatNoteTimestamp(const QDateTime& time, const QDateTime& now)
{
    // Whole units, the fraction dropped; a time ahead of now counts as just now.
    const qint64 seconds = time.msecsTo(now) / 1000;
    if (seconds < 45)
        return u"刚刚"_s;
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u"分钟前"_s;
    const QDateTime nowThere = now.toTimeZone(time.timeZone());
    const QDate day = time.date();
    const QString clock = twoDigits(time.time().hour()) + u':' + twoDigits(time.time().minute());
    // Within 24 hours an equal day of the month means the same date. At 01:00, a note from 23:00
    // the evening before fails the day test and gets month and day.
    if (minutes / 60 < 24 && day.day() == nowThere.date().day())
        return u"今天 "_s + clock;
    if (day.year() == nowThere.date().year())
        return u"%1月%2日 "_s.arg(day.month()).arg(day.day()) + clock;
    return u"%1年%2月%3日"_s.arg(day.year()).arg(day.month()).arg(day.day());
}
