/*
 * Checks the stored results of reading sessions, sync history and annotation marks on an SQLite
 * database, with a clock that tests move by hand. Helpers await each write, so a later read sees
 * it, and results come back as totals, day keys, rows or watch deliveries. Tests that depend on
 * local days or local timestamps hold a TimeZone while they run, because the same instant falls on
 * different days in different zones. Expected values are written out in full, so they rest on the
 * start time set in SetUp.
 */
#include "app/core/database/annotation_sync_marker.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"
#include "tests/support/wait_for.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// POSIX zone strings count hours west of Greenwich, so the sign is reversed: CST-8 is eight hours
// ahead of UTC and EST5 is five behind.
constexpr const char* kShanghai = "CST-8"; // UTC+8, no daylight saving
constexpr const char* kNewYork = "EST5";   // UTC-5, no daylight saving

// The text needs its trailing Z. Without it Qt would read local time, and the result would shift
// with the zone under test.
qint64 utcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

class DaoTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        clock_.set(QDateTime::fromString(u"2026-01-15T02:00:00Z"_s, Qt::ISODate)); // 10:00 in UTC+8
        // The database follows later clock_.set calls, so a test can let time pass without making
        // a new one.
        db_ = makeDatabase();
    }

    // Derives the end from the start, so times and duration agree. A test that needs them to
    // differ records its session directly.
    void read(const QString& articleId, qint64 startedAt, qint64 durationMs)
    {
        await(db_->readingSessionsDao().record({.articleId = articleId,
                                                .startedAt = startedAt,
                                                .endedAt = startedAt + durationMs,
                                                .durationMs = durationMs}));
    }

    // The counts and duration are fixed so that a test can spell out the whole expected row. Only
    // the start, the outcome and the error vary.
    void recordRun(MicrosecondTime startedAt, bool success = true,
                   std::optional<QString> error = std::nullopt)
    {
        await(db_->syncSessionsDao().record({.trigger = u"自动"_s,
                                             .backend = u"webdav"_s,
                                             .success = success,
                                             .pulled = 1,
                                             .pushed = 2,
                                             .skipped = 3,
                                             .durationMs = 40,
                                             .startedAt = startedAt,
                                             .error = std::move(error)}));
    }

    // Takes one snapshot of the watch: subscribes, waits for the first delivery and returns it. A
    // timeout fails the test and yields an empty list. The subscription is declared after latest,
    // so it is destroyed before the variable its callback writes to.
    std::vector<SyncSession> recentRuns()
    {
        std::optional<std::vector<SyncSession>> latest;
        WatchSubscription subscription = db_->syncSessionsDao().watchRecent().listen(
            &context_, [&](const std::vector<SyncSession>& runs) { latest = runs; });
        EXPECT_TRUE(waitFor([&] { return latest.has_value(); }));
        return latest.value_or(std::vector<SyncSession>{});
    }

    MicrosecondTime now() const { return toMicrosecondTime(clock_.now()); }

    std::unique_ptr<AppDatabase> db_;
    // Receiver for the watch callbacks. Declared after db_, it is destroyed before the database.
    QObject context_;
};

} // namespace

TEST_F(DaoTest, ReadingSessionsOfAnEmptyTableCountNothing)
{
    // In SQL a SUM over no rows is NULL, so the empty table is checked for a real 0.
    EXPECT_EQ(await(db_->readingSessionsDao().totalDurationMs()), 0);
    EXPECT_TRUE(await(db_->readingSessionsDao().activeLocalDays()).isEmpty());
    EXPECT_TRUE(await(db_->readingSessionsDao().dailyDurationMs(0)).isEmpty());
}

TEST_F(DaoTest, ReadingSessionsCountOnTheLocalDayOfTheirStart)
{
    TimeZone zone(kShanghai);
    // 15:50 UTC plus 8 hours is 23:50 on the 15th, and the session ends at 00:20 on the 16th. All
    // 1,800,000 ms go to the 15th; nothing is split at midnight.
    read(u"a1"_s, utcMs("2026-01-15T15:50:00Z"), 30 * 60 * 1000); // 23:50 local, runs past midnight
    read(u"a2"_s, utcMs("2026-01-15T01:00:00Z"), 1000);           // 09:00 local, same day
    read(u"a3"_s, utcMs("2026-01-16T00:00:00Z"), 2000);           // 08:00 local, next day
    // The stored duration counts, not the difference of the times.
    await(db_->readingSessionsDao().record({.articleId = u"a1"_s,
                                            .startedAt = utcMs("2026-01-16T01:00:00Z"),
                                            .endedAt = utcMs("2026-01-16T09:00:00Z"),
                                            .durationMs = 5}));

    EXPECT_EQ(await(db_->readingSessionsDao().activeLocalDays()),
              (QSet<QString>{u"2026-01-15"_s, u"2026-01-16"_s}));
    // The 16th gets 2000 + 5 = 2005, although the last session's start and end lie eight hours
    // apart.
    const QMap<QString, qint64> expected{{u"2026-01-15"_s, 30 * 60 * 1000 + 1000}, {u"2026-01-16"_s, 2005}};
    EXPECT_EQ(await(db_->readingSessionsDao().dailyDurationMs(0)), expected);
    EXPECT_EQ(await(db_->readingSessionsDao().totalDurationMs()), 30 * 60 * 1000 + 1000 + 2000 + 5);
}

TEST_F(DaoTest, ReadingSessionDayKeysFollowTheZoneInForceWhenAsked)
{
    TimeZone zone(kShanghai);
    // 20:00 UTC is 04:00 on the 16th in UTC+8 but 15:00 on the 15th in UTC-5. The one stored row
    // changes its day when the zone does, so the day has to be worked out at query time.
    read(u"a1"_s, utcMs("2026-01-15T20:00:00Z"), 1000);
    EXPECT_EQ(await(db_->readingSessionsDao().activeLocalDays()), QSet<QString>{u"2026-01-16"_s});
    TimeZone::set(kNewYork);
    EXPECT_EQ(await(db_->readingSessionsDao().activeLocalDays()), QSet<QString>{u"2026-01-15"_s});
    EXPECT_EQ(await(db_->readingSessionsDao().dailyDurationMs(0)),
              (QMap<QString, qint64>{{u"2026-01-15"_s, 1000}}));
}

TEST_F(DaoTest, DailyDurationsStartAtTheLowerBoundAndNegativeStartsCountOnlyInTheTotal)
{
    TimeZone zone(kShanghai);
    const qint64 bound = utcMs("2026-01-10T04:00:00Z");
    read(u"a1"_s, bound, 100);
    // One millisecond before the bound is the same local day, noon on the 10th, yet its 10 ms are
    // left out: the bound cuts by instant, not by day.
    read(u"a2"_s, bound - 1, 10);
    // A start before 1970 yields no active day, but its duration still counts: 100 + 10 + 7 = 117.
    read(u"a3"_s, -5000, 7);
    EXPECT_EQ(await(db_->readingSessionsDao().dailyDurationMs(bound)),
              (QMap<QString, qint64>{{u"2026-01-10"_s, 100}}));
    EXPECT_EQ(await(db_->readingSessionsDao().activeLocalDays()), QSet<QString>{u"2026-01-10"_s});
    EXPECT_EQ(await(db_->readingSessionsDao().totalDurationMs()), 117);
}

TEST_F(DaoTest, SyncHistoryStartsEmptyAndStoresEachRunInLocalTime)
{
    TimeZone zone(kShanghai);
    EXPECT_TRUE(recentRuns().empty());

    recordRun(now() + 123us, false, u"网络错误"_s);
    recordRun(now() + 1s);
    const auto runs = recentRuns();
    ASSERT_EQ(runs.size(), 2u);
    // The newest start comes first, so the second run, with id 2, leads. A start on a whole
    // millisecond is written with three decimals; the 123 microseconds of the other run need six.
    EXPECT_EQ(runs[0], (SyncSession{.id = 2,
                                    .startedAt = u"2026-01-15T10:00:01.000"_s,
                                    .durationMs = 40,
                                    .trigger = u"自动"_s,
                                    .backend = u"webdav"_s,
                                    .success = true,
                                    .pulled = 1,
                                    .pushed = 2,
                                    .skipped = 3}));
    EXPECT_TRUE(runs[0].toJson()["error"].is_null());
    EXPECT_EQ(runs[1].startedAt, u"2026-01-15T10:00:00.000123"_s);
    EXPECT_FALSE(runs[1].success);
    EXPECT_EQ(runs[1].error, u"网络错误"_s);
}

TEST_F(DaoTest, SyncHistoryKeepsTheFiftyNewestAndNeverReusesIds)
{
    TimeZone zone(kShanghai);
    // The runs are a minute apart and span 50 minutes, so the age limit cannot remove any and only
    // the limit on their number applies.
    for (int i = 0; i < 51; ++i)
        recordRun(now() + std::chrono::minutes(i));
    const auto runs = recentRuns();
    ASSERT_EQ(runs.size(), 50u);
    EXPECT_EQ(runs.front().id, 51);
    EXPECT_EQ(runs.back().id, 2); // the first run is gone
    // Counts the table itself, which shows that the oldest run was deleted and not merely left out
    // of the watch.
    EXPECT_EQ(await(db_->query(u"SELECT COUNT(*) AS n FROM sync_sessions"_s)).front().integer(u"n"), 50);

    await(db_->execute(u"DELETE FROM sync_sessions"_s, {}, {u"sync_sessions"_s}));
    recordRun(now());
    // The table was empty, where a plain SQLite rowid would start again at 1. Getting 52 shows
    // that ids go on from the highest ever given.
    EXPECT_EQ(recentRuns().front().id, 52);
}

TEST_F(DaoTest, SyncHistoryDropsRunsOlderThanThirtyDays)
{
    TimeZone zone(kShanghai);
    recordRun(now());
    recordRun(now() + 1h);
    clock_.set(clock_.now().addDays(31));
    recordRun(now());
    // The earlier runs are now 31 days and 30 days 23 hours old, both past the limit, so recording
    // the third leaves only itself.
    const auto runs = recentRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].startedAt, u"2026-02-15T10:00:00.000"_s);
}

TEST_F(DaoTest, SyncHistoryOrdersRunsOfOneMillisecondByTheirMicroseconds)
{
    TimeZone zone(kShanghai);
    // Recorded as 5, 0 and 40 microseconds but expected as 40, 5, 0. Neither the order of
    // insertion nor its reverse would give that.
    recordRun(now() + 5us);
    recordRun(now());
    recordRun(now() + 40us);
    const auto runs = recentRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].startedAt, u"2026-01-15T10:00:00.000040"_s);
    EXPECT_EQ(runs[1].startedAt, u"2026-01-15T10:00:00.000005"_s);
    EXPECT_EQ(runs[2].startedAt, u"2026-01-15T10:00:00.000"_s);
}

TEST_F(DaoTest, SyncHistoryWatchersSeeEveryRecord)
{
    std::vector<std::size_t> sizes;
    WatchSubscription subscription = db_->syncSessionsDao().watchRecent().listen(
        &context_, [&](const std::vector<SyncSession>& runs) { sizes.push_back(runs.size()); });
    // The empty first delivery has to arrive before the record is made. Otherwise the first list
    // seen could already hold the run, and the check on sizes.front() would fail.
    ASSERT_TRUE(waitFor([&] { return sizes.size() == 1; }));
    recordRun(now());
    ASSERT_TRUE(waitFor([&] { return sizes.back() == 1; }));
    EXPECT_EQ(sizes.front(), 0u);
}

TEST_F(DaoTest, MarkingAnnotationsDirtyCreatesThenRaisesTheArticleState)
{
    await(markArticleAnnotationsDirty(*db_, u"a1"_s));
    clock_.set(clock_.now().addSecs(60));
    await(markArticleAnnotationsDirty(*db_, u"a1"_s));
    // The first mark creates the row at revision 1 and the second raises it to 2 with the time of
    // the moved clock, 02:01. That time is kept in UTC, unlike the local times of the sync
    // history.
    EXPECT_EQ(await(db_->select(db_->articleAnnotationSyncStates())),
              (std::vector<AnnotationSyncStateRow>{{.articleId = u"a1"_s,
                                                    .syncStatus = u"pending"_s,
                                                    .revision = 2,
                                                    .updatedAt = u"2026-01-15T02:01:00.000Z"_s}}));

    // After a push, a local change turns the state back to pending and keeps the remote fields.
    await(db_->update(
        db_->articleAnnotationSyncStates(),
        {.syncStatus = u"synced"_s, .remoteEtag = u"e1"_s, .remoteMtime = u"2026-01-15T02:02:00.000Z"_s},
        Where::eq(u"article_id"_s, u"a1"_s)));
    await(markArticleAnnotationsDirty(*db_, u"a1"_s));
    const AnnotationSyncStateRow state = await(db_->select(db_->articleAnnotationSyncStates())).front();
    EXPECT_EQ(state.syncStatus, u"pending"_s);
    // The update above left the revision at 2, so this mark makes it 3.
    EXPECT_EQ(state.revision, 3);
    EXPECT_EQ(state.remoteEtag, u"e1"_s);
    EXPECT_EQ(state.remoteMtime, u"2026-01-15T02:02:00.000Z"_s);
}

TEST_F(DaoTest, AnEmptyArticleIdMarksNothing)
{
    QSignalSpy changes(db_.get(), &AppDatabase::tablesChanged);
    await(markArticleAnnotationsDirty(*db_, QString()));
    EXPECT_TRUE(await(db_->select(db_->articleAnnotationSyncStates())).empty());
    // No signal means that the empty id did not even announce a write; an empty table alone would
    // not show that.
    EXPECT_EQ(changes.count(), 0);
}
