// The reader screen's selection layer against a fake page over a real database: the bubble over a
// selection, storing and restyling highlights, deleting with undo, re-measuring after a scroll,
// handle drags, query anchors, copying and sharing, and writes that fail.

#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/reader/share/reader_share.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Drives the selection layer with messages the page would post, then compares the scripts sent
// back, the screen's highlight list and the rows in the database. These three can differ while a
// write is pending, so tests wait before reading the store.
class ReaderSelectionScreenTest : public ReaderScreenTest {
protected:
    // A selection message for the passage at block 1, offsets `from`..`to`, drawn at `top`.
    static nlohmann::json selectionMessage(const QString& text, int from, int to, double top = 300)
    {
        // The points sit on the bottom edge of the line: with top 300 both have y 324, at x 100
        // and at x 260, which is left plus width. Handle positions in the tests follow from these
        // numbers.
        return {{"type", "selection"},
                {"text", text.toStdString()},
                {"rect", {{"left", 100}, {"top", top}, {"width", 160}, {"height", 24}}},
                {"startPoint", {{"x", 100}, {"y", top + 24}, {"lineHeight", 24}}},
                {"endPoint", {{"x", 260}, {"y", top + 24}, {"lineHeight", 24}}},
                {"prefix", "讲为什么要"},
                {"suffix", "。"},
                {"startPos", {{"block", 1}, {"offset", from}}},
                {"endPos", {{"block", 1}, {"offset", to}}}};
    }

    void tap(ReaderScreen& screen, const QString& label)
    {
        // Cells are found by label, and which labels exist depends on the bubble's mode, so a
        // missing cell may mean the wrong mode. A failed ASSERT leaves this helper, not the test.
        QWidget* cell = screen.tools().selection->bubble()->action(label);
        ASSERT_NE(cell, nullptr) << label.toStdString();
        QTest::mouseClick(cell, Qt::LeftButton);
        waitForPostedEvents();
    }

    void tapStrip(QWidget* cell)
    {
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton);
        waitForPostedEvents();
    }

    QList<Highlight> storedHighlights(const QString& articleId)
    {
        // Highlights are drawn before they are stored, so pending writes must finish first or the
        // read could miss them.
        waitForWrites();
        return await(annotationStore_.highlightsOf(articleId));
    }

    QString toastText() const
    {
        // The message is read through the toast's accessible name. An empty string means no toast
        // is showing.
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    // Makes the database refuse writes of this kind to highlights ("INSERT" or "UPDATE").
    void refuseHighlightWrites(const QString& kind)
    {
        // The kind names both the trigger and the event it blocks, so "INSERT" makes
        // refuse_INSERT, the name needed to drop it later. RAISE(ABORT) fails the statement and
        // leaves the table as it was.
        await(database_->execute(u"CREATE TRIGGER refuse_%1 BEFORE %1 ON highlights BEGIN "
                                 u"SELECT RAISE(ABORT, 'disk full'); END"_s.arg(kind)));
    }

    // Matching by prefix lets a test count calls for one id or style without spelling out the
    // remaining arguments.
    static int count(const FakeReaderBridge& page, const QString& prefix)
    {
        return int(page.scriptsStartingWith(prefix).size());
    }
};

TEST_F(ReaderSelectionScreenTest, HighlightingMarksStraightRedThenRestylesAtOnceAndKeepsItAfterReopening)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    post(*page, selectionMessage(u"  慢一点读 "_s, 6, 10));

    ReaderSelectionBubble* bubble = screen->tools().selection->bubble();
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->currentMode(), SelectionMenuMode::QuickActions);
    // The message had a space on each side; the selection keeps the trimmed text, and the logged
    // length of 4 is that of the trimmed text too.
    EXPECT_EQ(screen->tools().selection->selection()->text, u"慢一点读"_s);
    EXPECT_TRUE(bubble->startHandle()->isVisible());
    EXPECT_TRUE(bubble->endHandle()->isVisible());
    // The start handle's box ends at the first line's bottom, centred on its point.
    EXPECT_EQ(bubble->startHandle()->geometry(), QRect(81, 276, 38, 48));
    // Both boxes are 38 by 48 and centred on their point: 260 - 19 = 241. This one starts at the
    // top of its line, 324 - 24 = 300, while the start handle's box ends at 324 and so begins at
    // 276.
    EXPECT_EQ(bubble->endHandle()->geometry(), QRect(241, 300, 38, 48));
    for (const char* label : {"划线", "AI解读", "写想法", "分享", "复制"})
        EXPECT_NE(bubble->action(QString::fromUtf8(label)), nullptr) << label;
    // The capsule gives way while the bubble is up.
    EXPECT_FALSE(screen->layers().capsule->isShownState());
    const auto selected = behaviors("reader_selection");
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]["input"]["len"], 4);

    page->clearScripts();
    tap(*screen, u"划线"_s);
    ASSERT_EQ(screen->highlights().list().size(), 1);
    const Highlight made = screen->highlights().list().front();
    EXPECT_EQ(made.type, HighlightType::Straight);
    EXPECT_EQ(made.color, HighlightColor::Red);
    EXPECT_EQ(made.anchorLang, HighlightAnchorLang::Orig);
    EXPECT_TRUE(made.id.startsWith(u"hl-"_s));
    // The order matters: the page's own selection is cleared first, then the mark is drawn, then
    // its notes are set on the mark that now exists.
    const QStringList scripts = page->scripts();
    ASSERT_EQ(scripts.size(), 3);
    EXPECT_EQ(scripts[0], u"window.clearSelection();"_s);
    EXPECT_TRUE(
        scripts[1].startsWith(u"window.addHighlight(\""_s + made.id + u"\", \"straight\", \"red\""_s));
    EXPECT_TRUE(scripts[2].startsWith(u"window.setHighlightNotes(\""_s + made.id));
    EXPECT_EQ(bubble->currentMode(), SelectionMenuMode::HighlightStyle);
    EXPECT_TRUE(bubble->strip()->isVisible());
    // Once the passage is a highlight its ends can no longer be dragged, so the handles go and the
    // bubble turns to styling.
    EXPECT_FALSE(bubble->startHandle()->isVisible());
    EXPECT_NE(bubble->action(u"删除"_s), nullptr);
    EXPECT_NE(bubble->action(u"写想法"_s), nullptr);
    ASSERT_EQ(storedHighlights(article.id).size(), 1);
    // The behaviour record arrives after the tap has returned, so it is waited for before it is
    // read.
    ASSERT_TRUE(waitFor([&] { return behaviors("reader_highlight_apply").size() == 1u; }));
    const auto applied = behaviors("reader_highlight_apply");
    EXPECT_EQ(applied[0]["input"]["isNew"], true);
    EXPECT_EQ(applied[0]["input"]["type"], "straight");

    // Wavy, then blue: each restyles the same highlight at once, without clearing the page again.
    clock_.advance(5s);
    // Starts the count afresh, so the addHighlight calls below come from restyling and not from
    // the first drawing.
    page->clearScripts();
    tapStrip(bubble->strip()->typeButton(HighlightType::Wavy));
    tapStrip(bubble->strip()->colorDot(HighlightColor::Blue));
    EXPECT_EQ(count(*page, u"window.clearSelection("_s), 0);
    // Restyling sends addHighlight again with the same id. The blue call already carries the wavy
    // type, so each change builds on the one before.
    EXPECT_EQ(count(*page, u"window.addHighlight(\""_s + made.id + u"\", \"wavy\", \"blue\""_s), 1);
    // The same colour again stores nothing.
    tapStrip(bubble->strip()->colorDot(HighlightColor::Blue));
    // Two calls for three taps: wavy in red, then wavy in blue, and none for the repeated blue.
    EXPECT_EQ(count(*page, u"window.addHighlight("_s), 2);
    EXPECT_EQ(bubble->currentMode(), SelectionMenuMode::HighlightStyle);
    const QList<Highlight> stored = storedHighlights(article.id);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, made.id);
    EXPECT_EQ(stored[0].type, HighlightType::Wavy);
    EXPECT_EQ(stored[0].color, HighlightColor::Blue);
    // Restyling keeps the creation time and sets the update time. The clock moved 5 seconds after
    // the highlight was made, so the two cannot be equal by chance.
    EXPECT_EQ(stored[0].createdAt, made.createdAt);
    ASSERT_TRUE(stored[0].updatedAt);
    EXPECT_EQ(*stored[0].updatedAt, clock_.now());
    // The repeated blue leaves no record either; one would make this three.
    EXPECT_TRUE(waitFor([&] { return behaviors("highlight_updated").size() == 2u; }));

    // The next passage takes the last style.
    post(*page, selectionMessage(u"怎么做"_s, 14, 17, 400));
    // The style is already on the selection before anything is highlighted, so the next highlight
    // starts out wavy and blue.
    EXPECT_EQ(screen->tools().selection->selection()->type, HighlightType::Wavy);
    EXPECT_EQ(screen->tools().selection->selection()->color, HighlightColor::Blue);

    // The first reader is destroyed before the next one opens, so what the second shows must have
    // come from the database.
    screen.reset();
    auto reopened = openLoaded(pushed(article));
    ASSERT_EQ(reopened->highlights().list().size(), 1);
    EXPECT_EQ(reopened->highlights().list()[0].type, HighlightType::Wavy);
    // The last style belongs to one open reader. A new one starts from straight again, although
    // the highlight it loaded is wavy.
    EXPECT_EQ(reopened->tools().selection->lastHighlightType(), HighlightType::Straight);
}

TEST_F(ReaderSelectionScreenTest, TwoHighlightsMadeInOneMillisecondKeepIdsOfTheirOwn)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    // The clock stands still between the two.
    post(*page, selectionMessage(u"第一段"_s, 0, 3));
    tap(*screen, u"划线"_s);
    post(*page, selectionMessage(u"第二段"_s, 20, 23, 400));
    tap(*screen, u"划线"_s);

    ASSERT_EQ(screen->highlights().list().size(), 2);
    // The clock gives both highlights the same time, so an id built from the time alone would be
    // the same twice.
    EXPECT_NE(screen->highlights().list()[0].id, screen->highlights().list()[1].id);
    // Counting the rows as well shows that the second write did not replace the first.
    EXPECT_EQ(storedHighlights(article.id).size(), 2);
}

TEST_F(ReaderSelectionScreenTest, DeletingOffersUndoForFiveSecondsWhichBringsTheHighlightBackWithItsId)
{
    const Article article = saveArticle();
    // Seeded straight into the store before the reader opens, so it is loaded like a highlight
    // from an earlier session. The note and the thread are there to test the wording of the bar
    // and a full restore.
    Highlight seeded;
    seeded.quote = u"慢一点读"_s;
    seeded.startPos = {1, 6};
    seeded.endPos = {1, 10};
    seeded.createdAt = clock_.now();
    seeded.notes = {HighlightNote{.id = u"note-1"_s, .content = u"说得对"_s, .createdAt = clock_.now()}};
    seeded.aiThreads = {AiThread{.id = u"ait-1"_s, .createdAt = clock_.now(), .updatedAt = clock_.now()}};
    // The seed has no id of its own; the returned highlight carries the one the store knows it by,
    // and later steps use that.
    const Highlight stored = await(annotationStore_.addHighlight(article.id, seeded));
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);

    // A fresh highlight deleted from the bubble: no thought, no explanation.
    post(*page, selectionMessage(u"怎么做"_s, 14, 17));
    tap(*screen, u"划线"_s);
    // The list already holds the seeded highlight, and the new one stands in front of it.
    const QString fresh = screen->highlights().list().front().id;
    page->clearScripts();
    tap(*screen, u"删除"_s);
    EXPECT_FALSE(screen->tools().selection->selection());
    EXPECT_FALSE(screen->tools().selection->bubble()->isVisible());
    waitForWrites();
    // The selection is cleared both before and after the mark is removed, so the exact list has
    // two clear calls around one removal.
    EXPECT_EQ(page->scripts(),
              QStringList({u"window.clearSelection();"_s, u"window.removeHighlight(\""_s + fresh + u"\");"_s,
                           u"window.clearSelection();"_s}));
    // The bar comes once the store has removed it.
    ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
    // The wording names just the highlight because this one has neither notes nor threads.
    EXPECT_EQ(screen->layers().snackBar->text(), u"已删除划线"_s);
    EXPECT_EQ(screen->layers().snackBar->actionButton()->text(), u"撤销"_s);
    EXPECT_TRUE(screen->layers().snackBar->actionButton()->styleSheet().contains(u"#c33e2b"_s));
    // The offer lasts five seconds on the fake clock, and once it runs out the bar goes by itself.
    clock_.advance(5s);
    EXPECT_FALSE(screen->layers().snackBar->isVisible());

    // The seeded one with its thought and explanation: the bar names both, and undo restores all.
    QCoro::Task<> deleting =
        screen->highlights().deleteWithUndo(screen->highlights().byId(stored.id).value());
    await(std::move(deleting));
    EXPECT_EQ(screen->layers().snackBar->text(), u"已删除划线及想法与释义"_s);
    // The deletion is already stored while undo is still on offer, so undo has to write the
    // highlight back rather than cancel a pending deletion.
    EXPECT_TRUE(storedHighlights(article.id).isEmpty());
    // Cleared here so that the addHighlight counted below can have come from nothing but the undo.
    page->clearScripts();
    QTest::mouseClick(screen->layers().snackBar->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->layers().snackBar->isVisible());
    // The page gets it back once the store has it.
    ASSERT_TRUE(waitFor([&] { return count(*page, u"window.addHighlight(\""_s + stored.id) == 1; }));
    // One entry: the seeded highlight is back, and the fresh one stays deleted because its offer
    // ran out.
    ASSERT_EQ(screen->highlights().list().size(), 1);
    EXPECT_EQ(screen->highlights().list().front().id, stored.id);
    const QList<Highlight> back = storedHighlights(article.id);
    ASSERT_EQ(back.size(), 1);
    // The id must survive the round trip, since the page's mark and the attached notes and threads
    // belong to that id.
    EXPECT_EQ(back[0].id, stored.id);
    ASSERT_EQ(back[0].notes.size(), 1);
    EXPECT_EQ(back[0].notes[0].id, u"note-1"_s);
    ASSERT_EQ(back[0].aiThreads.size(), 1);
}

TEST_F(ReaderSelectionScreenTest, CopyAndShareTakeTheQuoteAndDropTheSelection)
{
    // The title is set because the shared text quotes it after the passage.
    const Article article = saveArticle(u"慢读的理由"_s);
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);

    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));
    page->clearScripts();
    tap(*screen, u"复制"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"慢一点读"_s);
    EXPECT_EQ(toastText(), u"已复制到剪贴板"_s);
    EXPECT_FALSE(screen->tools().selection->selection());
    // Dropping the selection has to clear it on the page too, and copying sends nothing else.
    EXPECT_EQ(page->scripts(), QStringList({u"window.clearSelection();"_s}));

    post(*page, selectionMessage(u"怎么做"_s, 14, 17));
    tap(*screen, u"分享"_s);
    // The clipboard still holds the copied quote at this point, so the test waits for the shared
    // text to replace it.
    EXPECT_TRUE(waitFor([] { return QGuiApplication::clipboard()->text() == u"怎么做 ——《慢读的理由》"_s; }));
    EXPECT_FALSE(screen->tools().selection->selection());

    Highlight highlight;
    highlight.quote = u"慢一点读"_s;
    // The first note is blank and must be skipped, so the shared text has one thought line, taken
    // from the second.
    highlight.notes = {HighlightNote{.content = u"  "_s}, HighlightNote{.content = u"说得对"_s}};
    // The highlight was never stored and has no id; sharing works from the object it is given,
    // plus the article's title.
    screen->tools().share->shareQuote(highlight);
    EXPECT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text() == u"慢一点读 ——《慢读的理由》\n想法：说得对"_s; }));
    screen->tools().share->copyQuote(u"原文"_s);
    // This copy has a toast of its own, worded differently from the one the bubble's copy shows.
    EXPECT_EQ(toastText(), u"已复制原文到剪贴板"_s);
}

TEST_F(ReaderSelectionScreenTest, ScrollingHidesTheBubbleAndTheReMeasureBringsItBackOrDropsIt)
{
    auto screen = openLoaded(pushed(saveArticle()));
    FakeReaderBridge* page = pageOf(*screen);
    ReaderSelectionBubble* bubble = screen->tools().selection->bubble();
    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));
    // Remembered so that the move after scrolling can be checked as a difference, whatever the
    // column's own height and margin are.
    const int columnTop = bubble->column()->y();

    // 12 px is not enough; 13 are.
    scroll(*page, 12, 112);
    EXPECT_TRUE(bubble->isVisible());
    // The distance adds up over scroll messages: 12 and then 1 make 13, though neither step alone
    // would hide the bubble.
    scroll(*page, 1, 113);
    EXPECT_FALSE(bubble->isVisible());
    page->clearScripts();
    // The page is asked for the new place 300 ms after the scroll: nothing at 299, one request a
    // millisecond later.
    clock_.advance(299ms);
    EXPECT_EQ(count(*page, u"window.requestSelectionRect();"_s), 0);
    clock_.advance(1ms);
    EXPECT_EQ(count(*page, u"window.requestSelectionRect();"_s), 1);

    // Off screen: stays hidden. Then back at its new place.
    post(*page, {{"type", "selectionRect"}, {"exists", true}, {"visible", false}});
    EXPECT_FALSE(bubble->isVisible());
    // A passage out of view still counts as selected; hiding the bubble must not drop it.
    EXPECT_TRUE(screen->tools().selection->selection());
    post(*page, {{"type", "selectionRect"},
                 {"exists", true},
                 {"visible", true},
                 {"rect", {{"left", 100}, {"top", 187}, {"width", 160}, {"height", 24}}}});
    EXPECT_TRUE(bubble->isVisible());
    // The passage moved from top 300 to 187, which is 113 up, and the column follows by the same
    // amount. This message carries just a rect, so the text must come from the selection that was
    // kept.
    EXPECT_EQ(bubble->column()->y(), columnTop - 113);
    EXPECT_EQ(screen->tools().selection->selection()->text, u"慢一点读"_s);

    // The page lost the selection meanwhile: the reader drops it too.
    scroll(*page, 40, 153);
    // "exists" false is the case that ends the selection, unlike "visible" false above, which just
    // hides the bubble.
    post(*page, {{"type", "selectionRect"}, {"exists", false}});
    EXPECT_FALSE(screen->tools().selection->selection());
    EXPECT_FALSE(bubble->isVisible());
    // Log records are written in the background, so they are read after the pending writes are
    // done.
    waitForWrites();
    EXPECT_EQ(messages("Reader", "warn").back(),
              "selectionRect: kernel selection missing, dropping stale state");
}

TEST_F(ReaderSelectionScreenTest, MessagesWithoutWhatTheyNeedChangeNothing)
{
    auto screen = openLoaded(pushed(saveArticle()));
    FakeReaderBridge* page = pageOf(*screen);
    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));

    // Blank once trimmed, so there is nothing to select.
    nlohmann::json blank = selectionMessage(u"   "_s, 0, 3);
    post(*page, blank);
    nlohmann::json noRect = selectionMessage(u"别的"_s, 0, 2);
    // Without a rect there is no place to put the bubble, so the message is ignored even though
    // its text is good.
    noRect.erase("rect");
    post(*page, noRect);
    ASSERT_TRUE(screen->tools().selection->selection());
    // The earlier selection survives both messages: a bad one is ignored and does not clear what
    // is there.
    EXPECT_EQ(screen->tools().selection->selection()->text, u"慢一点读"_s);

    // Without points there are no handles; without positions the ends are block -1.
    nlohmann::json bare = {{"type", "selection"}, {"text", "裸的"}, {"rect", {{"top", 300}}}};
    post(*page, bare);
    // This message is accepted although its rect has just a top, so missing sides do not count as
    // a missing rect.
    EXPECT_FALSE(screen->tools().selection->bubble()->startHandle()->isVisible());
    EXPECT_EQ(screen->tools().selection->selection()->startPos, (AnchorPosition{-1, 0}));

    // An id the reader does not hold opens nothing and leaves a warning that names it.
    post(*page, {{"type", "highlightClicked"}, {"id", "hl-nobody"}});
    waitForWrites();
    EXPECT_EQ(messages("Reader", "warn").back(),
              "highlightClicked: highlight not found in state, id=hl-nobody");
}

TEST_F(ReaderSelectionScreenTest, HandleDragsReachThePageInItsOwnCoordinates)
{
    // The reader as a pane offset in its window, as in the desktop workspace.
    QWidget window;
    window.resize(1300, 760);
    // The window is the screen's parent, but the unique_ptr owns it too. Declared after the
    // window, the screen is destroyed first and leaves its parent; the other way round the window
    // would delete it and the pointer would delete it again.
    auto screen = std::make_unique<ReaderScreen>(pushed(saveArticle()), services(), &window);
    // The offset of (320, 40) must not show up in the coordinates sent to the page.
    screen->setGeometry(320, 40, 900, 680);
    window.show();
    FakeReaderBridge* page = load(*screen);
    ASSERT_NE(page, nullptr);
    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));
    ReaderSelectionBubble* bubble = screen->tools().selection->bubble();
    QWidget* handle = bubble->endHandle();
    page->clearScripts();

    // Pressing starts the drag, and the column stays hidden until the release so that it does not
    // cover the text.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(19, 10));
    EXPECT_FALSE(bubble->column()->isVisible());
    // Built by hand because QTest::mouseMove takes no button, and a drag needs the left button
    // reported as held during the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(29, 40), handle->mapToGlobal(QPointF(29, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(39, 40));
    waitForPostedEvents();
    EXPECT_TRUE(bubble->column()->isVisible());

    // The handle's box stands at (241, 300) on the page.
    EXPECT_EQ(page->scripts(),
              QStringList({u"window.startHandleDrag(\"end\");"_s, u"window.updateHandleDrag(270.0, 340.0);"_s,
                           u"window.endHandleDrag(280.0, 340.0);"_s}));
}

TEST_F(ReaderSelectionScreenTest, AFailedWriteSaysSoAndShowsWhatIsStored)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);

    // In place before the tap, so the very first write of the highlight fails.
    refuseHighlightWrites(u"INSERT"_s);
    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));
    tap(*screen, u"划线"_s);
    // The highlight is drawn at once; the refusal may already have taken it back, so its id is read
    // from what the page was told.
    const QString added = u"window.addHighlight(\""_s;
    const QStringList drawn = page->scripts().filter(added);
    ASSERT_EQ(drawn.size(), 1);
    // Cuts the id out of the script: the text after the opening quote, up to the next quote.
    const QString id = drawn.front().mid(added.size()).section(u'"', 0, 0);
    ASSERT_FALSE(id.isEmpty());
    // The refusal comes back later than the tap, so the rollback of the list is waited for.
    EXPECT_TRUE(waitFor([&] { return screen->highlights().list().isEmpty(); }));
    EXPECT_EQ(toastText(), u"保存失败，请重试"_s);
    EXPECT_TRUE(waitFor([&] { return count(*page, u"window.removeHighlight(\""_s + id) == 1; }));
    EXPECT_FALSE(screen->tools().selection->selection());
    // A highlight that was not stored must not be recorded as applied.
    EXPECT_TRUE(behaviors("reader_highlight_apply").empty());
    EXPECT_TRUE(storedHighlights(article.id).isEmpty());

    // A deletion the store refuses: the highlight is back in the list and on the page.
    await(database_->execute(u"DROP TRIGGER refuse_INSERT"_s));
    Highlight seeded;
    seeded.quote = u"怎么做"_s;
    seeded.startPos = {2, 0};
    seeded.endPos = {2, 3};
    const Highlight kept = await(annotationStore_.addHighlight(article.id, seeded));
    // The highlight was added to the store behind the open reader's back, so the reader has to
    // reload before it can delete it.
    await(screen->refreshAnnotationsFromRepo());
    // Blocking UPDATE is what makes the deletion fail, because the store deletes by updating the
    // highlight's row.
    refuseHighlightWrites(u"UPDATE"_s);
    page->clearScripts();
    await(screen->highlights().deleteWithUndo(kept));
    EXPECT_TRUE(waitFor([&] { return screen->highlights().byId(kept.id).has_value(); }));
    EXPECT_EQ(toastText(), u"保存失败，请重试"_s);
    // Nothing was deleted, so there is nothing to undo and the bar must stay away.
    EXPECT_FALSE(screen->layers().snackBar->isVisible());
    // The mark was taken off the page when the deletion began, so putting the highlight back in
    // the list is not enough; it must be drawn again.
    EXPECT_TRUE(waitFor([&] { return count(*page, u"window.addHighlight(\""_s + kept.id) == 1; }));
}

TEST_F(ReaderSelectionScreenTest, QueryAnchorsAreSharedOnlyByTheSamePassage)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));
    // Copied out of the controller so the requests below keep working on the same passage.
    const SelectionData placed = *screen->tools().selection->selection();

    // Two requests before the first is stored make one anchor.
    QCoro::Task<std::optional<QString>> first = screen->highlights().ensureQueryAnchor(placed);
    QCoro::Task<std::optional<QString>> second = screen->highlights().ensureQueryAnchor(placed);
    // QCoro tasks run as soon as they are called, so both requests are already under way when the
    // first is awaited. The second has to join the first instead of storing an anchor of its own.
    const std::optional<QString> firstId = await(std::move(first));
    ASSERT_TRUE(firstId);
    EXPECT_EQ(await(std::move(second)), firstId);
    const Highlight anchor = screen->highlights().byId(*firstId).value();
    EXPECT_EQ(anchor.origin, HighlightOrigin::Query);
    EXPECT_EQ(anchor.type, HighlightType::Straight);
    EXPECT_EQ(anchor.color, HighlightColor::Red);

    // Passages without positions never share one.
    SelectionData loose = placed;
    loose.startPos = {-1, 0};
    loose.endPos = {-1, 0};
    // Both loose passages have ends at {-1, 0}, so comparing positions alone would take them for
    // the same place and give the second text the first one's anchor.
    const std::optional<QString> looseA = await(screen->highlights().ensureQueryAnchor(loose));
    loose.text = u"另一段"_s;
    const std::optional<QString> looseB = await(screen->highlights().ensureQueryAnchor(loose));
    ASSERT_TRUE(looseA && looseB);
    EXPECT_NE(*looseA, *looseB);
    // One shared anchor for the placed passage plus one for each loose passage.
    EXPECT_EQ(storedHighlights(article.id).size(), 3);

    // Highlighting the anchored passage makes a second, manual highlight; the anchor stays.
    tap(*screen, u"划线"_s);
    // The selection from the start of the test is still up, and it covers the anchored passage.
    // The new highlight goes to the front of the list under an id of its own.
    EXPECT_NE(screen->highlights().list().front().id, *firstId);
    EXPECT_TRUE(screen->highlights().byId(*firstId));

    // A restyle from the note panel makes the anchor an ordinary highlight; the same style again
    // stores nothing.
    await(screen->highlights().restyle(*firstId, HighlightType::Straight, HighlightColor::Red));
    // The style asked for is the one the anchor already has, so the change of origin alone is
    // worth a write here.
    EXPECT_EQ(screen->highlights().byId(*firstId)->origin, HighlightOrigin::Manual);
    const std::size_t updates = behaviors("highlight_updated").size();
    await(screen->highlights().restyle(*firstId, HighlightType::Straight, HighlightColor::Red));
    // With the origin already manual and the style unchanged, the second call has nothing left to
    // store, so the count stays the same.
    EXPECT_EQ(behaviors("highlight_updated").size(), updates);
    EXPECT_EQ(screen->tools().selection->lastHighlightColor(), HighlightColor::Red);
}

TEST_F(ReaderSelectionScreenTest, ASheetOverThePageDropsTheSelectionButTheSelectionsOwnSheetsFindIt)
{
    // The hooks below capture these locals by reference, so they are declared before the screen
    // and outlive it.
    int details = 0;
    std::optional<QString> seenByNoteInput;
    std::optional<QString> clicked;
    ReaderScreenServices withSheets = services();
    withSheets.sheets->openArticleDetail = [&](ReaderScreen&) {
        ++details;
    };
    // Reads the selection at the moment the hook runs. An empty string means it ran without a
    // selection, while an unset value means it was never called.
    withSheets.sheets->writeNoteFromSelection = [&](ReaderScreen& reader) {
        seenByNoteInput =
            reader.tools().selection->selection() ? reader.tools().selection->selection()->text : QString();
    };
    withSheets.sheets->openNotePanel = [&](ReaderScreen&, const QString& id) {
        clicked = id;
    };
    const Article article = saveArticle();
    // The hooks are put in place before the screen is built from these services.
    auto screen = std::make_unique<ReaderScreen>(pushed(article), withSheets);
    screen->resize(900, 680);
    screen->show();
    FakeReaderBridge* page = load(*screen);
    ASSERT_NE(page, nullptr);

    post(*page, selectionMessage(u"慢一点读"_s, 6, 10));
    tap(*screen, u"写想法"_s);
    EXPECT_EQ(seenByNoteInput, u"慢一点读"_s);
    // Writing a thought belongs to the selection, so the passage must still be there after the
    // hook has returned.
    ASSERT_TRUE(screen->tools().selection->selection());

    screen->layers().topBar->button(ReaderTopBar::Button::more)->click();
    EXPECT_EQ(details, 1);
    // The article's detail sheet has nothing to do with the passage, so opening it drops the
    // selection.
    EXPECT_FALSE(screen->tools().selection->selection());

    // A click on a mark the reader holds opens its note panel.
    post(*page, selectionMessage(u"怎么做"_s, 14, 17));
    tap(*screen, u"划线"_s);
    const QString id = screen->highlights().list().front().id;
    post(*page, {{"type", "highlightClicked"}, {"id", id.toStdString()}});
    // The hook receives the id from the page's message, and this time the reader holds it, so the
    // click gets through.
    EXPECT_EQ(clicked, id);
}
