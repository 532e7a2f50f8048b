#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

// A point in time to the microsecond.
using MicrosecondTime = std::chrono::sys_time<std::chrono::microseconds>;

MicrosecondTime toMicrosecondTime(const QDateTime& time);

// ISO 8601 text as the database stores times: date, "T", hours, minutes, seconds and milliseconds,
// then three more digits of microseconds only when these are not zero. The local form carries no
// zone; the UTC form ends with "Z".
QString isoLocalText(MicrosecondTime time);
QString isoUtcText(MicrosecondTime time);
// The local form followed by the zone's offset from UTC at that instant ("+08:00", "-05:00",
// "+00:00"): what sync compares, as instants, across devices in other zones and across a clock
// change. Sync reads a text without offset, as earlier versions wrote them, as local time.
QString isoOffsetText(MicrosecondTime time);
inline QString isoLocalText(const QDateTime& time)
{
    return isoLocalText(toMicrosecondTime(time));
}
inline QString isoUtcText(const QDateTime& time)
{
    return isoUtcText(toMicrosecondTime(time));
}
inline QString isoOffsetText(const QDateTime& time)
{
    return isoOffsetText(toMicrosecondTime(time));
}
