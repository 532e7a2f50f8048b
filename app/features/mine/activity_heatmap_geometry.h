#pragma once

#include "app/features/library/reading_stats.h"

#include <QDate>
#include <QMap>
#include <QString>

// The year of the heatmap: weeks run Monday to Sunday, the first column holds the day 363 days
// before today, the last column holds today.
struct HeatmapYear {
    QDate today;
    QDate firstDay;  // a Monday
    int columns = 0; // 52 when today is a Sunday, else 53

    static HeatmapYear ending(QDate today);
    QDate dayAt(int column, int row) const { return firstDay.addDays(qint64(column) * 7 + row); }
    // Whether `column` carries a month label: the first one, and each that starts in another month
    // than the column before.
    bool hasMonthLabel(int column) const;
};

// The map's key of a day: "2024-03-08".
QString activityDayKey(QDate day);
// Whole minutes of reading plus saved, highlights and notes.
int activityIntensity(const DailyActivity& activity);
// The opacity of a day's colour by its intensity: 0 for the empty colour, else 0.25, 0.5, 0.75 or 1
// of the accent.
double activityLevel(int intensity);
// A day opens its sheet when it is not after today, has an entry and some count of it is not 0.
bool activityDayTappable(const QMap<QString, DailyActivity>& days, QDate day, QDate today);
// The side of a cell for the available width: (width − 23) / 52 − 3, kept between 8 and 13.
double heatmapCellSize(double availableWidth);
