/*
 * Checks how a reading session becomes a stored row and a pair of behavior events. start() fixes
 * the begin time, and stop() closes the session and returns a task that has to be awaited before
 * the row is read back. The fixture supplies the database, the fake clock and the helpers that
 * read rows and events. The tests cover repeated starts, the duration cap, sessions that leave no
 * row, and a failing write.
 */
#include "app/features/reader/reading_session_recorder.h"
#include "tests/app/features/reader/reader_progress_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using ReadingSessionRecorderTest = ReaderProgressTest;

TEST_F(ReadingSessionRecorderTest, WritesOneRowWithItsRealTimes)
{
    ReadingSessionRecorder recorder(u"a1"_s, database_->readingSessionsDao(), clock_);
    const qint64 start = clock_.nowMs();
    recorder.start();
    clock_.advance(10s);
    // If this second start reset the session, the duration would be 15 s instead of 10 s + 15 s =
    // 25 s.
    recorder.start();
    EXPECT_TRUE(recorder.isOpen());
    clock_.advance(15s);
    // The task is held rather than awaited at once, so that the state between closing and the
    // finished write can be checked.
    QCoro::Task<> stopping = recorder.stop();
    EXPECT_FALSE(recorder.isOpen()) << "closed before the write ends";
    await(std::move(stopping));

    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleId, u"a1"_s);
    EXPECT_EQ(rows[0].startedAt, start) << "a start while open changes nothing";
    EXPECT_EQ(rows[0].endedAt, start + 25'000);
    EXPECT_EQ(rows[0].durationMs, 25'000);
    const auto started = behaviors("reading_session_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["input"]["articleId"], "a1");
    const auto settled = behaviors("reading_session_settled");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0]["ms"], 25'000);
    EXPECT_EQ(settled[0]["level"], "info");
}

TEST_F(ReadingSessionRecorderTest, TwoHoursAreStoredAsOneHourWithTheRealEnds)
{
    ReadingSessionRecorder recorder(u"a1"_s, database_->readingSessionsDao(), clock_);
    const qint64 start = clock_.nowMs();
    recorder.start();
    clock_.advance(2h);
    await(recorder.stop());
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    // The duration is capped at one hour while the end time stays real, so durationMs can be
    // smaller than endedAt - startedAt.
    EXPECT_EQ(rows[0].durationMs, 3'600'000);
    EXPECT_EQ(rows[0].startedAt, start);
    EXPECT_EQ(rows[0].endedAt, start + 7'200'000);
}

TEST_F(ReadingSessionRecorderTest, NothingIsWrittenWithoutTimeOrSession)
{
    ReadingSessionRecorder recorder(u"a1"_s, database_->readingSessionsDao(), clock_);
    // Two cases leave no row and no settled event: a stop with no open session, and a start and
    // stop at the same clock time, which gives a duration of 0 ms.
    await(recorder.stop());
    recorder.start();
    await(recorder.stop());
    EXPECT_TRUE(sessions().empty());
    EXPECT_TRUE(behaviors("reading_session_settled").empty());

    // A start right after a stop opens a new session.
    recorder.start();
    clock_.advance(1s);
    QCoro::Task<> first = recorder.stop();
    // The first stop has not been awaited yet, so the new session must not disturb the values the
    // first one is going to write.
    recorder.start();
    clock_.advance(2s);
    await(std::move(first));
    await(recorder.stop());
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 2u);
    // The second session counts from its own start: 2 s, not the 3 s since the first one began.
    EXPECT_EQ(rows[1].durationMs, 2'000);
}

TEST_F(ReadingSessionRecorderTest, FailedWriteIsAnErrorEvent)
{
    ReadingSessionRecorder recorder(u"a1"_s, database_->readingSessionsDao(), clock_);
    // Without its table the insert fails, which forces the error path. The failure must show up in
    // the settled event and not as an exception from the awaited stop.
    await(database_->execute(u"DROP TABLE reading_sessions"_s));
    recorder.start();
    clock_.advance(5s);
    EXPECT_NO_THROW(await(recorder.stop()));
    waitForWrites();
    const auto settled = behaviors("reading_session_settled");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0]["level"], "error");
    EXPECT_EQ(settled[0]["input"]["articleId"], "a1");
    EXPECT_TRUE(settled[0].contains("err"));
    EXPECT_FALSE(recorder.isOpen()) << "the session is gone either way";
}
