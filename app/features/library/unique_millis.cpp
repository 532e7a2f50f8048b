/*
 * Tracks the highest number issued or reserved: after 100, a clock at 90 gives 101.
 */
#include "app/features/library/unique_millis.h"

#include <algorithm>

qint64 UniqueMillis::next(qint64 nowMs)
{
    last_ = nowMs > last_ ? nowMs : last_ + 1;
    return last_;
}

void UniqueMillis::reserve(qint64 value)
{
    last_ = std::max(last_, value);
}
