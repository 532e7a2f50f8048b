/*
 * Formats an instant as ISO 8601 text: the local and UTC forms share one formatter, and the offset
 * form appends the zone's offset to the local one.
 */
#include "app/core/database/iso_time.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QString isoText(MicrosecondTime time, Qt::TimeSpec zone)
{
    // Rounding down keeps the remainder within 0 to 999 before 1970 too: -1 µs becomes -1 ms and
    // 999 µs.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
    const auto micros = (time - milliseconds).count();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(milliseconds.time_since_epoch().count(), zone);
    QString text = at.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
    // The padding keeps the place value: 7 µs after ".123" gives ".123007".
    if (micros != 0)
        text += QString::number(qlonglong(micros)).rightJustified(3, u'0');
    if (zone == Qt::UTC)
        text += u'Z';
    return text;
}

} // namespace

MicrosecondTime toMicrosecondTime(const QDateTime& time)
{
    return MicrosecondTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

QString isoLocalText(MicrosecondTime time)
{
    return isoText(time, Qt::LocalTime);
}

QString isoUtcText(MicrosecondTime time)
{
    return isoText(time, Qt::UTC);
}

QString isoOffsetText(MicrosecondTime time)
{
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
    const int offset = QDateTime::fromMSecsSinceEpoch(milliseconds.time_since_epoch().count(), Qt::LocalTime)
                           .offsetFromUtc();
    // Dropping the sign first keeps quotient and remainder positive: -12600 s is 210 minutes,
    // which gives "-03:30".
    const int minutes = std::abs(offset) / 60;
    const QString sign = offset < 0 ? u"-"_s : u"+"_s;
    return isoLocalText(time) + sign + QString::number(minutes / 60).rightJustified(2, u'0') + u':' +
           QString::number(minutes % 60).rightJustified(2, u'0');
}
