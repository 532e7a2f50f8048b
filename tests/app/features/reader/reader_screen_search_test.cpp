// The reader's find in the article against a fake page over a real database: the desktop bar's
// "文内查找" opening the bar, the debounced query on the fake clock, the page's counts on the bar,
// moving, and leaving by back, Escape and a pop attempt.

#include "app/features/reader/find/reader_find.h"
#include "app/features/reader/find/reader_search.h"
#include "app/features/reader/find/reader_search_bar.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/reader_chrome.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The text depends on the trimmed query first, then on the total. A blank query shows nothing even
// with 5 matches, a total of 0 reads as no result whether or not the count was truncated, and
// otherwise the text is current/total.
TEST(ReaderSearchCounterText, ReadsAsTheBarShowsIt)
{
    // Fields keep the argument order, total before current, while the text puts current first:
    // total 120, current 3 and truncated give "3/120+".
    struct Case {
        QString query;
        int total;
        int current;
        bool truncated;
        QString shown;
    };
    const Case cases[] = {
        {u""_s, 5, 1, false, u""_s},          {u"   "_s, 5, 1, false, u""_s},
        {u"慢"_s, 0, 0, false, u"无结果"_s},  {u"慢"_s, 0, 0, true, u"无结果"_s},
        {u"慢"_s, 120, 3, true, u"3/120+"_s}, {u" 慢 "_s, 7, 2, false, u"2/7"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readerSearchCounterText(c.query, c.total, c.current, c.truncated), c.shown)
            << c.query.toStdString() << " " << c.total;
}

// Adds the find slots to the reader fixture and keeps the fake page at hand. A test calls
// openSearchable() first, because answer() and sets() dereference page_.
class ReaderSearchScreenTest : public ReaderScreenTest {
protected:
    // Builds the screen with a sheet set filled by fillReaderSearchSlots(), which takes the place
    // of the one from services(). The load result may be null, and gtest's ASSERT macros need a
    // void function, so each caller checks page_ itself.
    std::unique_ptr<ReaderScreen> openSearchable()
    {
        ReaderScreenServices given = services();
        ReaderScreenSheets sheets;
        fillReaderSearchSlots(sheets);
        given.sheets = sheets;
        auto screen = std::make_unique<ReaderScreen>(embedded(saveArticle()), given);
        screen->resize(900, 680);
        screen->show();
        page_ = load(*screen);
        return screen;
    }

    // The desktop bar's "文内查找", as a click.
    void clickFind(ReaderScreen& screen)
    {
        // A failed ASSERT here leaves this helper but not the test that called it, so the lines
        // after the call would still run.
        ReaderIconButton* find = screen.layers().topBar->button(ReaderTopBar::Button::find);
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(find->toolTip(), u"文内查找"_s);
        find->click();
        waitForPostedEvents();
    }

    // Typed key by key (QTest::keyClicks takes ASCII only).
    void type(ReaderScreen& screen, const QString& text)
    {
        // The key code is unknown and the text carries the character. Events go straight to the
        // field, whatever has focus, and each one changes the query, so the debounce starts over
        // per character.
        for (const QChar character : text)
            QTest::sendKeyEvent(QTest::Click, screen.tools().find->searchBar()->field(), Qt::Key_unknown,
                                QString(character), Qt::NoModifier);
    }

    // The values are json rather than int and bool so that a test can send the wrong kind, such as
    // 2.7 or the string "true".
    void answer(const nlohmann::json& total, const nlohmann::json& current, const nlohmann::json& truncated)
    {
        post(*page_,
             {{"type", "searchState"}, {"total", total}, {"current", current}, {"truncated", truncated}});
    }

    QStringList sets() const { return page_->scriptsStartingWith(u"window.readerSearch.set("_s); }

    // Null until openSearchable() has loaded the page.
    FakeReaderBridge* page_ = nullptr;
};

TEST_F(ReaderSearchScreenTest, FindOpensTheBarWithFocusAndTheDebouncedQueryCountsAndMoves)
{
    auto screen = openSearchable();
    ASSERT_NE(page_, nullptr);
    // Drops the scripts sent while loading, so the exact comparison below sees just what entering
    // find sends.
    page_->clearScripts();
    clickFind(*screen);

    ASSERT_TRUE(screen->tools().find->searching());
    ReaderSearchBar* bar = screen->tools().find->searchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(screen->layers().topBar->isVisible());
    EXPECT_EQ(page_->scripts(), QStringList{u"window.readerSearch.clear();"_s});
    EXPECT_EQ(bar->field()->placeholderText(), u"全篇查找"_s);
    EXPECT_EQ(bar->backButton()->toolTip(), u"退出查找"_s);
    EXPECT_TRUE(waitFor([&] { return bar->field()->hasFocus(); }));
    // With no matches yet there is nowhere to move, and an empty field leaves nothing to clear.
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    EXPECT_FALSE(bar->clearButton()->isVisible());

    // Keys within 250 ms make one query, with the final text.
    type(*screen, u"慢"_s);
    clock_.advance(200ms);
    type(*screen, u"读"_s);
    EXPECT_TRUE(bar->clearButton()->isVisible());
    // A fresh query reads "无结果" until the page answers.
    EXPECT_EQ(bar->counterText(), u"无结果"_s);
    // The second key came at 200 ms and restarted the wait, so the query is due at 450 ms. This
    // step reaches 449 and the next 450; a wait counted from the first key would already have
    // fired at 250.
    clock_.advance(249ms);
    EXPECT_TRUE(sets().isEmpty());
    clock_.advance(1ms);
    EXPECT_EQ(sets(), QStringList{u"window.readerSearch.set(\"慢读\");"_s});

    answer(120, 3, true);
    EXPECT_EQ(bar->counterText(), u"3/120+"_s);
    EXPECT_TRUE(bar->previousButton()->isEnabled());
    EXPECT_TRUE(bar->nextButton()->isEnabled());

    page_->clearScripts();
    QTest::keyClick(bar->field(), Qt::Key_Return);
    bar->nextButton()->click();
    bar->previousButton()->click();
    // Return moves forward just as the next button does, which gives two move(1) calls before the
    // move(-1).
    EXPECT_EQ(page_->scripts(),
              (QStringList{u"window.readerSearch.move(1);"_s, u"window.readerSearch.move(1);"_s,
                           u"window.readerSearch.move(-1);"_s}));
}

TEST_F(ReaderSearchScreenTest, CtrlFFindsFromAnywhereInTheReaderAndAgainSelectsTheQuery)
{
    auto screen = openSearchable();
    ASSERT_NE(page_, nullptr);
    // Focus and shortcuts need an active window, so the test stops here if activation fails.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->setFocus(Qt::OtherFocusReason);
    page_->clearScripts();

    // The key goes to whichever widget has focus, not to the bar, to show that the shortcut works
    // across the reader.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    waitForPostedEvents();
    ASSERT_TRUE(screen->tools().find->searching());
    EXPECT_EQ(page_->scripts(), QStringList{u"window.readerSearch.clear();"_s});
    ReaderSearchBar* bar = screen->tools().find->searchBar();
    ASSERT_TRUE(waitFor([&] { return bar->field()->hasFocus(); }));

    // Pressed again while finding, away from the bar: the query stays and is selected to retype.
    type(*screen, u"慢读"_s);
    screen->setFocus(Qt::OtherFocusReason);
    page_->clearScripts();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen->tools().find->searching());
    EXPECT_TRUE(bar->field()->hasFocus());
    EXPECT_EQ(bar->field()->selectedText(), u"慢读"_s);
    // Entering find sends clear(). None here means the second press did not enter again, which
    // would have wiped the query and its marks.
    EXPECT_TRUE(page_->scriptsStartingWith(u"window.readerSearch.clear"_s).isEmpty());
}

TEST_F(ReaderSearchScreenTest, PageCountsFollowOnlyTheBooleanTrueAndWholeNumbers)
{
    auto screen = openSearchable();
    ASSERT_NE(page_, nullptr);
    // Before search is on, the page's reports are dropped.
    answer(9, 1, false);
    clickFind(*screen);
    // The total would be 9 had the report sent before find opened been kept.
    EXPECT_EQ(screen->tools().find->searchTotal(), 0);

    type(*screen, u"慢"_s);
    // 2.7 is cut to 2, and the string "true" does not count as truncated, so the counter reads
    // "1/2" without a plus. The clock has not moved, so counts are taken even while the query
    // still waits.
    answer(2.7, 1, "true");
    EXPECT_EQ(screen->tools().find->searchTotal(), 2);
    EXPECT_FALSE(screen->tools().find->searchTruncated());
    EXPECT_EQ(screen->tools().find->searchBar()->counterText(), u"1/2"_s);

    answer(0, 0, false);
    // A total of 0 disables the button, but Return in the field does not go through the button's
    // state.
    EXPECT_FALSE(screen->tools().find->searchBar()->nextButton()->isEnabled());
    // Enter with nothing found still asks the page to move.
    page_->clearScripts();
    QTest::keyClick(screen->tools().find->searchBar()->field(), Qt::Key_Return);
    EXPECT_EQ(page_->scriptsStartingWith(u"window.readerSearch.move("_s),
              QStringList{u"window.readerSearch.move(1);"_s});
}

TEST_F(ReaderSearchScreenTest, SpacesOnlyHideClearAndGoUntrimmedAndClearSendsTheEmptyQuery)
{
    auto screen = openSearchable();
    ASSERT_NE(page_, nullptr);
    clickFind(*screen);
    ReaderSearchBar* bar = screen->tools().find->searchBar();

    // Two spaces count as blank for the counter and the clear button, yet the page receives them
    // as typed.
    type(*screen, u"  "_s);
    EXPECT_FALSE(bar->clearButton()->isVisible());
    EXPECT_EQ(bar->counterText(), QString());
    clock_.advance(ReaderFind::kSearchDebounce);
    EXPECT_EQ(sets(), QStringList{u"window.readerSearch.set(\"  \");"_s});

    // The field now holds two spaces and a character, so it is no longer blank and the clear
    // button appears.
    type(*screen, u"读"_s);
    ASSERT_TRUE(bar->clearButton()->isVisible());
    bar->clearButton()->click();
    EXPECT_TRUE(bar->field()->text().isEmpty());
    EXPECT_FALSE(bar->clearButton()->isVisible());
    clock_.advance(ReaderFind::kSearchDebounce);
    // The clock stood still between the typing and the clear, so the query in between was never
    // sent: the two calls are the spaces and the empty string.
    EXPECT_EQ(sets().size(), 2);
    EXPECT_EQ(sets().last(), u"window.readerSearch.set(\"\");"_s);
}

TEST_F(ReaderSearchScreenTest, LeavingDropsTheWaitingQueryAndTheNextEntryStartsEmpty)
{
    auto screen = openSearchable();
    ASSERT_NE(page_, nullptr);
    clickFind(*screen);
    ReaderSearchBar* bar = screen->tools().find->searchBar();
    type(*screen, u"慢读"_s);
    answer(4, 2, false);

    // Leaving within 250 ms of the last key sends no query.
    type(*screen, u"的"_s);
    page_->clearScripts();
    bar->backButton()->click();
    EXPECT_FALSE(screen->tools().find->searching());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(screen->layers().topBar->isVisible());
    // One second is well past the 250 ms wait, so a query that survived leaving would show up next
    // to the clear().
    clock_.advance(1s);
    EXPECT_EQ(page_->scripts(), QStringList{u"window.readerSearch.clear();"_s});
    // Reports after leaving are dropped.
    answer(3, 1, false);
    EXPECT_EQ(screen->tools().find->searchTotal(), 0);

    clickFind(*screen);
    // The same bar object is used again on the next entry, so its text and counts have to be reset
    // rather than start out fresh.
    EXPECT_TRUE(bar->field()->text().isEmpty());
    EXPECT_EQ(screen->tools().find->searchTotal(), 0);
    EXPECT_EQ(screen->tools().find->searchCurrent(), 0);

    // Escape in the field leaves; so does a pop attempt, which keeps the reader open.
    EXPECT_TRUE(waitFor([&] { return bar->field()->hasFocus(); }));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(screen->tools().find->searching());
    clickFind(*screen);
    // The pop attempt is spent on closing find, so it returns false.
    EXPECT_FALSE(screen->maybePop());
    EXPECT_FALSE(screen->tools().find->searching());
}

TEST_F(ReaderSearchScreenTest, NewOptionsWhileSearchingAskThePageToRefreshTheMarks)
{
    auto screen = openSearchable();
    ASSERT_NE(page_, nullptr);
    // Applying options outside find must send no refresh, since there are no marks to redo.
    await(screen->appearance().apply(screen->appearance().options().copyWith({.fontSize = 20.0})));
    EXPECT_TRUE(page_->scriptsStartingWith(u"window.readerSearch.refresh("_s).isEmpty());

    clickFind(*screen);
    // The size differs from the 20 set before, so this is a real change of options, and it leads
    // to exactly one refresh.
    await(screen->appearance().apply(screen->appearance().options().copyWith({.fontSize = 22.0})));
    EXPECT_EQ(page_->scriptsStartingWith(u"window.readerSearch.refresh("_s).size(), 1);
}
