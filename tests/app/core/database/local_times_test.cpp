/*
 * Checks EpochLocalTimes, which turns a count of milliseconds since 1970 into a local QDateTime,
 * against Qt's own conversion. For each zone a guard first sets the process zone, then a converter
 * is made and run over instants gathered around that zone's offset changes and across 1850 to
 * 2100. The order matters, because the converter follows the zone that holds when it is made.
 */
#include "app/core/database/epoch_local_times.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Instants around the zone's transitions since 1900, and a spread of others back to 1850.
std::vector<qint64> instantsOf(const char* zone)
{
    std::vector<qint64> instants = {
        0, 1, 999, 1'700'000'000'123, 4'102'444'800'000, -1, -86'400'000, -3'786'825'600'000};
    const QTimeZone tz(zone);
    for (const QTimeZone::OffsetData& change :
         tz.transitions(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC),
                        QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC))) {
        // Each change is probed just before, at and just after, and half an hour later, inside the
        // hour that repeats when clocks go back by one.
        const qint64 at = change.atUtc.toMSecsSinceEpoch();
        for (const qint64 delta : {-3'600'001LL, -1LL, 0LL, 1LL, 1'800'000LL})
            instants.push_back(at + delta);
    }
    // The step is 90 days plus about 30 minutes, so the time of day drifts as well as the date.
    for (qint64 at = -3'786'825'600'000; at < 4'102'444'800'000; at += 7'777'777'777)
        instants.push_back(at);
    return instants;
}

TEST(EpochLocalTimesTest, GiveQDateTimesLocalTimeToTheMillisecondInEveryZone)
{
    for (const char* zone : {"Asia/Shanghai", "Europe/London", "America/New_York", "Australia/Lord_Howe",
                             "America/Sao_Paulo", "UTC"}) {
        const TimeZone guard(zone);
        const EpochLocalTimes times;
        int checked = 0;
        int mended = 0;
        for (const qint64 instant : instantsOf(zone)) {
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(instant);
            const QDateTime read = times.at(instant);
            // Instants before 1970 get no such allowance: they must equal Qt's answer.
            if (instant >= 0 && expected.toMSecsSinceEpoch() != instant) {
                // QDateTime's local time loses this instant (an ambiguous local hour, as at the end
                // of British Standard Time in 1971); ours keeps it.
                ASSERT_EQ(read.toMSecsSinceEpoch(), instant) << zone;
                ++mended;
                continue;
            }
            ASSERT_EQ(read, expected) << zone << ' ' << instant;
            ASSERT_EQ(read.date(), expected.date()) << zone << ' ' << instant;
            ASSERT_EQ(read.time(), expected.time()) << zone << ' ' << instant;
            ASSERT_EQ(read.offsetFromUtc(), expected.offsetFromUtc()) << zone << ' ' << instant;
            ++checked;
        }
        // These bounds keep the loop from passing with hardly any comparisons, or by excusing many
        // mismatches.
        EXPECT_GT(checked, 100) << zone;
        EXPECT_LT(mended, 5) << zone;
    }
}

TEST(EpochLocalTimesTest, FollowTheZoneThatHoldsWhenMade)
{
    // This is 22:13:20 UTC on 14 November 2023: 06:13:20 the next day at +8 hours, 17:13:20 at -5.
    const qint64 instant = 1'700'000'000'000;
    const TimeZone zone("Asia/Shanghai");
    EXPECT_EQ(EpochLocalTimes().at(instant).time(), QTime(6, 13, 20));
    TimeZone::set("America/New_York");
    EXPECT_EQ(EpochLocalTimes().at(instant).time(), QTime(17, 13, 20));
}

} // namespace
