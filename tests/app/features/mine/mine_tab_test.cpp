// The "我的" tab: its texts over a table of states, and the tab at phone width over a real library
// with the real badge of new thoughts, a sync run the test answers, and the pages it pushes.

#include "app/features/mine/mine_cards.h"
#include "app/features/mine/mine_screen.h"
#include "app/features/mine/mine_texts.h"
#include "app/features/settings/settings_tile.h"
#include "app/features/thoughts/thoughts_badge_controller.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/features/mine/mine_tab_fixture.h"
#include "tests/support/test_finger.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Goes from texts to screen: tables first fix what the tile, account and sync functions say for
// given states, then a fixture shows the real tab over a library on disk. The fixture swaps the
// pushed pages for labels that record their name and their way back, and answers sync runs from a
// fake gateway. A test therefore sets up data, opens the tab once, acts on a tile or button, and
// reads the refresh count, the top page or the toast. Loads end in the event loop, so results are
// awaited.
TEST(MineTextsTest, TileValuesStreakAndAccount)
{
    ReadingStats forty;
    forty.highlights = 37;
    forty.notes = 3;
    const struct {
        int fresh;
        std::optional<ReadingStats> stats;
        MineTileValue value;
    } thoughts[] = {{3, forty, {u"3 条新"_s, true}},
                    {0, forty, {u"40 条"_s, false}},
                    {0, ReadingStats{}, {}},
                    {0, std::nullopt, {}},
                    {2, std::nullopt, {u"2 条新"_s, true}}};
    // New thoughts win over the total and need no figures: 3 new with 40 in all says 3, and 2 new
    // without figures says 2. With none new, the total is 37 + 3 = 40, and a total of 0 leaves the
    // value empty.
    for (const auto& c : thoughts)
        EXPECT_EQ(mineThoughtsValue(c.fresh, c.stats), c.value) << c.fresh;

    ReadingStats binned;
    binned.recycleBin = 2;
    EXPECT_EQ(mineRecycleValue(binned), u"2 篇"_s);
    // An empty bin and missing figures both give no value, so the tile does not show a zero.
    EXPECT_EQ(mineRecycleValue(ReadingStats{}), std::nullopt);
    EXPECT_EQ(mineRecycleValue(std::nullopt), std::nullopt);

    EXPECT_EQ(mineStreakText(0), u"🔥 今日开启精读"_s);
    EXPECT_EQ(mineStreakText(5), u"🔥 连续精读 5 天"_s);

    AccountSession bare;
    AccountSession mailOnly;
    mailOnly.email = u"a@b.cn"_s;
    AccountSession named = mailOnly;
    named.nickname = u"林"_s;
    const struct {
        std::optional<AccountSession> session;
        MineAccountTexts texts;
    } accounts[] = {{std::nullopt, {u"登录 / 注册"_s, u"可选：登录后在设备间共享云盘配置"_s}},
                    {bare, {QString(), u"已登录"_s}},
                    {mailOnly, {u"a@b.cn"_s, u"文章与划线存放在你自己的电脑里"_s}},
                    {named, {u"林"_s, u"文章与划线存放在你自己的电脑里"_s}}};
    // A nickname goes before the mail address. A session with neither still counts as signed in
    // and has an empty title.
    for (const auto& c : accounts)
        EXPECT_EQ(mineAccountTexts(c.session), c.texts) << c.texts.title.toStdString();
}

TEST(MineTextsTest, SyncTileAndManualSyncMessages)
{
    SyncResult none;
    SyncResult some;
    some.pulled = 2;
    some.pushed = 1;
    const struct {
        SyncUiState state;
        MineSyncTexts texts;
    } states[] = {
        {SyncUiState::idle(), {std::nullopt, u"备份到你的私有云盘"_s, false, false}},
        {SyncUiState::syncing(), {u"同步中"_s, u"正在同步…"_s, false, true}},
        {SyncUiState::failed(none), {u"失败"_s, u"上次同步失败"_s, true, false}},
        {SyncUiState::ok(none), {u"正常"_s, u"已同步 · 云端一致"_s, false, false}},
        {SyncUiState::ok(some), {u"正常"_s, u"拉取 2 · 推送 1"_s, false, false}},
        {{SyncPhase::ok, std::nullopt}, {std::nullopt, u"备份到你的私有云盘"_s, false, false}},
    };
    // The two flags mark failure and a running sync. A finished run that moved nothing says the
    // cloud agrees instead of listing zeros, and a finished phase without a result reads like
    // idle.
    for (const auto& c : states)
        EXPECT_EQ(mineSyncTexts(c.state), c.texts) << c.texts.subtitle.toStdString();

    // A missing outcome stands for missing credentials. It differs from an outcome that carries an
    // error, whose text is passed on to the user.
    EXPECT_EQ(mineManualSyncMessage(std::nullopt), u"还没有云盘凭据：进入设置或同步历史配置 WebDAV 或 S3"_s);
    EXPECT_EQ(mineManualSyncMessage(SyncGateway::Outcome{.pulled = 2, .pushed = 1}),
              u"同步完成：拉取 2 · 推送 1"_s);
    EXPECT_EQ(mineManualSyncMessage(SyncGateway::Outcome{.error = u"网络不可用"_s}),
              u"同步失败：网络不可用"_s);
}

namespace {

class MineScreenTest : public MineTabTest {
protected:
    ~MineScreenTest() override
    {
        // A refresh still reading the library ends before the library goes.
        if (screen_)
            waitFor([this] { return !screen_->loading(); });
        // The badge, sync state and gateway are members of this class and go after this body, so
        // the screen that points to them is deleted first. Left to the window in the base class,
        // it would outlive them.
        delete screen_;
        waitForPostedEvents();
    }

    MineScreenDeps deps()
    {
        MineScreenDeps deps;
        deps.readingStatistics = &statistics_;
        deps.theme = &theme_;
        deps.toast = &toast_;
        deps.badge = &badge_;
        deps.syncState = &syncState_;
        deps.sync = &gateway_;
        deps.readVersion = []() -> QCoro::Task<QString> {
            co_return u"2.3.0"_s;
        };
        auto recordingPage = [this](const QString& name) {
            return [this, name](QWidget* parent, std::function<void()> onBack) -> QWidget* {
                opened_.append(name);
                backs_.append(std::move(onBack));
                auto* page = new QLabel(name, parent);
                page->setObjectName(name);
                return page;
            };
        };
        deps.statistics = recordingPage(u"statistics"_s);
        deps.thoughts = recordingPage(u"thoughts"_s);
        deps.recycleBin = recordingPage(u"recycleBin"_s);
        deps.settings = recordingPage(u"settings"_s);
        deps.recall = recordingPage(u"recall"_s);
        // The slot behind the AI Agent tile is left unset here, which one test relies on.
        return deps;
    }
    // Call it once per test, as the destructor deletes just the screen held last. The wait is an
    // EXPECT because ASSERT needs a function that returns nothing.
    MineScreen& open(MineScreenDeps shown)
    {
        screen_ = new MineScreen(std::move(shown), &window_);
        window_.layout()->addWidget(screen_);
        // A layout shows its new widget from the event loop, maybe after the figures have come.
        EXPECT_TRUE(waitFor([this] { return screen_->isVisible() && !screen_->loading(); }));
        return *screen_;
    }
    // Waits for the figures of a refresh after the `before`th.
    bool waitForRefresh(int before)
    {
        // Both parts matter: the count alone would also accept a refresh whose figures failed to
        // load, and the figures alone could be those of an earlier one.
        return waitFor([&] { return screen_->refreshes() > before && screen_->stats().has_value(); });
    }

    // Takes no part in counting until a test attaches it, so thoughts and the last-seen time can
    // be written first.
    ThoughtsBadgeController badge_{repository_.store(), annotationStore_, preferences_, clock_};
    SyncStateNotifier syncState_{SyncUiState::idle()};
    FakeSyncGateway gateway_;
    MineScreen* screen_ = nullptr;
    QStringList opened_;
    QList<std::function<void()>> backs_;
};

TEST_F(MineScreenTest, ShowsTheSignedOutHeaderFiguresAndTileValues)
{
    addArticle(u"a1"_s, u"一"_s);
    addArticle(u"a2"_s, u"二"_s);
    ArticleRow binned = binnedRow(u"b1"_s);
    insert(binned);
    insert(binnedRow(u"b2"_s));
    // The highlight and the note on the other article make 2. The thought inside the highlight is
    // not counted on its own.
    addHighlight(u"hl-1"_s, u"a1"_s, u"句子"_s, 5, {u"想法"_s});
    addNote(u"anote-1"_s, u"a2"_s, u"札记"_s, 5);

    MineScreen& screen = open(deps());
    ASSERT_TRUE(waitFor([&] { return screen.stats().has_value(); }));
    EXPECT_EQ(screen.appBar()->title(), u"我的"_s);
    EXPECT_EQ(screen.accountHeader()->title(), u"登录 / 注册"_s);
    EXPECT_EQ(screen.accountHeader()->subtitle(), u"可选：登录后在设备间共享云盘配置"_s);
    EXPECT_EQ(screen.statsCard()->streakText(), u"🔥 今日开启精读"_s);
    // The figures are reading time, articles read and thoughts. The two articles are saved but
    // unread, hence 0 in the middle.
    EXPECT_EQ(screen.statsCard()->figureTexts(), (QStringList{u"0 分钟"_s, u"0 篇"_s, u"2 条"_s}));
    EXPECT_EQ(screen.thoughtsTile()->valueLabel()->text(), u"2 条"_s);
    EXPECT_FALSE(screen.thoughtsTile()->dot());
    EXPECT_EQ(screen.recycleTile()->valueLabel()->text(), u"2 篇"_s);
    EXPECT_TRUE(screen.recycleTile()->valueLabel()->isVisible());
    EXPECT_EQ(screen.aboutTile()->valueLabel()->text(), u"v2.3.0"_s);
    EXPECT_EQ(screen.syncTile()->texts().subtitle, u"备份到你的私有云盘"_s);
    for (const QString& title : {u"随机回顾"_s, u"导出、备份与恢复"_s, u"AI Agent 接入"_s, u"意见反馈"_s})
        EXPECT_NE(screen.tile(title), nullptr) << title.toStdString();
}

// The title bar: the announcements icon the root gives, then "设置".
TEST_F(MineScreenTest, TheTitleBarShowsTheAnnouncementsIconBeforeTheSettings)
{
    MineScreenDeps withIcon = deps();
    withIcon.announcementsIcon = [](QWidget* parent) {
        auto* icon = new QWidget(parent);
        icon->setObjectName(u"announcements"_s);
        return icon;
    };
    // The dependencies are moved into the screen, so withIcon is not to be used after this.
    MineScreen& screen = open(std::move(withIcon));
    const QWidget* icon = screen.appBar()->findChild<QWidget*>(u"announcements"_s);
    const QToolButton* settings = nullptr;
    for (QToolButton* button : screen.appBar()->findChildren<QToolButton*>())
        if (button->toolTip() == u"设置"_s)
            settings = button;
    ASSERT_TRUE(icon && settings);
    // Positions mean something once the layout has placed both buttons, which happens in the event
    // loop.
    ASSERT_TRUE(waitFor([&] { return icon->isVisible() && settings->isVisible(); }));
    EXPECT_LT(icon->geometry().x(), settings->geometry().x());
}

TEST_F(MineScreenTest, EmptyLibraryGivesNoValuesAndFailedStatisticsShowZeros)
{
    MineScreen& screen = open(deps());
    ASSERT_TRUE(waitFor([&] { return screen.stats().has_value(); }));
    EXPECT_FALSE(screen.thoughtsTile()->valueLabel()->isVisible());
    EXPECT_FALSE(screen.recycleTile()->valueLabel()->isVisible());

    // The articles table goes: the next figures fail to load and show as missing.
    const int before = screen.refreshes();
    // Breaks the library for good, which makes this the last thing the test can do with it.
    await(database_->execute(u"DROP TABLE articles"_s));
    screen.refresh();
    // A failed load still counts as a refresh and clears the earlier figures. Waiting for the
    // count as well tells this from a refresh not yet finished.
    ASSERT_TRUE(waitFor([&] { return screen.refreshes() > before && !screen.stats().has_value(); }));
    EXPECT_EQ(screen.statsCard()->figureTexts(), (QStringList{u"0 分钟"_s, u"0 篇"_s, u"0 条"_s}));
    EXPECT_EQ(screen.statsCard()->streakText(), u"🔥 今日开启精读"_s);
    // The failure stays quiet: zeros on the card, no message.
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(MineScreenTest, NewThoughtsShowTheDotUntilTheThoughtsTileIsTapped)
{
    addArticle(u"a1"_s, u"一"_s);
    for (int i = 0; i < 37; ++i)
        addHighlight(u"hl-old-%1"_s.arg(i), u"a1"_s, u"旧句"_s, 120);
    // Last seen is one hour ago, between the 37 highlights of two hours ago and the 3 of ten
    // minutes ago.
    preferences_.setInt(ThoughtsBadgeController::kLastSeenKey,
                        clock_.now().addSecs(-3600).toMSecsSinceEpoch());
    for (int i = 0; i < 3; ++i)
        addHighlight(u"hl-new-%1"_s.arg(i), u"a1"_s, u"新句"_s, 10);
    await(badge_.attach());
    ASSERT_EQ(badge_.count(), 3);

    MineScreen& screen = open(deps());
    ASSERT_TRUE(waitFor([&] { return screen.stats().has_value(); }));
    EXPECT_EQ(screen.thoughtsTile()->valueLabel()->text(), u"3 条新"_s);
    EXPECT_TRUE(screen.thoughtsTile()->dot());
    // Asks whether the mark would show if its tile did, so the answer does not hang on the window
    // being on screen.
    EXPECT_TRUE(screen.thoughtsTile()->dotMark()->isVisibleTo(screen.thoughtsTile()));

    screen.thoughtsTile()->activate();
    EXPECT_EQ(opened_, QStringList{u"thoughts"_s});
    EXPECT_EQ(screen.topPage()->objectName(), u"thoughts"_s);
    // Read without a wait: the tap clears the new count, and the tile falls back to the total
    // already loaded, 37 + 3 = 40.
    EXPECT_EQ(screen.thoughtsTile()->valueLabel()->text(), u"40 条"_s);
    EXPECT_FALSE(screen.thoughtsTile()->dot());
    EXPECT_FALSE(screen.thoughtsTile()->dotMark()->isVisibleTo(screen.thoughtsTile()));
}

TEST_F(MineScreenTest, RefreshesAfterItsOwnPagesCloseButNotAfterRecall)
{
    MineScreen& screen = open(deps());
    ASSERT_TRUE(waitFor([&] { return screen.stats().has_value(); }));
    const struct {
        QString tile;
        QString page;
        bool refreshes;
    } cases[] = {{u"回收站"_s, u"recycleBin"_s, true}, {u"随机回顾"_s, u"recall"_s, false}};
    for (const auto& c : cases) {
        screen.tile(c.tile)->activate();
        ASSERT_EQ(screen.topPage()->objectName(), c.page);
        // Taken with the page already open, so just a refresh caused by closing it can raise the
        // count.
        const int before = screen.refreshes();
        // Calls the way back handed to the page, as its back button would.
        backs_.last()();
        EXPECT_EQ(screen.topPage(), nullptr);
        EXPECT_EQ(screen.refreshes() > before, c.refreshes) << c.page.toStdString();
    }
    // The statistics card and the settings button open theirs and refresh on the way back.
    screen.statsCard()->activate();
    EXPECT_EQ(screen.topPage()->objectName(), u"statistics"_s);
    int before = screen.refreshes();
    backs_.last()();
    EXPECT_GT(screen.refreshes(), before);
    QToolButton* settings = nullptr;
    for (QToolButton* button : screen.appBar()->findChildren<QToolButton*>()) {
        // The bar offers no accessor used here for this button, so it is found by its tooltip.
        if (button->toolTip() == u"设置"_s)
            settings = button;
    }
    ASSERT_NE(settings, nullptr);
    settings->click();
    EXPECT_EQ(screen.topPage()->objectName(), u"settings"_s);
    before = screen.refreshes();
    backs_.last()();
    EXPECT_GT(screen.refreshes(), before);
}

TEST_F(MineScreenTest, EmptyRegistrySlotsPushThePageThatSaysTheyArriveLater)
{
    MineScreen& screen = open(deps());
    // No factory was given for this tile, so the tab has to supply a page of its own.
    screen.tile(u"AI Agent 接入"_s)->activate();
    QWidget* page = screen.topPage();
    ASSERT_NE(page, nullptr);
    bool later = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        later = later || label->text() == u"即将推出"_s;
    EXPECT_TRUE(later);
    ScreenAppBar* bar = page->findChild<ScreenAppBar*>();
    ASSERT_NE(bar, nullptr);
    // That page did not pass through the recording factory, so backs_ has no entry for it and its
    // own back button is pressed.
    bar->backButton()->click();
    EXPECT_EQ(screen.topPage(), nullptr);
}

TEST_F(MineScreenTest, ManualSyncToastsItsOutcomeAtTheBottomAndFollowsTheSyncState)
{
    MineScreen& screen = open(deps());
    QPushButton* button = screen.syncTile()->syncButton();
    EXPECT_EQ(button->text(), u"立即同步"_s);
    // The gateway has been given no outcome yet, which leads to the message about missing
    // credentials.
    button->click();
    ASSERT_TRUE(waitFor([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), u"还没有云盘凭据：进入设置或同步历史配置 WebDAV 或 S3"_s);
    // The toast's position is compared with half the window's height, so this holds for any size
    // of the window.
    EXPECT_GT(toast_.visibleToast()->geometry().center().y(), window_.height() / 2)
        << "a snack bar at the bottom";
    EXPECT_EQ(gateway_.triggers, QStringList{u"手动"_s});

    gateway_.nextOutcome = SyncGateway::Outcome{.pulled = 2, .pushed = 1};
    const int before = screen.refreshes();
    button->click();
    // Waits for the exact text: the first toast may still be up, and a check for some text would
    // pass at once.
    ASSERT_TRUE(waitFor([&] { return toastText() == u"同步完成：拉取 2 · 推送 1"_s; }));
    EXPECT_TRUE(waitForRefresh(before));

    // From here the state is set by hand, without a click, to show that the tile follows the
    // notifier.
    syncState_.set(SyncUiState::syncing());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), u"…"_s);
    SyncResult result;
    result.pulled = 2;
    result.pushed = 1;
    syncState_.set(SyncUiState::ok(result));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(screen.syncTile()->texts().subtitle, u"拉取 2 · 推送 1"_s);
}

TEST_F(MineScreenTest, StatisticsCardShowsHoursAndStreak)
{
    // Through the card's own rendering of the repository's figures.
    MineStatsCard card(theme_, {});
    ReadingStats stats;
    stats.readingHours = 2.46;
    stats.streakDays = 5;
    stats.read = 3;
    card.setStats(stats);
    // 2.46 hours is rounded to one decimal, 2.5. Half an hour is given in minutes further down.
    EXPECT_EQ(card.figureTexts(), (QStringList{u"2.5 h"_s, u"3 篇"_s, u"0 条"_s}));
    EXPECT_EQ(card.streakText(), u"🔥 连续精读 5 天"_s);
    stats.readingHours = 0.5;
    card.setStats(stats);
    EXPECT_EQ(card.figureTexts().first(), u"30 分钟"_s);
}

} // namespace

TEST_F(MineScreenTest, AFingerFlicksTheTabAndATapStillOpensATile)
{
    // Less than half the usual height, so that the tab overflows and has something to scroll.
    window_.resize(390, 340);
    MineScreen& screen = open(deps());
    auto* area = qobject_cast<QScrollArea*>(scrollAreaAround(screen.thoughtsTile()));
    ASSERT_NE(area, nullptr);
    TestFinger finger;

    ASSERT_TRUE(flickGlides(finger, area));
    // The finger began and ended on the tab's content, yet the flick must not count as a tap on a
    // tile.
    EXPECT_TRUE(opened_.isEmpty());

    // After the glide the tile may be out of sight, and a tap needs it inside the visible area.
    area->ensureWidgetVisible(screen.recycleTile(), 0, 0);
    finger.tap(screen.recycleTile(), screen.recycleTile()->rect().center());
    ASSERT_TRUE(waitFor([&] { return opened_ == QStringList{u"recycleBin"_s}; }));
}
