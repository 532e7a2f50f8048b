/*
 * Turns the reading hours into display text; the unit is picked before rounding, so 0.999 hours
 * gives 60 分钟.
 */
#include "app/features/library/reading_stats.h"

#include <cmath>

using namespace Qt::StringLiterals;

std::pair<QString, QString> ReadingStats::readingDurationDisplay() const
{
    if (readingHours >= 1)
        return {QString::number(readingHours, 'f', 1), u"h"_s};
    // std::round takes halves away from zero.
    return {QString::number(qint64(std::round(readingHours * 60))), u"分钟"_s};
}
