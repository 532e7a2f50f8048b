#include "app/features/library/percent_figures.h"

#include <cmath>

namespace {

// Far below a hundredth of a percent, far above the error of one multiplication.
constexpr double kSlack = 1e-9;

// The percentage nudged away from zero by the slack, or nothing when it is not a number.
double nudgedPercent(double fraction)
{
    if (!std::isfinite(fraction))
        return 0.0;
    const double percent = fraction * 100.0;
    return percent + (percent < 0 ? -kSlack : kSlack);
}

} // namespace

qint64 truncatedPercent(double fraction)
{
    return static_cast<qint64>(std::trunc(nudgedPercent(fraction)));
}

qint64 roundedPercent(double fraction)
{
    return static_cast<qint64>(std::round(nudgedPercent(fraction)));
}
