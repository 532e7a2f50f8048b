// The statistics dashboard over a real library: its figures, the empty library, the pull that
// reloads, and a day of the heatmap opening its sheet.

#include "app/features/mine/activity_heatmap.h"
#include "app/features/mine/stats_dashboard_screen.h"
#include "tests/app/features/mine/mine_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Opens the dashboard on a seeded library and compares its texts, bar segments and heatmap with
// the rows inserted. Rows go in before open(), which waits for the first load; rows added later
// stay unseen until a pull reloads the figures. The pull is made from hand-built mouse events on
// the scroll area's viewport, and the heatmap is clicked at the cell of a known date, so these
// tests depend on the fixture's fixed clock.
class StatsDashboardTest : public MineScreenTest {
protected:
    StatsDashboardScreen& open()
    {
        screen_ = std::make_unique<StatsDashboardScreen>(
            StatsDashboardServices{.statistics = &statistics_, .theme = &theme_, .clock = &clock_}, &window_);
        window_.layout()->addWidget(screen_.get());
        waitFor([this] { return !screen_->loading(); });
        return *screen_;
    }
    // Sends press, move and release straight to the widget. Delivery is synchronous, so a reload
    // started by the drag is already counted when this returns. The move carries no button of its
    // own but reports the left one as held, as Qt does for a real drag.
    void drag(QWidget* widget, QPoint from, QPoint to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    std::unique_ptr<StatsDashboardScreen> screen_;
};

} // namespace

TEST_F(StatsDashboardTest, TheEmptyLibraryShowsZerosAndOneUnreadBar)
{
    StatsDashboardScreen& screen = open();
    EXPECT_EQ(screen.metricTexts(),
              (QStringList{u"0 分钟 阅读时长"_s, u"0 天 连续精读"_s, u"0 篇 已读完"_s, u"0 条 产出思考"_s}));
    EXPECT_EQ(screen.legendTexts(), (QStringList{u"已读 0 篇"_s, u"在读 0 篇"_s, u"未读 0 篇"_s}));
    // Without articles the bar still gets a single unread segment rather than none.
    ASSERT_EQ(screen.statusBar()->segments().size(), 1);
    EXPECT_EQ(screen.statusBar()->segments().front().kind, StatusSegment::Kind::Unread);
    EXPECT_TRUE(screen.heatmap()->days().isEmpty());
}

TEST_F(StatsDashboardTest, FiguresComeFromTheLibraryAndAPullPastTheTopReloads)
{
    const qint64 twoDaysAgo = clock_.now().addDays(-2).toMSecsSinceEpoch();
    for (int i = 0; i < 4; ++i) {
        ArticleRow row = liveRow(u"a%1"_s.arg(i), twoDaysAgo);
        // Status 2 is read, 1 is being read and 0 is unread, so the four rows give two read, one
        // in progress and one unread.
        row.status = i < 2 ? 2 : (i == 2 ? 1 : 0);
        insert(row);
    }
    await(annotationStore_.addArticleNote(u"a0"_s, u"札记"_s));
    StatsDashboardScreen& screen = open();
    ASSERT_TRUE(waitFor([&] { return screen.legendTexts().value(0) == u"已读 2 篇"_s; }));
    EXPECT_EQ(screen.legendTexts(), (QStringList{u"已读 2 篇"_s, u"在读 1 篇"_s, u"未读 1 篇"_s}));
    EXPECT_EQ(screen.metricTexts().value(2), u"2 篇 已读完"_s);
    EXPECT_EQ(screen.metricTexts().value(3), u"1 条 产出思考"_s);
    const QList<StatusSegment> segments = screen.statusBar()->segments();
    ASSERT_EQ(segments.size(), 3);
    // Segments follow the legend's order: 2 of 4 articles read is 0.5, and 1 of 4 unread is 0.25.
    EXPECT_DOUBLE_EQ(segments.at(0).share, 0.5);
    EXPECT_DOUBLE_EQ(segments.at(2).share, 0.25);

    // Written behind the screen's back: only a pull shows it.
    ArticleRow more = liveRow(u"a9"_s, twoDaysAgo);
    more.status = 2;
    insert(more);
    // Compared relative to this count, so the loads made while opening do not matter.
    const int before = screen.reloads();
    QWidget* viewport = screen.scroller()->viewport();
    drag(viewport, {200, 40}, {200, 40 + StatsDashboardScreen::kPullDistance / 2});
    EXPECT_EQ(screen.reloads(), before) << "too short a drag";
    // A few pixels beyond the distance, so the test does not depend on whether the exact limit
    // counts.
    drag(viewport, {200, 40}, {200, 40 + StatsDashboardScreen::kPullDistance + 4});
    EXPECT_EQ(screen.reloads(), before + 1);
    // Also waits for the load to end, so that the screen is not destroyed in the middle of it.
    EXPECT_TRUE(
        waitFor([&] { return screen.legendTexts().value(0) == u"已读 3 篇"_s && !screen.loading(); }));
}

TEST_F(StatsDashboardTest, ADayWithActivityOpensItsSheet)
{
    // Today is Thursday 15 January 2026 on the test's clock; two days before is a Tuesday.
    insert(liveRow(u"a1"_s, clock_.now().addDays(-2).toMSecsSinceEpoch()));
    StatsDashboardScreen& screen = open();
    ActivityHeatmap* heatmap = screen.heatmap();
    ASSERT_TRUE(waitFor([&] { return !heatmap->days().isEmpty(); }));
    // The heatmap may lie below the visible part of the page, so it is scrolled into view before
    // the click.
    screen.scroller()->ensureWidgetVisible(heatmap);
    const QDate tuesday(2026, 1, 13);
    QTest::mouseClick(heatmap, Qt::LeftButton, {}, heatmap->cellRect(tuesday).center().toPoint());
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_TRUE(sheetShows(u"1 月 13 日 · 周二"_s));
    EXPECT_TRUE(sheetShows(u"当日活动"_s));
    window_.findChild<VaskSheetHost*>()->close();
    ASSERT_TRUE(waitForSheetClosed());

    // A day without an entry does nothing.
    QTest::mouseClick(heatmap, Qt::LeftButton, {}, heatmap->cellRect(tuesday.addDays(-1)).center().toPoint());
    waitForPostedEvents();
    // Finding no host shows both that the first sheet's host is gone after closing and that the
    // empty day opened no new one.
    EXPECT_EQ(window_.findChild<VaskSheetHost*>(), nullptr);
}
