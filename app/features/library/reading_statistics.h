#pragma once

#include "app/features/library/library_store.h"
#include "app/features/library/reading_stats.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

// The figures of the statistics screens over the library's live articles, their annotations and
// the reading sessions. Read only; used from the UI thread, statements run on the database's worker.
class ReadingStatistics {
public:
    explicit ReadingStatistics(LibraryStore& store);

    [[nodiscard]] QCoro::Task<ReadingStats> getReadingStats();
    // Local day key → what happened that day, over the last 370 days; quiet days have no entry.
    [[nodiscard]] QCoro::Task<QMap<QString, DailyActivity>> getDailyActivity();

    // Active days counted back from today, or from yesterday when today has none yet.
    static int streakFromDays(const QSet<QString>& days, const QDateTime& now);
    // "YYYY-MM-DD" of the date-time's own calendar day, as SQLite's date(…, 'localtime') writes it.
    static QString localDayKey(const QDateTime& time);

private:
    LibraryStore& store_;
};
