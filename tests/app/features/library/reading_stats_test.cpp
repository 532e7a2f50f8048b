/*
 * Checks the reading statistics at two levels. The first tests call the pure functions for
 * streaks, day keys and the display of reading time with fixed values. The later ones insert
 * articles, annotations and sessions into the fixture's database and await the totals or the
 * activity per day. Both levels work with local calendar days, and the database tests place their
 * rows relative to the fake clock. What counts differs between the two queries: the totals leave
 * out annotations of binned articles, while the daily activity keeps their highlights.
 */
#include "tests/app/features/library/collections_fixture.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;

namespace {

// The keys must have the form that localDayKey produces, year-month-day with leading zeros, or the
// streak would not find them.
QSet<QString> daysOf(std::initializer_list<const char*> keys)
{
    QSet<QString> days;
    for (const char* key : keys)
        days.insert(QString::fromLatin1(key));
    return days;
}

struct StreakCase {
    const char* name;
    QDate today;
    QSet<QString> days;
    int streak;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of raw bytes.
void PrintTo(const StreakCase& value, std::ostream* out)
{
    *out << value.name;
}

class Streak : public testing::TestWithParam<StreakCase> {};

// The streak starts today, or yesterday if today has no activity yet, and ends at the first gap.
// With activity today, yesterday and three days ago it is 2; with activity only two days ago it is
// 0.
TEST_P(Streak, CountsCalendarDaysBackFromTodayOrYesterday)
{
    // The first and the last second of the day must give the same streak as noon: only the date
    // counts, not the hours passed.
    for (const QTime time : {QTime(0, 0), QTime(12, 0), QTime(23, 59, 59)}) {
        EXPECT_EQ(ReadingStatistics::streakFromDays(GetParam().days, QDateTime(GetParam().today, time)),
                  GetParam().streak)
            << time.toString().toStdString();
    }
}

// The last argument names each instance after its case. GoogleTest wants such names unique and
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(ReadingStats, Streak,
                         testing::Values(StreakCase{"NoActivity", QDate(2026, 1, 15), {}, 0},
                                         StreakCase{"YesterdayAndTheDayBefore", QDate(2026, 1, 15),
                                                    daysOf({"2026-01-14", "2026-01-13"}), 2},
                                         StreakCase{"TodayYesterdayAndThreeDaysAgo", QDate(2026, 1, 15),
                                                    daysOf({"2026-01-15", "2026-01-14", "2026-01-12"}), 2},
                                         StreakCase{"OnlyTwoDaysAgo", QDate(2026, 1, 15),
                                                    daysOf({"2026-01-13"}), 0},
                                         StreakCase{"AcrossAMonthEnd", QDate(2026, 2, 1),
                                                    daysOf({"2026-02-01", "2026-01-31", "2026-01-30"}), 3},
                                         StreakCase{"AcrossAYearEnd", QDate(2026, 1, 1),
                                                    daysOf({"2025-12-31", "2025-12-30", "2025-12-28"}), 2},
                                         StreakCase{"AcrossALeapDay", QDate(2024, 3, 1),
                                                    daysOf({"2024-03-01", "2024-02-29", "2024-02-28"}), 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingStatsTest, DayKeysAreTheDateTimesOwnCalendarDay)
{
    EXPECT_EQ(ReadingStatistics::localDayKey(QDateTime(QDate(2026, 1, 5), QTime(23, 59))), u"2026-01-05"_s);
    EXPECT_EQ(ReadingStatistics::localDayKey(QDateTime(QDate(2025, 12, 31), QTime(0, 0))), u"2025-12-31"_s);
}

// The unit is chosen before rounding: 0.9999 h is 59.994 minutes and shows as 60 minutes, not as
// 1.0 h. Halves round up in both units, so 1/120 h, half a minute, shows 1 and 1.25 h shows 1.3.
TEST(ReadingStatsTest, ReadingTimeShowsHoursFromOneHourOnElseMinutes)
{
    const struct {
        double hours;
        const char* number;
        const char* unit;
    } cases[] = {{0.0, "0", "分钟"}, {0.5, "30", "分钟"}, {1.0 / 120, "1", "分钟"}, {0.9999, "60", "分钟"},
                 {1.0, "1.0", "h"},  {1.25, "1.3", "h"},  {12.04, "12.0", "h"}};
    for (const auto& c : cases) {
        const auto [number, unit] = ReadingStats{.readingHours = c.hours}.readingDurationDisplay();
        EXPECT_EQ(number, QString::fromUtf8(c.number)) << c.hours;
        EXPECT_EQ(unit, QString::fromUtf8(c.unit)) << c.hours;
    }
}

class StatsTest : public LibraryTest {
protected:
    qint64 daysAgo(int days, QTime time = QTime(9, 30)) const
    {
        // Steps back by calendar days and then sets the time, so a change of the clocks in between
        // cannot move the result to another day.
        return QDateTime(clock_.now().date().addDays(-days), time).toMSecsSinceEpoch();
    }
};

// Five live articles count, and the unknown status 7 joins the unread ones. Of the highlights only
// h1 and h2 remain: h3 is removed, h4 belongs to a binned article and h5 to none. The tombstone
// appears in no number, not even in that of the bin.
TEST_F(StatsTest, StatisticsCountLiveArticlesAndTheirAnnotations)
{
    const auto withStatus = [](const QString& id, qint64 status) {
        ArticleRow row = liveRow(id);
        row.status = status;
        return row;
    };
    insert(withStatus(u"u1"_s, 0));
    insert(withStatus(u"u2"_s, 7)); // an unknown status reads as unread
    insert(withStatus(u"r1"_s, 1));
    insert(withStatus(u"d1"_s, 2));
    insert(withStatus(u"d2"_s, 2));
    insert(binnedRow(u"bin"_s, 2));
    insert(tombstoneRow(u"gone"_s));
    addHighlightRow(u"h1"_s, u"u1"_s, 1);
    addHighlightRow(u"h2"_s, u"u1"_s, 2, u"query"_s); // AI-query traces count here
    addHighlightRow(u"h3"_s, u"u1"_s, 3, u"manual"_s, true);
    addHighlightRow(u"h4"_s, u"bin"_s, 4);
    addHighlightRow(u"h5"_s, u"missing"_s, 5);
    addArticleNoteRow(u"n1"_s, u"d1"_s, 1);
    addArticleNoteRow(u"n2"_s, u"d1"_s, 2, true);
    addArticleNoteRow(u"n3"_s, u"bin"_s, 3);
    // Reading time has no age limit: 3,600,000 and 1,800,000 ms together give the 1.5 hours. The
    // streak is 1 all the same, since this day is far from yesterday's session.
    addReadingSession(daysAgo(400), 3'600'000);
    addReadingSession(daysAgo(1), 1'800'000);

    const ReadingStats stats = await(statistics_.getReadingStats());

    EXPECT_EQ(stats, (ReadingStats{.total = 5,
                                   .unread = 2,
                                   .reading = 1,
                                   .read = 2,
                                   .highlights = 2,
                                   .notes = 1,
                                   .streakDays = 1,
                                   .readingHours = 1.5,
                                   .recycleBin = 1}));
}

TEST_F(StatsTest, StreakJoinsSessionDaysWithLastReadDaysOfLiveArticles)
{
    ArticleRow readToday = liveRow(u"a1"_s);
    readToday.lastReadAt = daysAgo(0, QTime(8, 0));
    insert(readToday);
    ArticleRow binned = binnedRow(u"bin"_s);
    binned.lastReadAt = daysAgo(3); // the bin's articles do not count
    insert(binned);
    addReadingSession(daysAgo(1, QTime(23, 50)), 1'800'000);
    addReadingSession(daysAgo(2), 60'000);

    // Today comes from the live article, the two days before from the sessions. Were the binned
    // article counted, its day would make it 4.
    EXPECT_EQ(await(statistics_.getReadingStats()).streakDays, 3);

    // The last-read time alone makes an active day.
    addReadingSession(daysAgo(4), 60'000);
    ArticleRow readEarlier = liveRow(u"a2"_s);
    readEarlier.lastReadAt = daysAgo(3);
    insert(readEarlier);
    EXPECT_EQ(await(statistics_.getReadingStats()).streakDays, 5);
}

TEST_F(StatsTest, DailyActivityCoversTheLast370DaysByLocalDay)
{
    // The window begins at local midnight, 370 times 24 hours back. The LL is needed: the product
    // is 31,968,000,000, too large for a 32-bit int.
    const qint64 since = QDateTime(clock_.now().date(), QTime(0, 0)).toMSecsSinceEpoch() - 370 * 86'400'000LL;
    const QString today = ReadingStatistics::localDayKey(clock_.now());
    const QString yesterday = ReadingStatistics::localDayKey(clock_.now().addDays(-1));
    // Derived from `since` itself, so the key stays right if a change of the clocks moves that
    // moment to a neighbouring day.
    const QString firstDay = ReadingStatistics::localDayKey(QDateTime::fromMSecsSinceEpoch(since));
    insert(liveRow(u"s1"_s, daysAgo(0)));
    insert(liveRow(u"s2"_s, daysAgo(0, QTime(23, 0))));
    ArticleRow binned = binnedRow(u"bin"_s);
    binned.savedAt = daysAgo(0);
    insert(binned);                                 // not counted as saved
    addHighlightRow(u"h1"_s, u"bin"_s, daysAgo(0)); // counted: made today
    addHighlightRow(u"h2"_s, u"s1"_s, daysAgo(0), u"manual"_s, true);
    // The start of the window belongs to it; the highlight one millisecond earlier does not.
    addHighlightRow(u"h3"_s, u"s1"_s, since);
    addHighlightRow(u"h4"_s, u"s1"_s, since - 1);
    addHighlightRow(u"h5"_s, u"s1"_s, daysAgo(371));
    addArticleNoteRow(u"n1"_s, u"s1"_s, daysAgo(0));
    addArticleNoteRow(u"n2"_s, u"s1"_s, daysAgo(0), true);
    addReadingSession(daysAgo(1, QTime(23, 50)), 1'800'000); // counts on the day it started
    addReadingSession(daysAgo(1), 200'000);
    addReadingSession(daysAgo(380), 5'000);

    const QMap<QString, DailyActivity> days = await(statistics_.getDailyActivity());

    // Today, yesterday and the first day. Days without activity get no entry, and what lies before
    // the window adds none.
    EXPECT_EQ(days.size(), 3);
    EXPECT_EQ(days.value(today), (DailyActivity{.readingMs = 0, .saved = 2, .highlights = 1, .notes = 1}));
    // A day with reading time only still has its entry.
    EXPECT_EQ(days.value(yesterday), (DailyActivity{.readingMs = 2'000'000}));
    EXPECT_EQ(days.value(firstDay), (DailyActivity{.highlights = 1}));
}

} // namespace
