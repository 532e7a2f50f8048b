#pragma once

#include <QDateTime>
#include <QString>

// The date a list row shows for an article saved at `savedAt`, seen at local time `now`: "刚刚",
// minutes or hours ago, days ago within a week, then month/day in the current year and
// year/month/day before it. Units are whole and truncated.
QString desktopArticleRowDate(const QDateTime& savedAt, const QDateTime& now);
