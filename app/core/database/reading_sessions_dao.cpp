/*
 * Records reading sessions and reports their total, the active days and the time spent per day.
 * Each method hands a closure to the database object, and SQLite does the summing and the
 * conversion to local days, so only the finished figures are collected here.
 */
#include "app/core/database/reading_sessions_dao.h"

#include "app/core/database/app_database.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTotalSql = u"SELECT SUM(duration_ms) AS total FROM reading_sessions"_s;
// date() applies its modifiers from left to right: "unixepoch" reads the number as seconds, hence
// the division by 1000, and "localtime" then shifts it to the local zone. They must be bound in
// that order, ahead of the lower bound.
const QString kActiveDaysSql =
    u"SELECT DISTINCT date(started_at / 1000, ?, ?) AS d FROM reading_sessions WHERE started_at >= ?"_s;
const QString kDailySql = u"SELECT date(started_at / 1000, ?, ?) AS d, SUM(duration_ms) AS total FROM "
                          u"reading_sessions WHERE started_at >= ? GROUP BY d"_s;

} // namespace

ReadingSessionsDao::ReadingSessionsDao(AppDatabase& database)
    : database_(database)
{}

QCoro::Task<> ReadingSessionsDao::record(RecordArgs session)
{
    // The closure owns the session, so the work does not depend on this call's parameter still
    // existing when it runs.
    return database_.run([session = std::move(session)](DbSession& s) {
        s.insert(readingSessionsTable(),
                 ReadingSessionsCompanion::insert(session.articleId, session.startedAt, session.endedAt,
                                                  session.durationMs));
    });
}

QCoro::Task<qint64> ReadingSessionsDao::totalDurationMs()
{
    return database_.run([](DbSession& s) -> qint64 {
        const std::vector<SqlRow> rows = s.query(kTotalSql);
        // SUM over an empty table yields one row holding NULL, so it is value_or that supplies the
        // 0 there.
        return rows.empty() ? 0 : rows.front().optionalInteger(u"total").value_or(0);
    });
}

QCoro::Task<QSet<QString>> ReadingSessionsDao::activeLocalDays()
{
    return database_.run([](DbSession& s) {
        QSet<QString> days;
        for (const SqlRow& row : s.query(kActiveDaysSql, {u"unixepoch"_s, u"localtime"_s, qint64(0)})) {
            // date() gives NULL for a time it cannot represent; such a row names no day.
            if (const auto day = row.optionalText(u"d"))
                days.insert(*day);
        }
        return days;
    });
}

QCoro::Task<QMap<QString, qint64>> ReadingSessionsDao::dailyDurationMs(qint64 since)
{
    // The bound applies to the session's start, so a `since` in the middle of a day leaves that
    // day with a partial sum.
    return database_.run([since](DbSession& s) {
        QMap<QString, qint64> totals;
        for (const SqlRow& row : s.query(kDailySql, {u"unixepoch"_s, u"localtime"_s, since})) {
            const auto day = row.optionalText(u"d");
            const auto total = row.optionalInteger(u"total");
            if (day && total)
                totals.insert(*day, *total);
        }
        return totals;
    });
}
