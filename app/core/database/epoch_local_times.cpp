/*
 * Turns epoch milliseconds into date-times with a fixed UTC offset, read from the zone data that
 * the constructor loads.
 */
#include "app/core/database/epoch_local_times.h"

#include <ctime>

EpochLocalTimes::EpochLocalTimes()
{
    // localtime_r is not required to load the zone itself, so this has to come before the first
    // at().
    tzset();
}

QDateTime EpochLocalTimes::at(qint64 msecsSinceEpoch) const
{
    if (msecsSinceEpoch < 0)
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    const auto seconds = static_cast<std::time_t>(msecsSinceEpoch / 1000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, int(local.tm_gmtoff));
}
