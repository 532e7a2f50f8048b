/*
 * Holds the calendar and scale rules of the heatmap as functions without state: they turn a date
 * into a grid of whole weeks, a day's counts into a colour level, and a width into a cell size.
 */
#include "app/features/mine/activity_heatmap_geometry.h"

#include <algorithm>

HeatmapYear HeatmapYear::ending(QDate today)
{
    const QDate start = today.addDays(-363);
    HeatmapYear year;
    year.today = today;
    // Steps back to the Monday of that week. For Friday 2024-03-08 the start is Saturday
    // 2023-03-11 and the first day 2023-03-06.
    year.firstDay = start.addDays(1 - start.dayOfWeek());
    // Days including today, rounded up to weeks: 369 days give 53 columns, 364 give 52.
    year.columns = int((year.firstDay.daysTo(today) + 1 + 6) / 7);
    return year;
}

bool HeatmapYear::hasMonthLabel(int column) const
{
    return column == 0 || dayAt(column, 0).month() != dayAt(column - 1, 0).month();
}

QString activityDayKey(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

int activityIntensity(const DailyActivity& activity)
{
    // Part minutes are dropped: 150,000 ms and one saved item give 3.
    return int(activity.readingMs / 60'000) + activity.saved + activity.highlights + activity.notes;
}

double activityLevel(int intensity)
{
    if (intensity <= 0)
        return 0;
    if (intensity <= 2)
        return 0.25;
    if (intensity <= 5)
        return 0.5;
    if (intensity <= 9)
        return 0.75;
    return 1;
}

bool activityDayTappable(const QMap<QString, DailyActivity>& days, QDate day, QDate today)
{
    if (day > today)
        return false;
    const auto found = days.constFind(activityDayKey(day));
    if (found == days.constEnd())
        return false;
    // Tests raw milliseconds, so 30 seconds of reading opens the sheet although its intensity is
    // 0.
    return found->readingMs != 0 || found->saved != 0 || found->highlights != 0 || found->notes != 0;
}

double heatmapCellSize(double availableWidth)
{
    return std::clamp((availableWidth - 23) / 52 - 3, 8.0, 13.0);
}
