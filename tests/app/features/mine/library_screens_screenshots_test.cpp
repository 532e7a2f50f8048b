// Pictures of the thoughts screen (both views), the statistics dashboard with a day's sheet, and
// the recycle bin with its purge sheet, in warm paper and night, for a person to look at: taken
// only when LUMORA_SCREENSHOT_DIR names a folder, of the whole X screen (run under xvfb-run with
// the xcb platform, so the sheets are in the picture).

#include "app/core/theme/app_theme.h"
#include "app/features/mine/activity_heatmap.h"
#include "app/features/mine/recycle_bin_list.h"
#include "app/features/mine/recycle_bin_screen.h"
#include "app/features/mine/stats_dashboard_screen.h"
#include "app/features/thoughts/thoughts_screen.h"
#include "app/features/thoughts/thoughts_view_switch.h"
#include "tests/app/features/mine/mine_fixture.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fills one library with articles, highlights, notes and binned articles, then photographs three
// screens over it in two themes. The data is written once and must survive the first round, which
// is why the purge is cancelled. Within a round the screens take turns in the shared window: one
// is built, added to the layout, awaited until its data is there, photographed and destroyed
// before the next. The times given to the data matter to later steps, since the day sheet is
// opened for yesterday.
class LibraryScreensScreenshots : public MineScreenTest {
protected:
    void fill()
    {
        const QStringList titles = {u"长期主义的阅读方法"_s, u"如何做一份好的读书笔记"_s,
                                    u"写给未来的自己：关于专注与深度工作的十二条笔记"_s};
        for (int i = 0; i < titles.size(); ++i) {
            // The three articles get times 1, 4 and 7 days before now. The first puts activity on
            // yesterday, the day tapped in the heatmap below.
            ArticleRow row = liveRow(u"a%1"_s.arg(i), clock_.now().addDays(-3 * i - 1).toMSecsSinceEpoch());
            row.title = titles.at(i);
            // The index doubles as the status, so the three articles differ in it: 0, 1 and 2.
            row.status = i;
            insert(row);
        }
        const QDateTime now = clock_.now();
        auto highlight = [&](const QString& id, const QString& article, const QString& quote, int hoursAgo,
                             QStringList thoughts, HighlightColor color) {
            Highlight h{.id = id,
                        .articleId = article,
                        .quote = quote,
                        .color = color,
                        .percentage = 0.4,
                        .createdAt = now.addSecs(-3600LL * hoursAgo)};
            // A thought's id comes from its highlight, as in hl-1-n0, and its time is one minute
            // after it.
            for (int i = 0; i < thoughts.size(); ++i)
                h.notes.append({.id = id + u"-n"_s + QString::number(i),
                                .content = thoughts.at(i),
                                .createdAt = h.createdAt.addSecs(60)});
            // Waiting here finishes one write before the next begins, and keeps the captured
            // locals in use no longer than this call.
            await(annotationStore_.addHighlight(article, h));
        };
        highlight(u"hl-1"_s, u"a0"_s, u"真正的阅读，是把一本书读进自己的生活里。"_s, 2,
                  {u"读得慢一点，反而记得更久。每天只读一章，然后写下一句自己的话。"_s},
                  HighlightColor::Green);
        highlight(u"hl-2"_s, u"a1"_s, u"笔记不是抄写，而是和作者的一次对话。"_s, 20, {},
                  HighlightColor::Yellow);
        highlight(u"hl-3"_s, u"a2"_s, u"专注是一种可以练习的能力。"_s, 50, {u"番茄钟对我有用。"_s},
                  HighlightColor::Purple);
        highlight(u"hl-4"_s, u"a0"_s, u"慢即是快。"_s, 80, {}, HighlightColor::Red);
        // With the four highlights above, this note makes the five items the thoughts screen is
        // awaited with.
        await(annotationStore_.addArticleNote(u"a1"_s,
                                              u"这篇文章给了我一个做读书笔记的框架：摘录、转述、联想。"_s,
                                              u"anote-1"_s, now.addSecs(-3600LL * 5)));
        for (int i = 0; i < 3; ++i) {
            ArticleRow row = binnedRow(u"b%1"_s.arg(i));
            row.title = QStringList{u"被删除的周报模板"_s,
                                    u"一篇很长很长的文章标题，用来看看两行标题在卡片里的样子是否妥当"_s,
                                    u"旧的旅行计划"_s}
                            .at(i);
            row.excerpt = u"这是一段摘要，说明文章讲了什么。"_s;
            // The binned articles are dated now, 10 and 20 days ago, so their cards show different
            // ages.
            row.updatedAt = isoLocalText(now.addDays(-10 * i));
            insert(row);
        }
        const QString folder = dataDir_ + u"/articles/b0"_s;
        QDir().mkpath(folder);
        QFile file(folder + u"/content.md"_s);
        // b0 is the article whose purge is asked for later, so it gets a content file of 1.3
        // million bytes as well as a highlight.
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1'300'000, 'x'));
        // This highlight lies in a binned article and is not among the five items expected on the
        // thoughts screen.
        await(annotationStore_.addHighlight(u"b0"_s, Highlight{.id = u"hl-b"_s,
                                                               .articleId = u"b0"_s,
                                                               .quote = u"句"_s,
                                                               .createdAt = now.addDays(-12)}));
    }

    Screenshots shots_{std::chrono::milliseconds(500)};
};

} // namespace

TEST_F(LibraryScreensScreenshots, ThoughtsStatisticsAndRecycleBin)
{
    // The skip leaves the test here, before anything is written to the library.
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // Filling stays outside the loop because the ids are fixed: a second round would insert the
    // same ones again.
    fill();
    window_.move(0, 0);
    window_.resize(1000, 760);
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        // The controller informs the screens and the next line styles the application. Both are
        // set before a screen is built, so no picture mixes two themes.
        theme_.setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);

        auto thoughts =
            std::make_unique<ThoughtsScreen>(ThoughtsScreenServices{.repository = &repository_,
                                                                    .annotationStore = &annotationStore_,
                                                                    .annotations = &annotations_,
                                                                    .database = database_.get(),
                                                                    .theme = &theme_,
                                                                    .clock = &clock_,
                                                                    .toast = toastRecorder()},
                                             &window_);
        window_.layout()->addWidget(thoughts.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // Exposure of the window says nothing about the data, so the picture also waits for the
        // loaded items.
        ASSERT_TRUE(waitFor([&] { return !thoughts->loading() && thoughts->items().size() == 5; }));
        shots_.ofScreen(u"thoughts-timeline-"_s + name);
        QTest::mouseClick(thoughts->viewSwitch(), Qt::LeftButton, {},
                          thoughts->viewSwitch()->partRect(ThoughtsView::ByArticle).center());
        shots_.ofScreen(u"thoughts-by-article-"_s + name);
        // Deleting the screen also takes it out of the window's layout, leaving the full area to
        // the next one.
        thoughts.reset();

        auto stats = std::make_unique<StatsDashboardScreen>(
            StatsDashboardServices{.statistics = &statistics_, .theme = &theme_, .clock = &clock_}, &window_);
        window_.layout()->addWidget(stats.get());
        ASSERT_TRUE(waitFor([&] { return !stats->heatmap()->days().isEmpty(); }));
        shots_.ofScreen(u"stats-"_s + name);
        // The heatmap may lie below the visible part of the dashboard. Its cell rectangles are in
        // its own coordinates, so scrolling does not shift the point clicked.
        stats->scroller()->ensureWidgetVisible(stats->heatmap());
        const QDate day = clock_.now().date().addDays(-1);
        QTest::mouseClick(stats->heatmap(), Qt::LeftButton, {},
                          stats->heatmap()->cellRect(day).center().toPoint());
        ASSERT_NE(openSheet(), nullptr);
        shots_.ofScreen(u"stats-day-sheet-"_s + name);
        window_.findChild<VaskSheetHost*>()->close();
        // The host has to be gone, not merely hidden, before the dashboard under it is destroyed.
        ASSERT_TRUE(waitForSheetClosed());
        stats.reset();

        auto bin = std::make_unique<RecycleBinScreen>(RecycleBinServices{.repository = &repository_,
                                                                         .recycleBin = &recycleBin_,
                                                                         .theme = &theme_,
                                                                         .toast = toastRecorder()},
                                                      &window_);
        window_.layout()->addWidget(bin.get());
        ASSERT_TRUE(waitFor([&] { return bin->loaded(); }));
        shots_.ofScreen(u"recycle-bin-"_s + name);
        // The task runs at once up to the question in the sheet and waits there. Holding it in a
        // variable lets the test take the picture in the meantime.
        QCoro::Task<> purging = bin->purge(u"b0"_s);
        ASSERT_NE(openSheet(), nullptr);
        shots_.ofScreen(u"recycle-bin-purge-"_s + name);
        // Cancelling keeps b0 in the bin for the second theme.
        pressSheetAction(u"取消"_s);
        // The purge runs on the bin screen, so it has to finish before that screen is destroyed.
        runTask(std::move(purging));
        bin.reset();
    }
}
