/*
 * Checks when a reader's position, status and reading sessions are stored, and when the capsule
 * and the selection bubble show. Two tables try the plain decision functions; the other tests feed
 * a tracker with progress, scrolls and window states and then move a fake clock, so no real time
 * passes. Writes go to a real database on a worker, so a test first advances the clock, then calls
 * waitForWrites, and then reads rows or logged behaviors. Reading earlier could miss a write under
 * way; sessions() does this wait itself.
 */
#include "tests/app/features/reader/reader_progress_fixture.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One call of resolveOpenScrollPercent. Positions are fractions of the article, 0 for the top and
// 1 for the end.
struct OpenCase {
    const char* name;
    // Empty when no place was asked for. It may lie outside 0 to 1 and is clamped.
    std::optional<double> anchor;
    bool search;
    double saved;
    double expected;
};

// One call of shouldPersistReadProgress, with the fields in the order of its arguments. The
// statuses are the stored numbers, of which 1 is reading and 2 is read.
struct PersistCase {
    const char* name;
    bool started;
    // Whether the page has reported a position yet. Until it has, a new percent of 0 says nothing
    // about where the reader is.
    bool seen;
    int savedStatus;
    int newStatus;
    double savedPercent;
    double newPercent;
    bool expected;
};

} // namespace

// An anchor comes first, then a search, then the saved position. The saved one counts from 0.05 to
// 0.95 with both bounds included; outside them the article opens at the top, so 0.97 gives 0.
TEST(ReaderOpenPosition, FollowsAnchorSearchAndSavedProgress)
{
    const OpenCase cases[] = {
        {"barely begun opens at the top", std::nullopt, false, 0.03, 0},
        {"half way opens there", std::nullopt, false, 0.5, 0.5},
        {"practically finished opens at the top", std::nullopt, false, 0.97, 0},
        {"lower bound is kept", std::nullopt, false, 0.05, 0.05},
        {"upper bound is kept", std::nullopt, false, 0.95, 0.95},
        {"anchor above 1 clamps", 1.4, false, 0.5, 1},
        {"anchor below 0 clamps", -0.2, false, 0.5, 0},
        {"anchor wins over a search", 0.3, true, 0.5, 0.3},
        {"search opens at the top", std::nullopt, true, 0.5, 0},
    };
    for (const OpenCase& c : cases)
        EXPECT_DOUBLE_EQ(resolveOpenScrollPercent(c.anchor, c.search, c.saved), c.expected) << c.name;
}

// The page must have started or reported before anything is written. After that a new status is
// enough, or a move of at least 0.005 once a position was reported: from 0.4 to 0.405 is written,
// to 0.404 is not.
TEST(ReaderProgressPersist, WritesOnlyRealChanges)
{
    const PersistCase cases[] = {
        {"nothing before the page started or reported", false, false, 0, 1, 0, 0.5, false},
        {"a report alone is enough", false, true, 0, 1, 0, 0.5, true},
        {"0 never replaces a saved position before a report", true, false, 1, 1, 0.4, 0, false},
        {"a move of 0.005 is written", true, true, 1, 1, 0.4, 0.405, true},
        {"a smaller move is not", true, true, 1, 1, 0.4, 0.404, false},
        {"a status change alone is written", true, false, 0, 1, 0.4, 0.4, true},
        {"no change, nothing", true, true, 2, 2, 0.99, 0.99, false},
    };
    for (const PersistCase& c : cases) {
        EXPECT_EQ(shouldPersistReadProgress(c.started, c.seen, c.savedStatus, c.newStatus, c.savedPercent,
                                            c.newPercent),
                  c.expected)
            << c.name;
    }
}

TEST_F(ReaderProgressTest, OpensWhereTheSavedProgressSays)
{
    // Both values come from the stored row before the page has reported anything.
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Reading, 0.5));
    EXPECT_DOUBLE_EQ(tracker->restorePercent(), 0.5);
    EXPECT_DOUBLE_EQ(tracker->progress(), 0.5);
    auto anchored = makeTracker(storeArticle(u"a2"_s, ArticleStatus::Reading, 0.5), {.anchorPercent = 1.4});
    EXPECT_DOUBLE_EQ(anchored->restorePercent(), 1.0);
}

// The second report comes at 500 ms and restarts the wait, so the save is due at 1500 ms. The
// clock stops at 1499 and then takes the last millisecond. A wait counted from the first report
// would have saved at 1000.
TEST_F(ReaderProgressTest, SavesOnlyTheLastReportOfABurstOneSecondLater)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    tracker->setArticleStarted(true);
    tracker->handleProgress(0.2);
    clock_.advance(500ms);
    tracker->handleProgress(0.3);
    clock_.advance(999ms);
    // Needed before checking that nothing was saved, or a write still on its way would go
    // unnoticed.
    waitForWrites();
    EXPECT_TRUE(behaviors("read_progress_saved").empty());

    clock_.advance(1ms);
    waitForWrites();
    const auto saved = behaviors("read_progress_saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["output"]["status"], 1);
    const ArticleRow row = *stored(u"a1"_s);
    EXPECT_DOUBLE_EQ(row.readProgress, 0.3);
    EXPECT_EQ(row.status, 1);
    // The tracker's own copy of the article and its saved values have to follow the row, since
    // later saves are compared with them.
    EXPECT_EQ(tracker->currentArticle().status, ArticleStatus::Reading);
    EXPECT_DOUBLE_EQ(tracker->savedProgress(), 0.3);
}

TEST_F(ReaderProgressTest, ReachingTheEndMarksReadAndScrollingBackKeepsIt)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Reading, 0.5));
    tracker->setArticleStarted(true);
    // Hides the capsule first, so that its return at the end of the article can be seen.
    tracker->handleScroll(40, 400);
    ASSERT_FALSE(tracker->chromeVisible());

    // At 0.99 the article counts as read, which the next save stores as status 2.
    tracker->handleProgress(0.99);
    EXPECT_TRUE(tracker->chromeVisible()) << "the end shows the capsule";
    clock_.advance(1s);
    waitForWrites();
    EXPECT_EQ(stored(u"a1"_s)->status, 2);
    EXPECT_EQ(tracker->currentArticle().status, ArticleStatus::Read);

    tracker->handleProgress(0.3);
    clock_.advance(1s);
    waitForWrites();
    const ArticleRow row = *stored(u"a1"_s);
    EXPECT_EQ(row.status, 2) << "once read stays read";
    EXPECT_DOUBLE_EQ(row.readProgress, 0.99) << "the repository keeps the higher progress of a read article";
    EXPECT_EQ(tracker->currentArticle().status, ArticleStatus::Read);
    // Scrolling back did cause a second save. The row keeps 0.99 because the repository holds on
    // to the higher value, not because the tracker skipped the write.
    EXPECT_EQ(behaviors("read_progress_saved").size(), 2u);
}

// Opening the article is enough to turn unread into reading. The status is the only change, so the
// save must carry the old 0.4 along and not a 0 for the missing report. Closing saves at once,
// without the one-second wait.
TEST_F(ReaderProgressTest, UnreadArticleLeftBeforeAnyReportIsSavedAsReading)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Unread, 0.4));
    tracker->setArticleStarted(true);
    tracker->close();
    waitForWrites();
    const ArticleRow row = *stored(u"a1"_s);
    EXPECT_EQ(row.status, 1);
    EXPECT_DOUBLE_EQ(row.readProgress, 0.4);
}

TEST_F(ReaderProgressTest, ReaderClosedWhileLoadingSavesNothing)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Unread, 0.4));
    tracker->close();
    // Goes past the one-second wait, in case closing had left a timer running.
    clock_.advance(2s);
    waitForWrites();
    EXPECT_TRUE(behaviors("read_progress_saved").empty());
    // The revision still being 3 shows that the row was not touched, which the absence of a log
    // entry alone would not.
    EXPECT_EQ(stored(u"a1"_s)->revision, 3);
}

TEST_F(ReaderProgressTest, SecondSaveAtOnceWritesNothingAndCloseStopsTheDebounce)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    tracker->setArticleStarted(true);
    tracker->handleProgress(0.6);
    tracker->saveProgressNow();
    // The first call already took over 0.6 as saved, so this one finds no change. Closing finds
    // none either, and the wait begun by the report must not bring a third attempt.
    tracker->saveProgressNow();
    tracker->close();
    clock_.advance(5s);
    waitForWrites();
    EXPECT_EQ(behaviors("read_progress_saved").size(), 1u);
    tracker->handleProgress(0.9);
    clock_.advance(5s);
    waitForWrites();
    EXPECT_EQ(behaviors("read_progress_saved").size(), 1u) << "reports after closing are dropped";
}

TEST_F(ReaderProgressTest, FailedWriteIsLoggedAndNotRetried)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    tracker->setArticleStarted(true);
    // Takes away the table after the tracker was made, so that the next save fails in the database
    // itself.
    await(database_->execute(u"DROP TABLE articles"_s));
    tracker->handleProgress(0.5);
    clock_.advance(1s);
    waitForWrites();
    const auto warnings = messages("Reader", "warn");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(warnings[0]).startsWith(u"save progress failed: "_s));
    // The new state is taken over before the result of the write is known, and a failure does not
    // undo it.
    EXPECT_DOUBLE_EQ(tracker->savedProgress(), 0.5) << "the saved values keep the new state";

    // The same position again differs by nothing from the saved values, so no write is tried and
    // no second warning appears. A failed save therefore waits for the next real change.
    tracker->handleProgress(0.5);
    clock_.advance(1s);
    waitForWrites();
    EXPECT_EQ(messages("Reader", "warn").size(), 1u) << "an unchanged report is not written again";
}

namespace {

// A positive delta scrolls down. The position is the one after the step and is judged on its own,
// so a case may give one that does not follow from the deltas.
struct ScrollStep {
    double delta;
    double scrollY;
};

struct CapsuleCase {
    const char* name;
    std::vector<ScrollStep> steps;
    bool visible;
};

} // namespace

// Movement in one direction is summed and a turn starts a new sum. More than 28 px down hides the
// capsule and more than 16 px up shows it, the bounds themselves not being enough. Down 20, up 5,
// down 20 gives the sums 20, -5 and 20, so it stays. At position 24 the top of the article
// decides, though the step goes down.
TEST_F(ReaderProgressTest, CapsuleFollowsScrollSums)
{
    // Each case starts from a visible capsule; the ones about showing hide it first (down 40).
    const CapsuleCase cases[] = {
        {"down 20 then 10 hides (30 > 28)", {{20, 300}, {10, 310}}, false},
        {"down 28 keeps it", {{28, 300}}, true},
        {"down 20, up 5, down 20 restarts the sum", {{20, 300}, {-5, 295}, {20, 315}}, true},
        {"up 10 then 7 shows (-17 < -16)", {{40, 300}, {-10, 290}, {-7, 283}}, true},
        {"up 10 then 6 does not (-16)", {{40, 300}, {-10, 290}, {-6, 284}}, false},
        {"down after up restarts: hide again", {{40, 300}, {-20, 280}, {29, 309}}, false},
        {"near the top shows", {{40, 300}, {5, 24}}, true},
        {"a zero delta away from the top changes nothing", {{40, 300}, {0, 300}}, false},
    };
    for (const CapsuleCase& c : cases) {
        // A new tracker for each case starts with a visible capsule and an empty sum. The case's
        // name serves as the article's id, so that the rows do not collide.
        auto tracker = makeTracker(storeArticle(QString::fromUtf8(c.name)));
        for (const ScrollStep& step : c.steps)
            tracker->handleScroll(step.delta, step.scrollY);
        EXPECT_EQ(tracker->chromeVisible(), c.visible) << c.name;
    }
}

TEST_F(ReaderProgressTest, TitleEdgeRedrawsAndTapShowsTheCapsule)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    tracker->handleScroll(10, 70);
    EXPECT_EQ(redraws_, 0);
    // The sum is now 25, still within 28, so the capsule stays and the single redraw is the
    // title's.
    tracker->handleScroll(15, 85);
    EXPECT_EQ(redraws_, 1) << "crossing 80 px redraws for the title";
    EXPECT_TRUE(tracker->titleShown());
    // The sum reaches 45 and hides the capsule. The title already shows, so this step too costs
    // one redraw.
    tracker->handleScroll(20, 105);
    EXPECT_FALSE(tracker->chromeVisible());
    EXPECT_EQ(redraws_, 2);

    tracker->showChrome();
    EXPECT_TRUE(tracker->chromeVisible());
    EXPECT_EQ(redraws_, 3);
    tracker->showChrome();
    EXPECT_EQ(redraws_, 3) << "a tap on a visible capsule changes nothing";
}

TEST_F(ReaderProgressTest, NotePanelKeepsTheCapsuleShown)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    tracker->handleScroll(40, 300);
    ASSERT_FALSE(tracker->chromeVisible());
    notePanelOpen_ = true;
    // Another 40 px down would hide the capsule or keep it hidden. The open panel is asked about
    // during the scroll and brings it back instead.
    tracker->handleScroll(40, 340);
    EXPECT_TRUE(tracker->chromeVisible());
    tracker->handleScroll(100, 440);
    EXPECT_TRUE(tracker->chromeVisible());
}

TEST_F(ReaderProgressTest, SelectionBubbleHidesAfterTwelvePixelsAndIsRemeasuredLater)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    hasSelection_ = true;
    tracker->handleScroll(7, 300);
    EXPECT_FALSE(tracker->bubbleHiddenByScroll());
    // Distances are added without their sign, 7 and 6 to 13, unlike the capsule's sum, where a
    // turn starts again.
    tracker->handleScroll(-6, 294);
    EXPECT_TRUE(tracker->bubbleHiddenByScroll()) << "13 px in either direction hides it";
    EXPECT_TRUE(tracker->chromeVisible()) << "the capsule does not react while a selection exists";

    clock_.advance(299ms);
    EXPECT_EQ(selectionRectRequests_, 0);
    // Comes 299 ms after the last scroll and starts the wait anew. The rectangle is therefore
    // requested 300 ms after this step and not 1 ms after it.
    tracker->handleScroll(3, 297);
    clock_.advance(299ms);
    EXPECT_EQ(selectionRectRequests_, 0) << "every scroll restarts the 300 ms";
    clock_.advance(1ms);
    EXPECT_EQ(selectionRectRequests_, 1);

    tracker->selectionRemeasured();
    EXPECT_FALSE(tracker->bubbleHiddenByScroll());
    tracker->handleScroll(5, 302);
    // The scroll before this started another wait, and dropping the selection has to cancel it.
    tracker->resetSelectionScroll();
    clock_.advance(1s);
    EXPECT_EQ(selectionRectRequests_, 1) << "a dismissed selection is not measured";
}

TEST_F(ReaderProgressTest, PushedReaderStartsItsSessionWithThePageAndWritesItOnLeaving)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s));
    EXPECT_TRUE(tracker->readingStarted());
    // A pushed reader counts as reading from the start, so there is no engagement to watch and the
    // pointer is null.
    EXPECT_EQ(tracker->engagement(), nullptr);
    tracker->setArticleStarted(true);
    tracker->pageLoaded();
    // The clock has not moved since the page loaded, so this is the moment at which the session
    // began.
    const qint64 start = clock_.nowMs();
    clock_.advance(90s);
    tracker->close();
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleId, u"a1"_s);
    EXPECT_EQ(rows[0].startedAt, start);
    EXPECT_EQ(rows[0].endedAt, start + 90'000);
    EXPECT_EQ(rows[0].durationMs, 90'000);
}

// Five seconds are needed before an embedded reader counts as reading. The report of 0.4 is older
// than the one-second wait when the reader closes, yet it is not saved, because reading has not
// begun.
TEST_F(ReaderProgressTest, EmbeddedReaderLeftAfterFourSecondsSavesNothing)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Unread, 0.2), {.embedded = true});
    tracker->setArticleStarted(true);
    tracker->pageLoaded();
    tracker->handleProgress(0.4);
    clock_.advance(4s);
    tracker->close();
    // Would reach the five seconds if closing had left the dwell running.
    clock_.advance(10s);
    EXPECT_TRUE(sessions().empty());
    EXPECT_TRUE(behaviors("read_progress_saved").empty());
    EXPECT_TRUE(behaviors("reader_engaged").empty());
    EXPECT_EQ(stored(u"a1"_s)->revision, 3);
}

TEST_F(ReaderProgressTest, EmbeddedReaderEngagesAfterFiveSecondsAndCountsFromThere)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Unread, 0.2), {.embedded = true});
    tracker->setArticleStarted(true);
    tracker->pageLoaded();
    EXPECT_FALSE(tracker->readingStarted());
    clock_.advance(5s);
    ASSERT_TRUE(tracker->readingStarted());
    EXPECT_EQ(tracker->engagement()->engagedBy(), ReadingEngagementSignal::dwell);
    // The session counts from here. The five seconds before are not part of the reading time, so
    // the later 20 seconds are stored as 20,000 ms.
    const qint64 engagedAt = clock_.nowMs();
    waitForWrites();
    const auto engaged = behaviors("reader_engaged");
    ASSERT_EQ(engaged.size(), 1u);
    EXPECT_EQ(engaged[0]["input"]["articleId"], "a1");
    EXPECT_EQ(engaged[0]["input"]["signal"], "dwell");
    EXPECT_EQ(stored(u"a1"_s)->status, 1) << "engaging saves the progress";

    clock_.advance(20s);
    tracker->close();
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].startedAt, engagedAt);
    EXPECT_EQ(rows[0].durationMs, 20'000);
}

TEST_F(ReaderProgressTest, PageSignalsEngageTheEmbeddedReaderOnce)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s), {.embedded = true});
    tracker->pageLoaded();
    // No signal is no engagement, so the reader is still not reading after this call.
    tracker->engageFromPage(ReaderEngagementSignal::None);
    EXPECT_FALSE(tracker->readingStarted());
    tracker->engageFromPage(ReaderEngagementSignal::Scroll);
    // Comes too late to matter: the first signal decides what the engagement is put down to. The
    // ten seconds that follow would also complete a dwell, and that must not count a second time.
    tracker->engageFromPage(ReaderEngagementSignal::Interact);
    clock_.advance(10s);
    EXPECT_EQ(tracker->engagement()->engagedBy(), ReadingEngagementSignal::scroll);
    waitForWrites();
    const auto engaged = behaviors("reader_engaged");
    ASSERT_EQ(engaged.size(), 1u);
    EXPECT_EQ(engaged[0]["input"]["signal"], "scroll");
    EXPECT_EQ(behaviors("reading_session_started").size(), 1u);
}

TEST_F(ReaderProgressTest, WindowStatesPauseAndResumeReading)
{
    auto pushed = makeTracker(storeArticle(u"a1"_s));
    pushed->setArticleStarted(true);
    pushed->pageLoaded();
    clock_.advance(30s);
    pushed->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(pushed->session().isOpen()) << "a pushed reader reads on while the window is inactive";
    // Hiding ends the session and writes it. Coming back opens a new one, so one article can leave
    // several rows.
    pushed->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(pushed->session().isOpen());
    EXPECT_EQ(sessions().size(), 1u);
    pushed->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(pushed->session().isOpen());
    // The clock has not moved since the session was reopened, and such an empty session leaves no
    // row: the two rows at the end are the 30 seconds here and the embedded reader's.
    pushed->close();

    auto embedded = makeTracker(storeArticle(u"a2"_s), {.embedded = true});
    embedded->pageLoaded();
    clock_.advance(3s);
    embedded->applicationStateChanged(Qt::ApplicationInactive);
    // Three seconds before and three during the pause would make six, enough to engage if the
    // dwell went on while inactive.
    clock_.advance(3s);
    EXPECT_FALSE(embedded->readingStarted()) << "the dwell pauses while inactive";
    embedded->applicationStateChanged(Qt::ApplicationActive);
    clock_.advance(5s);
    ASSERT_TRUE(embedded->readingStarted()) << "coming back starts a fresh dwell";
    clock_.advance(10s);
    embedded->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(embedded->session().isOpen()) << "an embedded reader stops its session when inactive";
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].articleId, u"a2"_s);
    // Counted from the engagement to the moment the window became inactive.
    EXPECT_EQ(rows[1].durationMs, 10'000);
}

// A new page begins at the top, whatever was saved or reported for the old one. Both
// reloadArticle, which also takes a changed article, and restartPage put the tracker back to not
// started, so the page has to start again before progress counts.
TEST_F(ReaderProgressTest, ReloadOpensTheNewPageAtTheTop)
{
    auto tracker = makeTracker(storeArticle(u"a1"_s, ArticleStatus::Reading, 0.5));
    tracker->setArticleStarted(true);
    tracker->handleProgress(0.6);
    Article edited = tracker->currentArticle();
    edited.title = u"新标题"_s;
    tracker->reloadArticle(edited);
    EXPECT_FALSE(tracker->articleStarted());
    EXPECT_DOUBLE_EQ(tracker->restorePercent(), 0);
    EXPECT_DOUBLE_EQ(tracker->progress(), 0);
    EXPECT_EQ(tracker->currentArticle().title, u"新标题"_s);

    tracker->setArticleStarted(true);
    tracker->handleProgress(0.1);
    // The same reset without a new article, done after fresh progress so that the zeros cannot be
    // left over from the reload.
    tracker->restartPage();
    EXPECT_FALSE(tracker->articleStarted());
    EXPECT_DOUBLE_EQ(tracker->progress(), 0);
    EXPECT_DOUBLE_EQ(tracker->restorePercent(), 0);
}
