#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

class Clock;
class ReadingSessionsDao;

// The reading time of one article on one screen, written to reading_sessions when a session ends.
// At most one session is open at a time.
class ReadingSessionRecorder {
public:
    // Longest duration one session is stored with; its start and end stay the real times.
    static constexpr qint64 kMaxDurationMs = 3'600'000;

    // `sessions` must outlive every write this recorder starts (the process's one database does).
    ReadingSessionRecorder(QString articleId, ReadingSessionsDao& sessions, Clock& clock);

    const QString& articleId() const { return articleId_; }
    bool isOpen() const { return startedAt_.has_value(); }

    // Opens a session now; nothing while one is open.
    void start();
    // Closes the open session at once and writes it; the task only carries the write, which
    // outlives this recorder and never fails (a failed write is logged). Nothing without an open
    // session or with a duration of 0 or less.
    [[nodiscard]] QCoro::Task<> stop();

private:
    QString articleId_;
    ReadingSessionsDao& sessions_;
    Clock& clock_;
    std::optional<QDateTime> startedAt_;
};
