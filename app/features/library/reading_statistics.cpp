// The reading statistics with the streak of active days, and the daily activity of the last 370
// days. Read only: nothing here writes, logs an event or announces.
#include "app/features/library/reading_statistics.h"

#include "app/core/database/app_database.h"

using namespace Qt::StringLiterals;

namespace {

// How far getDailyActivity reaches back from today's midnight; today comes on top.
constexpr qint64 kActivityDays = 370;

// Carries the results of one database run from the worker back to getReadingStats.
struct LibraryFigures {
    int total = 0;
    int reading = 0;
    int read = 0;
    // Day keys as localDayKey writes them; being a set, it holds a day once however many articles
    // were read on it.
    QSet<QString> lastReadDays;
    int highlights = 0;
    int notes = 0;
    int recycleBin = 0;
};

// The query must name its count "c". No row or a null count gives 0.
int countOf(DbSession& session, const QString& sql)
{
    const std::vector<SqlRow> rows = session.query(sql);
    return rows.empty() ? 0 : int(rows.front().optionalInteger(u"c").value_or(0));
}

// The statistics' figures over live articles, as the library list would give them: a status other
// than reading or read counts as unread.
LibraryFigures readLibraryFigures(DbSession& session)
{
    LibraryFigures figures;
    // Each comparison yields 1 or 0, so its sum counts the matching rows. Over an empty table SUM
    // is null, which COALESCE turns into 0.
    const std::vector<SqlRow> counts = session.query(
        uR"(SELECT COUNT(*) AS "total", COALESCE(SUM("status" = 1), 0) AS "reading", COALESCE(SUM("status" = 2), 0) AS "read"
 FROM "articles" WHERE "is_removed" = 0)"_s);
    if (!counts.empty()) {
        figures.total = int(counts.front().integer(u"total"));
        figures.reading = int(counts.front().integer(u"reading"));
        figures.read = int(counts.front().integer(u"read"));
    }
    // An article keeps only its latest reading time, so it adds one day at most; getReadingStats
    // joins these with the days of the reading sessions. The milliseconds become a local date-time
    // before the day is taken.
    for (
        const SqlRow& row : session.query(
            uR"(SELECT "last_read_at" FROM "articles" WHERE "is_removed" = 0 AND "last_read_at" IS NOT NULL)"_s))
        figures.lastReadDays.insert(
            ReadingStatistics::localDayKey(QDateTime::fromMSecsSinceEpoch(row.integer(u"last_read_at"))));
    // The join leaves out highlights that are live themselves but belong to a removed article.
    figures.highlights = countOf(
        session,
        uR"(SELECT COUNT(*) AS "c" FROM "highlights" AS "h" JOIN "articles" AS "a" ON "a"."id" = "h"."article_id"
 WHERE "h"."is_removed" = 0 AND "a"."is_removed" = 0)"_s);
    figures.notes = countOf(
        session,
        uR"(SELECT COUNT(*) AS "c" FROM "article_notes" AS "n" JOIN "articles" AS "a" ON "a"."id" = "n"."article_id"
 WHERE "n"."is_removed" = 0 AND "a"."is_removed" = 0)"_s);
    // Purged articles stay as removed rows with status -1, so the status test keeps them out of
    // the count.
    figures.recycleBin = countOf(
        session, uR"(SELECT COUNT(*) AS "c" FROM "articles" WHERE "is_removed" = 1 AND "status" >= 0)"_s);
    return figures;
}

// One map per kind of event, keyed by local day, filled in a single database run.
struct DayCounts {
    QMap<QString, qint64> saved;
    QMap<QString, qint64> highlights;
    QMap<QString, qint64> notes;
};

// Runs a grouped count and returns it by day. The statement must take three parameters in this
// order, the two date() modifiers and the lower bound in milliseconds, and must name its columns
// "d" and "c".
QMap<QString, qint64> countsPerDay(DbSession& session, const QString& sql, qint64 sinceMs)
{
    QMap<QString, qint64> counts;
    // SQLite applies the modifiers from left to right: the number is first read as seconds since
    // the epoch, then moved to local time. Swapped, they would not give the local day.
    for (const SqlRow& row : session.query(sql, {u"unixepoch"_s, u"localtime"_s, sinceMs})) {
        const std::optional<QString> day = row.optionalText(u"d");
        const qint64 count = row.optionalInteger(u"c").value_or(0);
        // date() gives null for a time it cannot represent; such a row has no day to count under.
        if (day && count > 0)
            counts[*day] += count;
    }
    return counts;
}

// Month and day are padded to two digits, so 5 March 2024 gives "2024-03-05". The keys are
// compared as text with those SQLite writes, so an unpadded "2024-3-5" would never match.
QString dayKeyOf(const QDate& day)
{
    return u"%1-%2-%3"_s.arg(day.year())
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(day.day(), 2, 10, QChar(u'0'));
}

} // namespace

// Only a reference is kept, so the store must outlive this object.
ReadingStatistics::ReadingStatistics(LibraryStore& store)
    : store_(store)
{}

QString ReadingStatistics::localDayKey(const QDateTime& time)
{
    return dayKeyOf(time.date());
}

// With activity on 28 February, 29 February and 1 March 2024, a call on 2 March steps back to 1
// March and gives 3; a call on 3 March finds neither that day nor the one before and gives 0.
int ReadingStatistics::streakFromDays(const QSet<QString>& days, const QDateTime& now)
{
    // Calendar steps, not 24-hour ones: month ends, year ends and clock changes are one day each.
    QDate day = now.date();
    if (!days.contains(dayKeyOf(day))) {
        // No activity yet today does not break a streak that ran until yesterday.
        day = day.addDays(-1);
        if (!days.contains(dayKeyOf(day)))
            return 0;
    }
    int streak = 0;
    // The first day without activity ends the count; older days beyond the gap do not matter.
    while (days.contains(dayKeyOf(day))) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

QCoro::Task<ReadingStats> ReadingStatistics::getReadingStats()
{
    // Taken before the first wait, so a midnight that passes during the reads does not shift the
    // streak.
    const QDateTime now = store_.clock().now();
    QCoro::Task<LibraryFigures> reading =
        store_.database().run([](DbSession& session) { return readLibraryFigures(session); });
    const LibraryFigures figures = co_await std::move(reading);
    QCoro::Task<qint64> summing = store_.database().readingSessionsDao().totalDurationMs();
    const qint64 totalMs = co_await std::move(summing);
    QCoro::Task<QSet<QString>> collecting = store_.database().readingSessionsDao().activeLocalDays();
    QSet<QString> activeDays = co_await std::move(collecting);
    // A day counts as active when it has a reading session or is the last reading day of a live
    // article.
    activeDays.unite(figures.lastReadDays);
    // Unread is the remainder: 10 articles with 2 reading and 3 read leave 5, whatever status
    // those 5 hold. Milliseconds become hours as a fraction, so 5,400,000 gives 1.5.
    co_return ReadingStats{.total = figures.total,
                           .unread = figures.total - figures.reading - figures.read,
                           .reading = figures.reading,
                           .read = figures.read,
                           .highlights = figures.highlights,
                           .notes = figures.notes,
                           .streakDays = streakFromDays(activeDays, now),
                           .readingHours = double(totalMs) / 3'600'000.0,
                           .recycleBin = figures.recycleBin};
}

// Reads the session durations first, then the three counts, and merges the four maps by day key.
// The merge works only while all of them write the day in the same form.
QCoro::Task<QMap<QString, DailyActivity>> ReadingStatistics::getDailyActivity()
{
    const QDateTime midnight(store_.clock().now().date(), QTime(0, 0));
    // Counting from midnight rather than from the present moment keeps the window the same all
    // day.
    const qint64 sinceMs = midnight.toMSecsSinceEpoch() - kActivityDays * 86'400'000;
    QCoro::Task<QMap<QString, qint64>> summing =
        store_.database().readingSessionsDao().dailyDurationMs(sinceMs);
    const QMap<QString, qint64> readingMs = co_await std::move(summing);
    // The bound is captured by value because the lambda runs on the database's worker.
    QCoro::Task<DayCounts> counting = store_.database().run([sinceMs](DbSession& session) {
        return DayCounts{
            .saved = countsPerDay(session,
                                  u"SELECT date(saved_at / 1000, ?, ?) AS d, COUNT(*) AS c FROM articles "
                                  u"WHERE saved_at >= ? AND is_removed = 0 GROUP BY d"_s,
                                  sinceMs),
            .highlights =
                countsPerDay(session,
                             u"SELECT date(created_at / 1000, ?, ?) AS d, COUNT(*) AS c FROM highlights "
                             u"WHERE created_at >= ? AND is_removed = 0 GROUP BY d"_s,
                             sinceMs),
            .notes =
                countsPerDay(session,
                             u"SELECT date(created_at / 1000, ?, ?) AS d, COUNT(*) AS c FROM article_notes "
                             u"WHERE created_at >= ? AND is_removed = 0 GROUP BY d"_s,
                             sinceMs)};
    });
    const DayCounts counts = co_await std::move(counting);
    // Indexing creates a zeroed entry at a day's first mention, so a day with notes alone still
    // appears, with 0 for the other figures.
    QMap<QString, DailyActivity> days;
    for (auto it = readingMs.cbegin(); it != readingMs.cend(); ++it)
        days[it.key()].readingMs += it.value();
    for (auto it = counts.saved.cbegin(); it != counts.saved.cend(); ++it)
        days[it.key()].saved += int(it.value());
    for (auto it = counts.highlights.cbegin(); it != counts.highlights.cend(); ++it)
        days[it.key()].highlights += int(it.value());
    for (auto it = counts.notes.cbegin(); it != counts.notes.cend(); ++it)
        days[it.key()].notes += int(it.value());
    co_return days;
}
