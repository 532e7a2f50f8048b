// Pictures of the "我的" tab and the recall screen at phone width in warm paper and night, for a
// person to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder, of the whole X screen
// (run under xvfb-run with the xcb platform).

#include "app/core/theme/app_theme.h"
#include "app/features/mine/mine_screen.h"
#include "app/features/mine/recall_paper_stack.h"
#include "app/features/mine/recall_screen.h"
#include "app/features/thoughts/thoughts_badge_controller.h"
#include "tests/app/features/mine/mine_tab_fixture.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Photographs the tab and then the recall screen over one small library, once in each of two
// themes. The badge and the sync state are prepared before the loop and shared by both rounds,
// while the screens and their dependencies are built anew each time. The clock's fixed ages and a
// random function with a known answer keep the content the same from run to run.
class MineTabScreenshots : public MineTabTest {
protected:
    Screenshots shots_{std::chrono::milliseconds(500)};
};

} // namespace

TEST_F(MineTabScreenshots, MineTabAndRecall)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // Ages are in minutes: 60 × 24 × 3 is three days, and the next article is forty days old.
    addArticle(u"a0"_s, u"长期主义的阅读方法"_s, 60 * 24 * 3);
    addArticle(u"a1"_s, u"如何做一份好的读书笔记"_s, 60 * 24 * 40);
    addHighlight(u"hl-1"_s, u"a0"_s, u"真正的阅读，是把一本书读进自己的生活里。"_s, 60 * 26,
                 {u"读得慢一点，反而记得更久。每天只读一章，然后写下一句自己的话。"_s});
    addHighlight(u"hl-2"_s, u"a1"_s, u"笔记不是抄写，而是和作者的一次对话。"_s, 60 * 5);
    addNote(u"anote-1"_s, u"a1"_s, u"这篇文章给了我一个做读书笔记的框架：摘录、转述、联想。"_s, 30);
    insert(binnedRow(u"b0"_s));
    insert(binnedRow(u"b1"_s));
    // Last seen is two hours ago. The note made 30 minutes ago is newer, while the highlights, 5
    // and 26 hours old, are not.
    preferences_.setInt(ThoughtsBadgeController::kLastSeenKey,
                        clock_.now().addSecs(-7200).toMSecsSinceEpoch());
    ThoughtsBadgeController badge(repository_.store(), annotationStore_, preferences_, clock_);
    // Attached after the data and the last-seen time are written, so the badge starts from both.
    await(badge.attach());
    SyncStateNotifier syncState{SyncUiState::idle()};
    SyncResult last;
    last.pulled = 2;
    last.pushed = 1;
    syncState.set(SyncUiState::ok(last));

    window_.move(0, 0);
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        theme_.setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);

        // Built inside the loop because the screen takes the dependencies by move.
        MineScreenDeps deps;
        deps.readingStatistics = &statistics_;
        deps.theme = &theme_;
        deps.toast = &toast_;
        deps.badge = &badge;
        deps.syncState = &syncState;
        // The lambda captures nothing, so the coroutine needs nothing from the lambda object after
        // the call.
        deps.readVersion = []() -> QCoro::Task<QString> {
            co_return u"1.0.0"_s;
        };
        auto mine = std::make_unique<MineScreen>(std::move(deps), &window_);
        window_.layout()->addWidget(mine.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // The end of loading alone is not enough: after a failed load the figures are missing, and
        // the picture would show zeros.
        ASSERT_TRUE(waitFor([&] { return !mine->loading() && mine->stats().has_value(); }));
        shots_.ofScreen(u"mine-"_s + name);
        mine.reset();

        auto recall = std::make_unique<RecallScreen>(RecallScreenDeps{.repository = &repository_,
                                                                      .database = database_.get(),
                                                                      .theme = &theme_,
                                                                      .clock = &clock_,
                                                                      .openReader = {},
                                                                      .onBack = [] {},
                                                                      .random =
                                                                          [](int bound) {
                                                                              // Takes the third choice where there is one and the
                                                                              // last otherwise: a bound of 5 gives 2, a bound of 1
                                                                              // gives 0. The result stays below the bound.
                                                                              return std::min(2, bound - 1);
                                                                          }},
                                                     &window_);
        window_.layout()->addWidget(recall.get());
        ASSERT_TRUE(waitFor([&] { return !recall->loading(); }));
        shots_.ofScreen(u"recall-"_s + name);
        recall->shuffle();
        // Waits for the papers to finish changing places, so the picture does not catch them
        // halfway.
        ASSERT_TRUE(waitFor([&] { return !recall->stack()->swapRunning(); }));
        shots_.ofScreen(u"recall-shuffled-"_s + name);
        recall.reset();
    }
}
