#pragma once

#include <QDateTime>

// Epoch milliseconds as local date-times, for reading many rows at once. QDateTime's local time
// makes the C library check the system's zone file again on every call, a file-system look-up per
// row; this checks it once, when made, and asks the C library for each offset without that check.
// Its date-times carry their UTC offset: the same instant, date, time and offset as QDateTime's
// local ones, and equal to them. Times before 1970, where QDateTime's local time is its own, go
// through QDateTime's local time as before.
class EpochLocalTimes {
public:
    EpochLocalTimes();

    QDateTime at(qint64 msecsSinceEpoch) const;
};
