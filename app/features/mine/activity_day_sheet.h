#pragma once

#include "app/features/library/reading_stats.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <utility>

class QWidget;

// "3 月 8 日 · 周五".
QString activityDayTitle(QDate day);
// The sheet's rows as (label, value): "阅读" in whole minutes ("—" below one), "收藏", "划线",
// "想法".
QList<std::pair<QString, QString>> activityDayRows(const DailyActivity& activity);

// The figures of one day in a sheet over the window of `context`; completes when it is closed.
[[nodiscard]] QCoro::Task<> showActivityDaySheet(QWidget* context, DailyActivity activity, QDate day);
