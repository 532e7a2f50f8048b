#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>

class AppDatabase;

// The one writer and reader of reading_sessions. Day keys are local calendar days (YYYY-MM-DD),
// worked out by SQLite in the machine's time zone at query time.
class ReadingSessionsDao {
public:
    struct RecordArgs {
        QString articleId;
        qint64 startedAt = 0; // epoch ms
        qint64 endedAt = 0;   // epoch ms
        qint64 durationMs = 0;
    };

    explicit ReadingSessionsDao(AppDatabase& database);

    // Inserts one row, the values as given.
    QCoro::Task<> record(RecordArgs session);
    // The sum of all durations; 0 for an empty table.
    QCoro::Task<qint64> totalDurationMs();
    // The local days on which any session with a non-negative start began.
    QCoro::Task<QSet<QString>> activeLocalDays();
    // Local day → summed duration of the sessions that started that day, at or after `since`.
    QCoro::Task<QMap<QString, qint64>> dailyDurationMs(qint64 since);

private:
    AppDatabase& database_;
};
