/*
 * Times one reading session at a time and hands each finished one to the DAO. start() notes the
 * clock time. stop() clears it and works out the duration before any write begins, and settle()
 * then carries the write and logs how it went. startedAt_ is the only state that changes: while it
 * holds a time, a session is open.
 */
#include "app/features/reader/reading_session_recorder.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/database/reading_sessions_dao.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Takes everything by value: the recorder may be gone when the write ends.
QCoro::Task<> settle(ReadingSessionsDao& sessions, ReadingSessionsDao::RecordArgs session)
{
    // The id and the duration are read first, because the struct is moved into record() and both
    // log lines still need them.
    const Json input{{"articleId", session.articleId.toStdString()}};
    const qint64 duration = session.durationMs;
    try {
        QCoro::Task<> recording = sessions.record(std::move(session));
        co_await std::move(recording);
    } catch (const std::exception&) {
        UnifiedLog::behavior(u"reading_session_settled"_s, {.input = input, .error = LogError::current()});
        co_return;
    }
    UnifiedLog::behavior(u"reading_session_settled"_s, {.input = input, .ms = duration});
}

QCoro::Task<> nothingToWrite()
{
    co_return;
}

} // namespace

ReadingSessionRecorder::ReadingSessionRecorder(QString articleId, ReadingSessionsDao& sessions, Clock& clock)
    : articleId_(std::move(articleId))
    , sessions_(sessions)
    , clock_(clock)
{}

void ReadingSessionRecorder::start()
{
    if (startedAt_)
        return;
    startedAt_ = clock_.now();
    UnifiedLog::behavior(u"reading_session_started"_s,
                         {.input = Json{{"articleId", articleId_.toStdString()}}});
}

QCoro::Task<> ReadingSessionRecorder::stop()
{
    if (!startedAt_)
        return nothingToWrite();
    // Closed before the write, so a start() right after opens a new session.
    const QDateTime startedAt = *startedAt_;
    startedAt_.reset();
    const QDateTime endedAt = clock_.now();
    const qint64 duration = endedAt.toMSecsSinceEpoch() - startedAt.toMSecsSinceEpoch();
    // A clock set back during the session gives a negative duration, dropped like a zero one.
    if (duration <= 0)
        return nothingToWrite();
    // A session of 7,200,000 ms is stored with 3,600,000.
    return settle(sessions_, {.articleId = articleId_,
                              .startedAt = startedAt.toMSecsSinceEpoch(),
                              .endedAt = endedAt.toMSecsSinceEpoch(),
                              .durationMs = std::min(duration, kMaxDurationMs)});
}
