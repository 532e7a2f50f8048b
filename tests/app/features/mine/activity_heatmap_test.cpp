// The heatmap's year, cells and levels, and the day sheet's texts, for any weekday as today.

#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/mine/activity_day_sheet.h"
#include "app/features/mine/activity_heatmap.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Checks the heatmap from the inside out: first the calendar grid that a closing day gives, then
// the cell size, shade and tap rules as plain functions, then the widget that draws with them.
// Most cases take 2024-03-08, a Friday, as today, so the last column is partly in the future. The
// widget test reads the clock through a fake one and follows a single strip as it is scrolled past
// both ends and then widened, so its later checks depend on the state the earlier steps left.
TEST(HeatmapYearTest, FiftyTwoColumnsEndingOnASundayElseFiftyThree)
{
    // 2024-03-03 is a Sunday; the next six days run Monday to Saturday.
    for (int offset = 0; offset < 7; ++offset) {
        const QDate today = QDate(2024, 3, 3).addDays(offset);
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        const HeatmapYear year = HeatmapYear::ending(today);
        EXPECT_EQ(year.firstDay.dayOfWeek(), 1);
        // With today on a Sunday the grid is full, 51 × 7 + 6 = 363 days back to its first Monday.
        // On a Saturday it is 52 × 7 + 5 = 369. These two bounds enclose that range for the seven
        // days tried.
        EXPECT_LE(year.firstDay, today.addDays(-363));
        EXPECT_GT(year.firstDay, today.addDays(-370));
        EXPECT_EQ(year.columns, today.dayOfWeek() == 7 ? 52 : 53);
        // The last column holds today; its later days are after today.
        const int last = year.columns - 1;
        // Rows count from Monday as 0 to Sunday as 6, one less than Qt's day of the week.
        EXPECT_EQ(year.dayAt(last, today.dayOfWeek() - 1), today);
        EXPECT_EQ(year.dayAt(last, 6) > today, today.dayOfWeek() != 7);
        EXPECT_TRUE(year.hasMonthLabel(0));
    }
}

TEST(HeatmapYearTest, MonthLabelsStandWhereAWeekStartsInANewMonth)
{
    const HeatmapYear year = HeatmapYear::ending(QDate(2024, 3, 8));
    for (int column = 1; column < year.columns; ++column) {
        // A week takes the month of its Monday. April 2023 begins on a Saturday, so the week of 27
        // March stays unlabelled and the one of 3 April carries the label.
        const bool newMonth = year.dayAt(column, 0).month() != year.dayAt(column - 1, 0).month();
        EXPECT_EQ(year.hasMonthLabel(column), newMonth) << column;
    }
    // The first column is labelled even when the next starts in the same month.
    EXPECT_EQ(year.dayAt(0, 0).month(), year.dayAt(1, 0).month());
    EXPECT_TRUE(year.hasMonthLabel(0));
}

TEST(HeatmapCellTest, TheCellSizeFollowsTheWidthWithinEightAndThirteen)
{
    const struct {
        double width;
        // From 699 to 855 the cell grows by 3. At that rate 543, as far below 699, would give 7,
        // so its 8 shows the lower bound at work.
        double cell;
    } cases[] = {{699, 10}, {100, 8}, {543, 8}, {2000, 13}, {855, 13}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(heatmapCellSize(c.width), c.cell) << c.width;
}

TEST(HeatmapCellTest, IntensitiesFallIntoFiveLevels)
{
    const struct {
        int intensity;
        // The pairs are the two ends of a level: 1 to 2, 3 to 5, 6 to 9, and 10 upwards. A
        // negative intensity counts as none.
        double level;
    } cases[] = {{-1, 0},  {0, 0},    {1, 0.25}, {2, 0.25}, {3, 0.5},
                 {5, 0.5}, {6, 0.75}, {9, 0.75}, {10, 1},   {40, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(activityLevel(c.intensity), c.level) << c.intensity;
    // 185 000 ms holds 3 whole minutes, and 3 + 1 + 2 + 1 = 7.
    EXPECT_EQ(activityIntensity({.readingMs = 185'000, .saved = 1, .highlights = 2, .notes = 1}), 7);
}

TEST(HeatmapCellTest, ADayOfSecondsOfReadingIsEmptyYetOpensItsSheet)
{
    const QDate today(2024, 3, 8);
    const QMap<QString, DailyActivity> days{
        {u"2024-03-05"_s, {.readingMs = 59'999}},
        {u"2024-03-06"_s, {}},
        {u"2024-03-09"_s, {.saved = 3}},
    };
    EXPECT_EQ(activityIntensity(days.value(u"2024-03-05"_s)), 0);
    EXPECT_EQ(activityLevel(0), 0);
    // One millisecond short of a minute adds nothing to the intensity, so the cell looks empty,
    // yet the tap rule still sees reading time on that day.
    EXPECT_TRUE(activityDayTappable(days, QDate(2024, 3, 5), today));
    EXPECT_FALSE(activityDayTappable(days, QDate(2024, 3, 6), today)) << "all counts 0";
    EXPECT_FALSE(activityDayTappable(days, QDate(2024, 3, 7), today)) << "no entry";
    EXPECT_FALSE(activityDayTappable(days, QDate(2024, 3, 9), today)) << "after today";

    const auto rows = activityDayRows(days.value(u"2024-03-05"_s));
    ASSERT_EQ(rows.size(), 4);
    // Reading below a minute is shown as a dash, not as 0 minutes.
    EXPECT_EQ(rows.at(0), std::pair(u"阅读"_s, u"—"_s));
    EXPECT_EQ(activityDayRows({.readingMs = 125'000, .saved = 2, .highlights = 3, .notes = 1}),
              (QList<std::pair<QString, QString>>{{u"阅读"_s, u"2 分钟"_s},
                                                  {u"收藏"_s, u"2 篇"_s},
                                                  {u"划线"_s, u"3 条"_s},
                                                  {u"想法"_s, u"1 条"_s}}));
    EXPECT_EQ(activityDayTitle(QDate(2024, 3, 8)), u"3 月 8 日 · 周五"_s);
    EXPECT_EQ(activityDayTitle(QDate(2024, 12, 29)), u"12 月 29 日 · 周日"_s);
}

TEST(ActivityHeatmapWidgetTest, TheStripStartsAtItsRightEndAndStopsAtBothEnds)
{
    TempHome home;
    Preferences preferences(home.path() + u"/config/lumora.conf"_s);
    PaperThemeController theme(preferences);
    FakeClock clock(QDateTime(QDate(2024, 3, 8), QTime(12, 0)));
    // The heatmap is declared last and so destroyed first, while the clock and theme it was given
    // still exist.
    ActivityHeatmap heatmap(clock, theme);
    heatmap.setDays({{u"2024-03-08"_s, {.saved = 1}}});
    heatmap.resize(400, 160);
    heatmap.show();
    EXPECT_DOUBLE_EQ(heatmap.cellSize(), 8);
    // With no room to scroll, the next check would compare 0 with 0 and prove nothing.
    ASSERT_GT(heatmap.maxScrollX(), 0);
    EXPECT_EQ(heatmap.scrollX(), heatmap.maxScrollX());
    // Today's cell is in view at the right edge.
    const QRectF today = heatmap.cellRect(QDate(2024, 3, 8));
    EXPECT_GE(today.left(), ActivityHeatmap::kLabelColumn);
    EXPECT_LE(today.right(), heatmap.width());
    // The way from day to rectangle and back must agree while the strip is scrolled.
    EXPECT_EQ(heatmap.dayAt(today.center()), QDate(2024, 3, 8));

    // A month label the strip would cut is left out; the others stand whole inside it.
    const auto labels = heatmap.monthLabels();
    ASSERT_FALSE(labels.isEmpty());
    // The last column's Monday is 4 March and the one before it 26 February, so this label belongs
    // to the very last column.
    EXPECT_EQ(labels.last().first, u"3月"_s);
    for (const auto& [text, box] : labels) {
        EXPECT_GE(box.left(), ActivityHeatmap::kLabelColumn) << text.toStdString();
        EXPECT_LE(box.right(), heatmap.width()) << text.toStdString();
    }

    heatmap.scrollTo(-50);
    EXPECT_EQ(heatmap.scrollX(), 0);
    EXPECT_EQ(heatmap.monthLabels().first().first, u"3月"_s) << "the first column's, a year ago";
    heatmap.scrollTo(100'000);
    EXPECT_EQ(heatmap.scrollX(), heatmap.maxScrollX());

    // Wide enough for the whole year: nothing to scroll.
    heatmap.resize(900, 160);
    EXPECT_EQ(heatmap.maxScrollX(), 0);
    EXPECT_DOUBLE_EQ(heatmap.cellSize(), 13);
}
