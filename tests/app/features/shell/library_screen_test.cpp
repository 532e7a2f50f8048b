// The phone library in a 390-px window: chips and counts, loads, the action sheet and its
// actions, multi-select with its bar and batch actions, pull to refresh and back.

#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_list_view.h"
#include "app/features/shell/phone/library_multi_select_bar.h"
#include "app/features/shell/phone/library_screen_parts.h"
#include "app/features/shell/phone/phone_tab_bar.h"
#include "tests/app/features/shell/phone_fixture.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The tests insert their rows before makeShell, whose first load puts them in the list. A row
// inserted after that stays out of the list until something reloads it, and two tests below depend
// on this.
class LibraryScreenTest : public PhoneTest {
protected:
    // a..e with the statuses the chips count.
    void insertMixedLibrary()
    {
        // The second argument rises from a to e, and the id lists the tests expect keep that
        // order. a, d and e keep the default status, which makes them the three unread articles.
        ArticleRow a = articleRow(u"a"_s, 1);
        ArticleRow b = articleRow(u"b"_s, 2);
        b.status = 1;
        // Only b and c get a read time, so the recent chip shows just these two. The times are
        // counted back from the fake clock, 30 seconds for b and an hour for c, so the real time
        // of day plays no part.
        b.lastReadAt = clock_.now().addSecs(-30).toMSecsSinceEpoch();
        ArticleRow c = articleRow(u"c"_s, 3);
        c.status = 2;
        // c is starred and read, while d below is starred and unread. Selecting both with a, which
        // is neither starred nor read, gives the mixed selection that the batch star test needs.
        c.starred = 1;
        c.lastReadAt = clock_.now().addSecs(-3600).toMSecsSinceEpoch();
        ArticleRow d = articleRow(u"d"_s, 4);
        d.starred = 1;
        ArticleRow e = articleRow(u"e"_s, 5);
        for (const ArticleRow& row : {a, b, c, d, e})
            insert(row);
    }
    // Looked up afresh on each call, because the bar exists only while a selection is going on.
    // The result is null when no bar is up or when the one that is up has another class.
    LibraryMultiSelectBar* bar() { return qobject_cast<LibraryMultiSelectBar*>(shell_->bars().bar()); }
    // Long press on the article, then the sheet's "选择多项".
    void enterMultiSelectOn(const QString& id)
    {
        // longPress returns after the release, but the sheet may still be on its way, so its
        // button is awaited. A failed ASSERT here leaves this helper only; the test that called it
        // goes on.
        longPress(rowOf(id));
        QAbstractButton* row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = visibleButton(u"选择多项"_s)) != nullptr; }));
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return state().multiSelect(); }));
        // The mode is already on at this point. Waiting for loads and posted events lets the list
        // settle before a test looks up rows and taps them.
        waitUntilQuiet();
    }
};

} // namespace

TEST_F(LibraryScreenTest, ChipsFilterWithoutReloadingAndCountTheWholeLibraryUnderEveryFilter)
{
    insertMixedLibrary();
    makeShell();
    LibraryFilterBar& chips = *library().filterBar();
    // The counts are taken over a to e: a, d and e are unread, b is in progress, c is read, c and
    // d are starred. The texts must stay the same under each filter, so "未读 3" still stands when
    // the starred chip shows two articles.
    const QStringList expectedTexts{u"全部"_s, u"最近"_s, u"未读 3"_s, u"在读 1"_s, u"已读 1"_s, u"标星 2"_s};
    struct Case {
        LibraryFilter filter;
        QStringList ids;
    };
    // The cases share one shell, so each click starts from the filter before it. The last case
    // returns to all five articles, which shows that filtering has dropped nothing from the loaded
    // list.
    for (const Case& c : {Case{LibraryFilter::unread, {u"a"_s, u"d"_s, u"e"_s}},
                          Case{LibraryFilter::recent, {u"b"_s, u"c"_s}},
                          Case{LibraryFilter::starred, {u"c"_s, u"d"_s}}, Case{LibraryFilter::read, {u"c"_s}},
                          Case{LibraryFilter::all, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}}}) {
        QTest::mouseClick(chips.chip(c.filter), Qt::LeftButton);
        // Nothing is awaited between the click and these checks, so the filtered ids and the chip
        // texts have to be right as soon as the click returns.
        EXPECT_EQ(state().loadsRunning(), 0) << "a chip does not reload";
        EXPECT_EQ(visibleIds(), c.ids) << libraryFilterName(c.filter).toStdString();
        QStringList texts;
        for (LibraryFilter filter : kLibraryFilters)
            texts.append(chips.chipText(filter));
        EXPECT_EQ(texts, expectedTexts) << libraryFilterName(c.filter).toStdString();
    }
}

TEST_F(LibraryScreenTest, AFailedLoadShowsTheErrorWithRetryAndTheNewestLoadWins)
{
    insert(articleRow(u"a"_s));
    LibraryScreenDeps deps = libraryDeps();
    int calls = 0;
    bool failing = true;
    // The replacement stands in for the repository's listing and counts its calls. It is a
    // coroutine, so the exception reaches the screen when the task is awaited, as an error from a
    // real read would.
    deps.listArticles = [&]() -> QCoro::Task<QList<Article>> {
        ++calls;
        if (failing)
            throw std::runtime_error("disk gone");
        QCoro::Task<QList<Article>> listing = repository_.list();
        co_return co_await std::move(listing);
    };
    makeShell({.library = deps});
    // makeShell has already waited for the running loads to end, so the failed first load is over
    // and the error view has to stand in place of the list.
    EXPECT_FALSE(library().listShown());
    EXPECT_EQ(library().statusView()->kind(), LibraryStatusView::Kind::failed);
    EXPECT_EQ(library().statusView()->shownText(), u"列表加载失败，稍后再试\n重试"_s);

    // The switch is flipped before the click, so the retry gets through to the repository and
    // finds a.
    failing = false;
    QTest::mouseClick(library().statusView()->button(), Qt::LeftButton);
    waitUntilQuiet();
    EXPECT_TRUE(library().listShown());
    EXPECT_EQ(visibleIds(), QStringList{u"a"_s});
    // One call failed and at least one more came from the retry. The exact number is left open so
    // that an additional reload does not break the test.
    EXPECT_GE(calls, 2);
}

TEST_F(LibraryScreenTest, AnOlderLoadThatEndsLateIsDropped)
{
    insert(articleRow(u"a"_s));
    LibraryScreenDeps deps = libraryDeps();
    // The second load is held until a newer one has shown its library.
    StartupReady release;
    int calls = 0;
    deps.listArticles = [&]() -> QCoro::Task<QList<Article>> {
        // The number is copied into the coroutine because calls moves on while this load is
        // suspended. Call 1 is makeShell's first load, and the two reloads below are calls 2 and
        // 3.
        const int call = ++calls;
        QCoro::Task<QList<Article>> listing = repository_.list();
        QList<Article> articles = co_await std::move(listing);
        if (call == 2) {
            // Emptying the held result makes it differ from the real library. If the late load
            // were shown, the list would lose a, and the last check would notice.
            articles.clear();
            QCoro::Task<bool> held = release.wait();
            co_await std::move(held);
        }
        co_return articles;
    };
    makeShell({.library = deps});
    state().startReload(); // call 2: held, reads an empty library
    state().startReload(); // call 3: newest
    // Two loads were started and one is held, so a count of 1 means that call 3 has finished and
    // only call 2 is left.
    ASSERT_TRUE(waitFor([&] { return state().loadsRunning() == 1; }));
    EXPECT_EQ(visibleIds(), QStringList{u"a"_s});
    // This lets call 2 run to its end after the newer result is on screen, which is the order the
    // test is about.
    release.markReady();
    waitUntilQuiet();
    EXPECT_EQ(visibleIds(), QStringList{u"a"_s}) << "the older load's empty library is not shown";
}

TEST_F(LibraryScreenTest, TheActionSheetOffersWhatTheArticleAllowsAndItsActionsToast)
{
    ArticleRow read = articleRow(u"read"_s, 1);
    read.status = 2;
    ArticleRow bare = articleRow(u"bare"_s, 2);
    // The missing body brings the re-fetch entry into the sheet, and the empty URL takes the
    // open-original entry out. The article "read" is the opposite case on both points.
    bare.contentPath = std::nullopt;
    bare.url.clear();
    insert(read);
    insert(bare);
    makeShell();

    longPress(rowOf(u"read"_s));
    // The label depends on the article's status: this one is read, so the sheet offers to mark it
    // unread. The wait also makes sure that the sheet is up before the absence of another entry is
    // checked.
    ASSERT_TRUE(waitFor([] { return visibleButton(u"标为未读"_s) != nullptr; }));
    EXPECT_NE(visibleButton(u"打开原文"_s), nullptr);
    EXPECT_EQ(visibleButton(u"重新抓取正文"_s), nullptr) << "an article with a body";
    QTest::mouseClick(visibleButton(u"标为未读"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return toastText() == u"已标为未读"_s; }));
    // The toast alone does not show that the list has caught up. Pending loads are finished before
    // the stored status is checked and the next row is looked up.
    waitUntilQuiet();
    EXPECT_EQ(stored(u"read"_s).status, ArticleStatus::Unread);

    longPress(rowOf(u"bare"_s));
    ASSERT_TRUE(waitFor([] { return visibleButton(u"标星"_s) != nullptr; }));
    EXPECT_EQ(visibleButton(u"打开原文"_s), nullptr) << "an article without URL";
    EXPECT_NE(visibleButton(u"重新抓取正文"_s), nullptr);
    QTest::mouseClick(visibleButton(u"标星"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return toastText() == u"已标星"_s; }));
    waitUntilQuiet();
    EXPECT_TRUE(stored(u"bare"_s).starred);

    // A tap opens the reader, logged with the library as its source.
    tap(rowOf(u"bare"_s));
    // opened_ is filled by the fixture's openReader, which records the id and opens no screen.
    // Comparing the whole list also shows that the two long presses before this opened nothing.
    ASSERT_TRUE(waitFor([this] { return opened_ == QStringList{u"bare"_s}; }));
    const auto opens = behaviors("article_open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["input"]["source"], "library");
    // The tapped article is the one without a body, and its log entry is marked as degraded.
    EXPECT_EQ(opens[0]["input"]["degraded"], true);
}

TEST_F(LibraryScreenTest, MultiSelectSwapsTheTabBarAndBatchStarStarsOnlyTheUnstarredButCountsAll)
{
    insertMixedLibrary();
    makeShell();
    EXPECT_EQ(shell_->bottomBar(), shell_->tabBar());

    // Starting on c, which is starred, makes the star button offer to remove the star. Adding a,
    // which has none, turns the same button into one that adds stars.
    enterMultiSelectOn(u"c"_s);
    EXPECT_EQ(toastText(), u"已进入多选，点击卡片继续添加"_s);
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(shell_->bottomBar(), bar()) << "the selection bar replaces the tab bar";
    EXPECT_FALSE(library().filterBar()->isVisible());
    EXPECT_EQ(library().appBar()->titleText(), u"已选择 1 篇"_s);
    EXPECT_EQ(bar()->starButton()->text(), u"取消标星"_s) << "only starred articles selected";

    tap(rowOf(u"d"_s));
    tap(rowOf(u"a"_s));
    EXPECT_EQ(library().appBar()->titleText(), u"已选择 3 篇"_s);
    EXPECT_EQ(bar()->starButton()->text(), u"标星"_s);
    // c is read, d and a are not. One unread article in the selection is enough for the button to
    // offer marking as read.
    EXPECT_EQ(bar()->statusButton()->text(), u"标已读"_s) << "a mix of read and unread";

    QTest::mouseClick(bar()->starButton(), Qt::LeftButton);
    // The toast counts the selection, not the changes: it says 3 although only a gets a new star.
    // The log checked at the end holds the single real change.
    ASSERT_TRUE(waitFor([this] { return toastText() == u"已标星（共 3 篇）"_s; }));
    waitUntilQuiet();
    EXPECT_FALSE(state().multiSelect());
    EXPECT_EQ(shell_->bars().bar(), nullptr);
    // The selection bar is already released here, but the swap back may still be running. The tab
    // bar is compared once that has ended.
    ASSERT_TRUE(waitFor([this] { return !shell_->swapRunning(); }));
    EXPECT_EQ(shell_->bottomBar(), shell_->tabBar());
    for (const QString& id : {u"a"_s, u"c"_s, u"d"_s})
        EXPECT_TRUE(stored(id).starred) << id.toStdString();
    const auto toggles = behaviors("article_star_toggled");
    EXPECT_EQ(toggles.size(), 1u) << "c and d were starred already";
}

TEST_F(LibraryScreenTest, AnEmptySelectionKeepsTheModeWithDisabledButtonsAndSelectAllToggles)
{
    insertMixedLibrary();
    makeShell();
    enterMultiSelectOn(u"a"_s);
    // Tapping a selected card takes it out again. a was the only one, so the selection is now
    // empty while the mode stays on.
    tap(rowOf(u"a"_s));
    EXPECT_TRUE(state().multiSelect());
    EXPECT_EQ(library().appBar()->titleText(), u"已选择 0 篇"_s);
    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(bar()->statusButton()),
                                    static_cast<QAbstractButton*>(bar()->starButton()),
                                    static_cast<QAbstractButton*>(bar()->collectionButton()),
                                    static_cast<QAbstractButton*>(bar()->deleteButton())})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

    // The same button is used for both directions: its text turns to "取消全选" when all five articles
    // are selected, and the second click then clears the selection.
    QPushButton* selectAll = library().appBar()->selectAllButton();
    EXPECT_EQ(selectAll->text(), u"全选"_s);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(state().selection().size(), 5);
    EXPECT_EQ(selectAll->text(), u"取消全选"_s);
    EXPECT_TRUE(bar()->deleteButton()->isEnabled());
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_TRUE(state().selection().isEmpty());

    // Back (Escape) ends the mode and stays on the library.
    QTest::keyClick(&library(), Qt::Key_Escape);
    EXPECT_FALSE(state().multiSelect());
    EXPECT_EQ(shell_->currentTab(), 0);
}

TEST_F(LibraryScreenTest, ABatchFailureStopsAtThatArticleToastsAndKeepsTheMode)
{
    insertMixedLibrary();
    makeShell();
    enterMultiSelectOn(u"a"_s);
    tap(rowOf(u"d"_s));
    tap(rowOf(u"e"_s));
    // d refuses every write: a is marked, d fails, e is never reached.
    runTask(database_->execute(
        u"CREATE TRIGGER refuse_d BEFORE UPDATE ON articles WHEN OLD.id = 'd' BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // The three selected articles are unread, so this button marks them as read. The trigger was
    // added after the selection was made, so it affects nothing but the batch.
    QTest::mouseClick(bar()->statusButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return toastText() == u"操作失败，请重试"_s; }));
    waitUntilQuiet();
    // Unlike a batch that succeeds, a failed one leaves the mode and its bar in place, so the user
    // can press the button again.
    EXPECT_TRUE(state().multiSelect());
    EXPECT_NE(shell_->bars().bar(), nullptr);
    // The articles are written one after another, not as one unit. What was written before the
    // failure stays: a is read although the batch as a whole failed.
    EXPECT_EQ(stored(u"a"_s).status, ArticleStatus::Read);
    EXPECT_EQ(stored(u"d"_s).status, ArticleStatus::Unread);
    EXPECT_EQ(stored(u"e"_s).status, ArticleStatus::Unread);
}

TEST_F(LibraryScreenTest, BatchAddWithoutCollectionsToastsAndKeepsTheMode)
{
    insertMixedLibrary();
    makeShell();
    enterMultiSelectOn(u"a"_s);
    // The mixed library has articles but no collection, so there is nothing to choose from and the
    // toast points to where one can be created.
    QTest::mouseClick(bar()->collectionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return toastText() == u"暂无合集，请在单篇文章长按中新建合集"_s; }));
    EXPECT_TRUE(state().multiSelect());
}

TEST_F(LibraryScreenTest, PullToRefreshRunsASyncShowsItsErrorButNotABusyAnswerAndReloads)
{
    insert(articleRow(u"a"_s));
    makeShell();
    LibraryListView* list = library().list();
    const auto pull = [&] {
        // The position is worked out anew for each pull, since the list has been reloaded between
        // the two.
        const QPoint top = list->visualRect(list->model()->index(0, 0)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, top);
        // The finger goes down in steps of 10 px and ends 20 px beyond the threshold, so the
        // release counts as a pull and not as a tap.
        for (int dy = 10; dy <= LibraryListView::kPullThreshold + 20; dy += 10)
            QTest::mouseMove(list->viewport(), top + QPoint(0, dy));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                            top + QPoint(0, LibraryListView::kPullThreshold + 20));
        // The refresh ends first and the reload is awaited after it, so the toast and the list can
        // be checked as soon as pull returns.
        waitFor([list] { return !list->refreshing(); });
        waitUntilQuiet();
    };
    sync_.nextOutcome = SyncGateway::Outcome{.error = u"网络不可用"_s};
    insert(articleRow(u"b"_s)); // written behind the repository's back: only a reload shows it
    pull();
    EXPECT_EQ(sync_.triggers, QStringList{u"下拉"_s});
    EXPECT_EQ(toastText(), u"网络不可用"_s);
    // b appears even though the sync reported an error, so the pull reloads the list whatever the
    // outcome of the sync.
    EXPECT_EQ(visibleIds(), (QStringList{u"a"_s, u"b"_s}));

    // The error from the first pull must not still be there when the second is checked, so an
    // empty message replaces it.
    toast_.show(nullptr, {});
    // The busy outcome carries an error text as well. If the screen looked at the text alone, it
    // would show it and the last check would fail.
    sync_.nextOutcome = SyncGateway::Outcome{.error = u"上一次同步还在进行"_s, .busy = true};
    pull();
    EXPECT_EQ(sync_.triggers.size(), 2);
    EXPECT_EQ(toastText(), QString()) << "a busy answer shows nothing";
}

TEST_F(LibraryScreenTest, DeleteFromTheSheetRecyclesAndToasts)
{
    insert(articleRow(u"a"_s));
    insert(articleRow(u"b"_s, 1));
    makeShell();
    longPress(rowOf(u"a"_s));
    ASSERT_TRUE(waitFor([] { return visibleButton(u"删除文章"_s) != nullptr; }));
    QTest::mouseClick(visibleButton(u"删除文章"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return visibleButton(u"移入回收站"_s) != nullptr; }));
    // Deleting takes two steps: the entry in the action sheet opens a second sheet, and the
    // article goes to the recycle bin only after this button.
    QTest::mouseClick(visibleButton(u"移入回收站"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return toastText() == u"已移入回收站"_s; }));
    waitUntilQuiet();
    EXPECT_EQ(visibleIds(), QStringList{u"b"_s});
    EXPECT_EQ(behaviors("article_delete_requested").size(), 1u);
}

// Both delete sheets of the library take the paper theme's colours, not the sheet kit's.
TEST_F(LibraryScreenTest, TheDeleteSheetsAreDrawnInThePaperTheme)
{
    insert(articleRow(u"a"_s));
    insert(articleRow(u"b"_s, 1));
    // The theme is set before the shell is built, and the expected colours come from the same
    // theme's roles, so no colour values are written into the test.
    theme_.setTheme(PaperTheme::night);
    const AppThemeRoles night = AppTheme::forPaperTheme(PaperTheme::night).roles();
    makeShell();
    // The danger button's fill and the panel's own fill, beside the text.
    const auto expectNightColours = [&night](DeleteDecisionSheet& sheet) {
        // Both delete sheets are passed in through their common base class, so one check serves
        // the single and the batch sheet.
        VaskButton* recycle = sheet.sheet()->actionsBar()->dangerButton();
        ASSERT_NE(recycle, nullptr);
        EXPECT_EQ(recycle->fillColor().rgba(), night.error.rgba());
        // The panel is painted into an image to see what is really drawn. The sample lies 4 px
        // from the left edge at half height, and alpha is left out of the comparison.
        const QImage panel = sheet.panel()->grab().toImage();
        EXPECT_EQ(QColor(panel.pixel(4, panel.height() / 2)).rgb(), night.surface.rgb());
    };

    longPress(rowOf(u"a"_s));
    ASSERT_TRUE(waitFor([] { return visibleButton(u"删除文章"_s) != nullptr; }));
    QTest::mouseClick(visibleButton(u"删除文章"_s), Qt::LeftButton);
    ArticleDeleteSheet* single = nullptr;
    ASSERT_TRUE(waitFor([&] { return (single = window_.findChild<ArticleDeleteSheet*>()) != nullptr; }));
    expectNightColours(*single);
    QTest::mouseClick(visibleButton(u"取消"_s), Qt::LeftButton);
    // The first sheet has to be gone before the second part starts, so that its buttons cannot be
    // mistaken for those of the batch sheet.
    ASSERT_TRUE(waitFor([this] { return window_.findChild<ArticleDeleteSheet*>() == nullptr; }));

    enterMultiSelectOn(u"b"_s);
    QTest::mouseClick(bar()->deleteButton(), Qt::LeftButton);
    BatchArticleDeleteSheet* batch = nullptr;
    ASSERT_TRUE(waitFor([&] { return (batch = window_.findChild<BatchArticleDeleteSheet*>()) != nullptr; }));
    expectNightColours(*batch);
    QTest::mouseClick(visibleButton(u"取消"_s), Qt::LeftButton);
    waitUntilQuiet();
}

TEST_F(LibraryScreenTest, RowsASyncRunPulledReachTheListThroughTheLibrarysAnnouncement)
{
    insert(articleRow(u"a"_s));
    makeShell({.library = libraryDeps()});
    // Written behind the repository's back, as a sync engine writes it.
    insert(articleRow(u"b"_s, 1));
    // Even after loads and posted events have settled b is missing, so its later arrival can be
    // put down to the announcement.
    waitUntilQuiet();
    EXPECT_EQ(visibleIds(), QStringList{u"a"_s});

    // As the sync run announces what it pulled.
    repository_.store().notifyDataChanged({.pulledBySync = true});
    waitUntilQuiet();
    EXPECT_EQ(visibleIds(), (QStringList{u"a"_s, u"b"_s}));
}
