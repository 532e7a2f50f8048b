// The reader's thoughts and article notes against a fake page over a real database: the note panel
// opened from a mark, writing, editing and deleting thoughts with undo, deleting highlights and AI
// threads from the panel, the page's note cards, notes on the whole article, the seams of later
// screens, and stores that fail.

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/app_theme.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_note_panel.h"
#include "app/features/reader/notes/reader_note_panel_cards.h"
#include "app/features/reader/notes/reader_note_panel_controller.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/ui/note_input_sheet.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Drives a real reader screen against a fake page and a real annotation store. A test acts as the
// page by posting bridge messages, or clicks the screen's own widgets, lets the writes finish, and
// then compares what the widgets show, which scripts the page received and what the store holds.
// Time limits run on clock_, so a test advances it instead of sleeping. A highlight seeded before
// openWithNotes arrives with the load; one seeded later needs refreshAnnotationsFromRepo before
// the screen knows it.
class ReaderNotesScreenTest : public ReaderScreenTest {
protected:
    // The two callbacks are copied from the fixture when the screen is opened. A test has to set
    // continueAi_ and openArticleNotes_ first, as a later assignment does not reach a screen that
    // is already open.
    std::unique_ptr<ReaderScreen> openWithNotes(const Article& article)
    {
        ReaderScreenServices given = services();
        ReaderScreenSheets sheets;
        // Fills the slots before the two assignments below, so that the test's callbacks have the
        // last word. The struct must be complete before it is copied into the services.
        fillReaderNoteSlots(sheets);
        sheets.continueAiOnHighlight = continueAi_;
        sheets.openArticleNotes = openArticleNotes_;
        given.sheets = sheets;
        auto screen = std::make_unique<ReaderScreen>(pushed(article), given);
        screen->resize(900, 680);
        // The screen is really shown because the tests check isVisible() on its children, and that
        // is false for a child of a hidden window.
        screen->show();
        load(*screen);
        return screen;
    }

    // A stored highlight on "慢一点读" with these thoughts and threads.
    Highlight seed(const Article& article, const QStringList& thoughts = {}, QList<AiThread> threads = {},
                   HighlightOrigin origin = HighlightOrigin::Manual)
    {
        Highlight seeded;
        seeded.quote = u"慢一点读"_s;
        seeded.prefix = u"讲为什么要"_s;
        seeded.suffix = u"。"_s;
        // The end offset is exclusive: the quote has four characters, so 6 to 10 in block 1. The
        // selection messages posted by the tests use the same passage, and the echo script is
        // checked against these numbers.
        seeded.startPos = {1, 6};
        seeded.endPos = {1, 10};
        seeded.createdAt = clock_.now();
        seeded.origin = origin;
        // Numbering starts again on each call, giving note-1, note-2 and so on in list order.
        // Tests rely on these ids to name a thought, so two highlights seeded with thoughts would
        // share them.
        int number = 0;
        for (const QString& thought : thoughts)
            seeded.notes.append(HighlightNote{
                .id = u"note-%1"_s.arg(++number), .content = thought, .createdAt = clock_.now()});
        seeded.aiThreads = std::move(threads);
        // No id is set on the local value, so tests must use the returned highlight when they open
        // a panel or post a message.
        return await(annotationStore_.addHighlight(article.id, seeded));
    }

    // Being static, this cannot reach clock_ and stamps the thread with wall time. Do not compare
    // that time with times taken from the test clock.
    static AiThread thread(const QString& id, const QString& explanation)
    {
        return AiThread{.id = id,
                        .createdAt = QDateTime::currentDateTime(),
                        .messages = {AiMessage{.role = AiRole::Assistant, .content = explanation}}};
    }

    // Hides the base version to add the wait, so that a test can check the result of a message on
    // the next line.
    void post(FakeReaderBridge& page, const nlohmann::json& message)
    {
        ReaderScreenTest::post(page, message);
        waitForPostedEvents();
    }

    // The note input sheet open over the screen, waited for.
    NoteInputSheet* sheetOn(ReaderScreen& screen)
    {
        // A sheet that is closed but still a child of the screen is skipped by the visibility
        // test. The result of the wait is dropped, so a sheet that does not appear comes back as
        // null and the caller has to check for it.
        NoteInputSheet* found = nullptr;
        waitFor([&] {
            for (NoteInputSheet* sheet : screen.findChildren<NoteInputSheet*>())
                if (sheet->isVisible())
                    found = sheet;
            return found != nullptr;
        });
        return found;
    }

    // Replaces the whole text of the field, so for an edit pass the full new text and not an
    // addition. A failed ASSERT leaves this helper but not the test that called it.
    void type(ReaderScreen& screen, const QString& text)
    {
        NoteInputSheet* sheet = sheetOn(screen);
        ASSERT_NE(sheet, nullptr);
        sheet->field()->setPlainText(text);
        // A disabled button ignores the click, so this helper cannot be used for blank text: the
        // sheet would stay open.
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        waitForWrites();
    }

    void dismissSheet(ReaderScreen& screen)
    {
        NoteInputSheet* sheet = sheetOn(screen);
        ASSERT_NE(sheet, nullptr);
        // The key goes to the text field, where it would arrive while someone is typing, so this
        // also covers the way from the field to the sheet.
        QTest::keyClick(sheet->field(), Qt::Key_Escape);
        waitForWrites();
    }

    // Needs an open panel. It waits for posted events but not for writes, since the tools used
    // here lead to a sheet, a dialog or a closing panel first.
    void tool(ReaderScreen& screen, const QString& label)
    {
        ASSERT_NE(screen.tools().notes->notePanel().panel(), nullptr);
        QWidget* action = screen.tools().notes->notePanel().panel()->toolAction(label);
        ASSERT_NE(action, nullptr) << label.toStdString();
        QTest::mouseClick(action, Qt::LeftButton);
        waitForPostedEvents();
    }

    // Reads the store and not the screen's list, after pending writes are done. A change that was
    // shown but not written is therefore noticed.
    QList<Highlight> stored(const QString& articleId)
    {
        waitForWrites();
        return await(annotationStore_.highlightsOf(articleId));
    }

    // With no toast on screen this gives an empty string, so a comparison fails with a readable
    // message instead of crashing on null.
    QString toastText() const
    {
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    // Asks for the panel on each call, so it still works after the panel was rebuilt. An empty
    // list means either no panel or a panel without cards.
    QStringList cardContents(ReaderScreen& screen)
    {
        QStringList contents;
        if (screen.tools().notes->notePanel().panel())
            for (NoteCard* card : screen.tools().notes->notePanel().panel()->noteCards())
                contents.append(card->contentText());
        return contents;
    }

    // Answers the panel's confirmation with "删除" (or "取消").
    void answerConfirmation(bool remove)
    {
        // The dialog is found among the top-level widgets by its object name and the button by its
        // label. If neither turns up, the ASSERT leaves before the null button is clicked.
        QPushButton* button = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == u"readerDialog"_s)
                    for (QPushButton* candidate : top->findChildren<QPushButton*>())
                        if (candidate->text() == (remove ? u"删除"_s : u"取消"_s))
                            button = candidate;
            return button != nullptr;
        }));
        QTest::mouseClick(button, Qt::LeftButton);
        // Waiting for writes is not enough when the answer also closes the panel: that deletion
        // starts after the slide, so the test must advance clock_ as well.
        waitForWrites();
    }

    // Leaves the dialog open, so call it before answerConfirmation. It returns an empty string
    // when no dialog appears.
    QString confirmationMessage()
    {
        QString text;
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == u"readerDialog"_s)
                    if (auto* label = top->findChild<QLabel*>(u"notePanelConfirmMessage"_s))
                        text = label->text();
            return !text.isEmpty();
        });
        return text;
    }

    std::function<void(ReaderScreen&, const QString&)> continueAi_;
    std::function<void(ReaderScreen&)> openArticleNotes_;
};

// The highlight starts without thoughts, so the first one gives the passage its note mark and both
// flashes and echoes. The second finds the mark in place and sends just the echo.
TEST_F(ReaderNotesScreenTest, ThoughtsFromThePanelFlashTheFirstEchoEachAndEditShowsEdited)
{
    const Article article = saveArticle();
    const Highlight highlight = seed(article);
    auto screen = openWithNotes(article);
    FakeReaderBridge* page = pageOf(*screen);

    post(*page, {{"type", "highlightClicked"}, {"id", highlight.id.toStdString()}});
    ReaderNotePanel* panel = screen->tools().notes->notePanel().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(screen->tools().notes->notePanel().highlightId(), highlight.id);
    EXPECT_EQ(panel->emptyHintText(), u"暂无想法，点上方「写想法」记下第一条思考"_s);
    EXPECT_EQ(panel->notesHeaderText(), u"想法 0"_s);
    EXPECT_FALSE(screen->layers().capsule->isShownState());

    // Drops the scripts sent while loading and opening the panel, so the exact lists compared
    // below hold only what writing the thought caused.
    page->clearScripts();
    tool(*screen, u"写想法"_s);
    EXPECT_EQ(sheetOn(*screen)->quoteLines(), QStringList({u"慢一点读"_s}));
    // The blanks and the line break around the text must be gone from the card and from the echo
    // script alike.
    type(*screen, u"  第一条想法 \n"_s);
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.readerEcho.show("_s).isEmpty(); }));
    ASSERT_EQ(panel->noteCards().size(), 1);
    EXPECT_EQ(cardContents(*screen), QStringList({u"第一条想法"_s}));
    EXPECT_EQ(panel->noteCards()[0]->timeText(), u"刚刚"_s);
    EXPECT_TRUE(panel->noteCards()[0]->noteId().startsWith(u"note-"_s));
    EXPECT_EQ(page->scriptsStartingWith(u"window.flashNoteMark("_s),
              QStringList({u"window.flashNoteMark(\""_s + highlight.id + u"\");"_s}));
    // The echo carries all the page needs to find the passage: id, start, end, prefix, quote and
    // suffix as seeded, followed by the trimmed thought.
    EXPECT_EQ(page->scriptsStartingWith(u"window.readerEcho.show("_s),
              QStringList({u"window.readerEcho.show(\""_s + highlight.id +
                           u"\", {\"block\":1,\"offset\":6}, {\"block\":1,\"offset\":10}, \"讲为什么要\", "
                           u"\"慢一点读\", \"。\", \"第一条想法\");"_s}));

    // The second only echoes.
    page->clearScripts();
    tool(*screen, u"写想法"_s);
    type(*screen, u"第二条"_s);
    // Waiting for the echo gives the next check its meaning. Without it, the missing flash could
    // just mean that no script had been sent yet.
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.readerEcho.show("_s).isEmpty(); }));
    EXPECT_TRUE(page->scriptsStartingWith(u"window.flashNoteMark("_s).isEmpty());
    EXPECT_EQ(page->scriptsStartingWith(u"window.readerEcho.show("_s).size(), 1);
    EXPECT_EQ(panel->notesHeaderText(), u"想法 2 · 思维轨迹"_s);
    QList<Highlight> back = stored(article.id);
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0].notes.size(), 2);
    EXPECT_EQ(back[0].notes[0].content, u"第一条想法"_s);
    // clock_ is not advanced between the two thoughts, so an id made from the time alone could
    // come out the same for both.
    EXPECT_NE(back[0].notes[0].id, back[0].notes[1].id);

    // An unchanged edit stores nothing; a changed one shows " (已编辑)".
    const QDateTime before = *back[0].updatedAt;
    // Moves time on so that a write by mistake would show. At the same instant, a rewritten
    // updatedAt would equal the old one and the comparison below would prove nothing.
    clock_.advance(2min);
    QTest::mouseClick(panel->noteCards()[1]->button(u"修改想法"_s), Qt::LeftButton);
    NoteInputSheet* editing = sheetOn(*screen);
    EXPECT_EQ(editing->field()->toPlainText(), u"第二条"_s);
    EXPECT_EQ(editing->confirmButton()->text(), u"保存"_s);
    // The added blanks are trimmed before the comparison with the stored text, so this counts as
    // unchanged and the thought gets no edited mark.
    type(*screen, u" 第二条 "_s);
    EXPECT_EQ(stored(article.id)[0].updatedAt, before);
    EXPECT_FALSE(panel->noteCards()[1]->timeText().contains(u"已编辑"_s));
    QTest::mouseClick(panel->noteCards()[1]->button(u"修改想法"_s), Qt::LeftButton);
    type(*screen, u"第二条，改过"_s);
    EXPECT_EQ(cardContents(*screen), QStringList({u"第一条想法"_s, u"第二条，改过"_s}));
    EXPECT_EQ(panel->noteCards()[1]->timeText(), u"刚刚 (已编辑)"_s);
    EXPECT_EQ(stored(article.id)[0].notes[1].content, u"第二条，改过"_s);
}

// The middle thought is used because putting it back at either end would then give a wrong order.
// Undo must turn 一, 三 into 一, 二, 三 and keep the id note-2.
TEST_F(ReaderNotesScreenTest, DeletingTheSecondOfThreeThoughtsAndUndoingPutsItBackSecond)
{
    const Article article = saveArticle();
    const Highlight highlight = seed(article, {u"一"_s, u"二"_s, u"三"_s});
    auto screen = openWithNotes(article);
    screen->tools().notes->openNotePanel(highlight.id);
    ReaderNotePanel* panel = screen->tools().notes->notePanel().panel();
    ASSERT_EQ(panel->noteCards().size(), 3);

    // A single thought goes at once without a confirmation; the undo in the snack bar takes its
    // place. Deleting the whole highlight asks first.
    QTest::mouseClick(panel->noteCards()[1]->button(u"删除想法"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
    EXPECT_EQ(screen->layers().snackBar->text(), u"已删除想法（原文划线保留）"_s);
    EXPECT_EQ(screen->layers().snackBar->actionButton()->text(), u"撤销"_s);
    EXPECT_EQ(cardContents(*screen), QStringList({u"一"_s, u"三"_s}));
    // The thought has left the store while the bar is still up. Undo therefore has to write it
    // again, and does not merely call off a deletion that was waiting.
    EXPECT_EQ(stored(article.id)[0].notes.size(), 2);

    QTest::mouseClick(screen->layers().snackBar->actionButton(), Qt::LeftButton);
    waitForWrites();
    EXPECT_EQ(cardContents(*screen), QStringList({u"一"_s, u"二"_s, u"三"_s}));
    const QList<Highlight> back = stored(article.id);
    ASSERT_EQ(back[0].notes.size(), 3);
    EXPECT_EQ(back[0].notes[1].id, u"note-2"_s);
    EXPECT_EQ(back[0].notes[1].content, u"二"_s);

    // The bar goes after 5 s even with its action.
    QTest::mouseClick(panel->noteCards()[0]->button(u"删除想法"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
    // Exactly 5 s is enough, and the next line checks without waiting, so the timer has to fire
    // within advance() itself.
    clock_.advance(5s);
    EXPECT_FALSE(screen->layers().snackBar->isVisible());
}

// The order matters: confirm, start closing, let the slide run out, then delete. The checks
// between the steps fail if the highlight goes while its panel is still sliding away.
TEST_F(ReaderNotesScreenTest, DeleteFromThePanelAsksClosesThenDeletesWithUndo)
{
    const Article article = saveArticle();
    const Highlight plain = seed(article, {u"想法"_s});
    auto screen = openWithNotes(article);
    screen->tools().notes->openNotePanel(plain.id);

    // "取消" keeps everything.
    tool(*screen, u"删除"_s);
    EXPECT_EQ(confirmationMessage(), u"确定要删除整条划线及所有想法吗？"_s);
    answerConfirmation(false);
    // After a cancel the panel stays open, which the second round needs because it uses the same
    // panel's tool again.
    EXPECT_FALSE(screen->tools().notes->notePanel().isClosing());

    tool(*screen, u"删除"_s);
    answerConfirmation(true);
    EXPECT_TRUE(screen->tools().notes->notePanel().isClosing());
    // The highlight is still listed although the deletion was confirmed, because the slide has not
    // run out on clock_ yet.
    EXPECT_EQ(screen->highlights().list().size(), 1);
    clock_.advance(ReaderNotePanelController::kNotePanelSlide);
    waitForWrites();
    EXPECT_FALSE(screen->tools().notes->notePanel().highlightId());
    EXPECT_EQ(screen->tools().notes->notePanel().panel(), nullptr);
    EXPECT_TRUE(screen->highlights().list().isEmpty());
    EXPECT_TRUE(stored(article.id).isEmpty());
    ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
    EXPECT_EQ(screen->layers().snackBar->text(), u"已删除划线及想法"_s);
    QTest::mouseClick(screen->layers().snackBar->actionButton(), Qt::LeftButton);
    waitForWrites();
    // One undo brings back the highlight together with its thought, and not just the bare mark.
    ASSERT_EQ(stored(article.id).size(), 1);
    EXPECT_EQ(stored(article.id)[0].notes.size(), 1);
}

// Covers both sides of one rule. A highlight that exists for an AI query and has no thoughts goes
// with its last thread; one with a thought loses the thread and stays.
TEST_F(ReaderNotesScreenTest, TheLastThreadOfAQueryAnchorTakesTheAnchorOnlyWithoutThoughts)
{
    const Article article = saveArticle();
    // Declared outside the block because the second half goes on with the same screen after the
    // first anchor is gone.
    auto screen = std::unique_ptr<ReaderScreen>();
    {
        const Highlight anchor = seed(article, {}, {thread(u"ait-1"_s, u"解释"_s)}, HighlightOrigin::Query);
        screen = openWithNotes(article);
        screen->tools().notes->openNotePanel(anchor.id);
        ReaderNotePanel* panel = screen->tools().notes->notePanel().panel();
        ASSERT_EQ(panel->threadCards().size(), 1);
        EXPECT_EQ(panel->threadsHeaderText(), u"释义 1 · AI 伴读留存"_s);
        tool(*screen, u"删除"_s);
        // The question depends on what would be lost. This highlight has a thread, so the text
        // names the AI conversation; the one with a thought alone was asked about differently.
        EXPECT_EQ(confirmationMessage(), u"确定要删除整条划线吗？想法与伴读释义对话将一并删除。"_s);
        answerConfirmation(false);

        QTest::mouseClick(panel->threadCards()[0]->action(u"删除"_s), Qt::LeftButton);
        EXPECT_EQ(confirmationMessage(), u"确定删除这段释义对话吗？（含你的追问）"_s);
        answerConfirmation(true);
        // Removing the last thread here removes the highlight too, so it takes the same path
        // through the closing panel and needs the slide to run out.
        clock_.advance(ReaderNotePanelController::kNotePanelSlide);
        waitForWrites();
        EXPECT_TRUE(stored(article.id).isEmpty());
        ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
        EXPECT_EQ(screen->layers().snackBar->text(), u"已删除划线及释义"_s);
        QTest::mouseClick(screen->layers().snackBar->actionButton(), Qt::LeftButton);
        waitForWrites();
        ASSERT_EQ(stored(article.id).size(), 1);
        EXPECT_EQ(stored(article.id)[0].aiThreads.size(), 1);
        // The undo brought the anchor back under its old id. It is removed again so that the
        // second half can count on finding exactly one stored highlight.
        QCoro::Task<> removing = screen->highlights().deleteWithUndo(*screen->highlights().byId(anchor.id));
        await(std::move(removing));
    }
    // With a thought, only the thread goes.
    const Highlight kept =
        seed(article, {u"留着"_s}, {thread(u"ait-2"_s, u"解释"_s)}, HighlightOrigin::Query);
    // The new highlight was written straight to the store behind the screen's back, so the screen
    // must read its list again before it can work on it.
    QCoro::Task<> refreshing = screen->refreshAnnotationsFromRepo();
    await(std::move(refreshing));
    // Calls the controller directly, which skips the confirmation that the card's button shows.
    // The thread is built anew with the id of the stored one.
    QCoro::Task<> deleting =
        screen->tools().notes->notePanel().deleteAiThreadFromPanel(kept.id, thread(u"ait-2"_s, u"解释"_s));
    await(std::move(deleting));
    waitForWrites();
    const QList<Highlight> back = stored(article.id);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back[0].aiThreads.isEmpty());
    EXPECT_EQ(back[0].notes.size(), 1);
    EXPECT_FALSE(screen->tools().notes->notePanel().isClosing());
}

// Nothing is seeded here: the passage is just selected. A cancel must leave no highlight behind,
// while publishing must store the highlight and its thought together.
TEST_F(ReaderNotesScreenTest, BubbleWriteNoteStoresNothingWhenCancelledAndBothWhenPublished)
{
    const Article article = saveArticle();
    auto screen = openWithNotes(article);
    FakeReaderBridge* page = pageOf(*screen);
    const nlohmann::json selected = {{"type", "selection"},
                                     {"text", "慢一点读"},
                                     {"rect", {{"left", 100}, {"top", 300}, {"width", 160}, {"height", 24}}},
                                     {"prefix", "讲为什么要"},
                                     {"suffix", "。"},
                                     {"startPos", {{"block", 1}, {"offset", 6}}},
                                     {"endPos", {{"block", 1}, {"offset", 10}}}};
    post(*page, selected);
    QTest::mouseClick(screen->tools().selection->bubble()->action(u"写想法"_s), Qt::LeftButton);
    EXPECT_EQ(sheetOn(*screen)->quoteLines(), QStringList({u"慢一点读"_s}));
    // The passage stays selected while the sheet is open, and after a cancel; its bubble makes way
    // for the sheet and comes back after it.
    EXPECT_TRUE(screen->tools().selection->selection());
    EXPECT_FALSE(screen->tools().selection->bubble()->isVisible());
    dismissSheet(*screen);
    EXPECT_TRUE(screen->tools().selection->selection());
    // The bubble comes back a little after the sheet has closed, so it is waited for, while the
    // selection itself can be checked at once.
    EXPECT_TRUE(waitFor([&] { return screen->tools().selection->bubble()->isVisible(); }));
    EXPECT_TRUE(stored(article.id).isEmpty());

    // Blank text is a cancel too.
    QTest::mouseClick(screen->tools().selection->bubble()->action(u"写想法"_s), Qt::LeftButton);
    NoteInputSheet* blank = sheetOn(*screen);
    blank->field()->setPlainText(u"   "_s);
    EXPECT_FALSE(blank->confirmButton()->isEnabled());
    dismissSheet(*screen);

    QTest::mouseClick(screen->tools().selection->bubble()->action(u"写想法"_s), Qt::LeftButton);
    type(*screen, u"记下来"_s);
    ASSERT_TRUE(waitFor([&] { return !page->scriptsStartingWith(u"window.readerEcho.show("_s).isEmpty(); }));
    // Publishing ends the selection, unlike a cancel, since the passage now has a highlight of its
    // own.
    EXPECT_FALSE(screen->tools().selection->selection());
    const QList<Highlight> back = stored(article.id);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].quote, u"慢一点读"_s);
    ASSERT_EQ(back[0].notes.size(), 1);
    EXPECT_EQ(back[0].notes[0].content, u"记下来"_s);
    // The scripts were not cleared in this test, so a count of one also shows that the two
    // cancelled attempts flashed nothing.
    EXPECT_EQ(page->scriptsStartingWith(u"window.flashNoteMark("_s).size(), 1);
}

// Pictures of a selection with its bubble and of the thought editor opened from it, in warm paper
// and night, for a person to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder.
TEST_F(ReaderNotesScreenTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(0));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    const Article article = saveArticle();
    // Each theme gets a new screen, opened after the theme is set, so its widgets are built with
    // those colours from the start.
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        theme_.setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        auto screen = openWithNotes(article);
        post(*pageOf(*screen), {{"type", "selection"},
                                {"text", "慢一点读"},
                                {"rect", {{"left", 100}, {"top", 300}, {"width", 160}, {"height", 24}}},
                                {"startPos", {{"block", 1}, {"offset", 6}}},
                                {"endPos", {{"block", 1}, {"offset", 10}}}});
        ASSERT_TRUE(waitFor([&] { return screen->tools().selection->bubble()->isVisible(); }));
        shots.ofWidget(*screen, u"thought-editor-selection-"_s + name);
        QTest::mouseClick(screen->tools().selection->bubble()->action(u"写想法"_s), Qt::LeftButton);
        NoteInputSheet* sheet = sheetOn(*screen);
        ASSERT_NE(sheet, nullptr);
        sheet->field()->setPlainText(u"慢下来，才看得见句子之间的停顿。"_s);
        waitForPostedEvents();
        shots.ofWidget(*screen, u"thought-editor-open-"_s + name);
        dismissSheet(*screen);
    }
    // The theme was applied to the application object, which outlives this test, so the warm paper
    // is put back for the tests that run after it.
    theme_.setTheme(PaperTheme::warmPaper);
    AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
}

// A tap names a kind and a zone, and either may be left out: it then counts as a tap on the body
// of a highlight's card. The other taps here go on to copy and delete.
TEST_F(ReaderNotesScreenTest, NoteCardTapsFollowKindAndZone)
{
    const Article article = saveArticle();
    const Highlight two = seed(article, {u"甲"_s, u"乙"_s});
    auto screen = openWithNotes(article);
    FakeReaderBridge* page = pageOf(*screen);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Without kind or zone: a highlight's body, which opens its panel.
    post(*page, {{"type", "noteCardTapped"}, {"highlightId", two.id.toStdString()}});
    EXPECT_EQ(screen->tools().notes->notePanel().highlightId(), two.id);
    // The panel has to be gone before the later tap with an unknown highlight, or the check that
    // no panel opened could not hold.
    screen->closeNotePanel();
    clock_.advance(ReaderNotePanelController::kNotePanelSlide);
    EXPECT_FALSE(screen->tools().notes->notePanel().highlightId());

    struct Copy {
        QString noteId;
        QString copied;
    };
    // An unknown note id copies the last thought.
    for (const Copy& entry : {Copy{u"note-1"_s, u"甲"_s}, Copy{u"note-404"_s, u"乙"_s}}) {
        // Puts a marker on the clipboard in each round, so that text left over from the round
        // before cannot pass for a new copy.
        clipboard->setText(u"旧"_s);
        post(*page, {{"type", "noteCardTapped"},
                     {"zone", "copy"},
                     {"highlightId", two.id.toStdString()},
                     {"noteId", entry.noteId.toStdString()}});
        EXPECT_EQ(clipboard->text(), entry.copied) << entry.noteId.toStdString();
        EXPECT_EQ(toastText(), u"已复制想法"_s);
    }
    // Without thoughts nothing is copied.
    const Highlight none = seed(article);
    QCoro::Task<> refreshing = screen->refreshAnnotationsFromRepo();
    await(std::move(refreshing));
    clipboard->setText(u"旧"_s);
    post(*page, {{"type", "noteCardTapped"}, {"zone", "copy"}, {"highlightId", none.id.toStdString()}});
    // The marker is still there, so the tap did not even replace the clipboard with an empty text.
    EXPECT_EQ(clipboard->text(), u"旧"_s);
    // An unknown highlight: nothing.
    post(*page, {{"type", "noteCardTapped"}, {"highlightId", "hl-404"}});
    EXPECT_FALSE(screen->tools().notes->notePanel().highlightId());

    // "delete" of a thought by the page's card.
    post(*page, {{"type", "noteCardTapped"},
                 {"zone", "delete"},
                 {"highlightId", two.id.toStdString()},
                 {"noteId", "note-1"}});
    // The page's card deletes without asking, as the panel's card does. One of the two thoughts is
    // left and the same undo is offered.
    EXPECT_EQ(screen->highlights().byId(two.id)->notes.size(), 1);
    ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
    EXPECT_EQ(screen->layers().snackBar->text(), u"已删除想法（原文划线保留）"_s);
    const auto taps = behaviors("reader_note_card_tapped");
    ASSERT_FALSE(taps.empty());
    // The first tap was posted without kind or zone, yet the record holds both with their defaults
    // filled in.
    EXPECT_EQ(taps.front()["input"]["kind"], "highlight");
    EXPECT_EQ(taps.front()["input"]["zone"], "body");
}

// Notes on the whole article have no highlight, so they are opened from the capsule or from the
// page's cards, and the page gets them through setArticleNotes instead of an echo.
TEST_F(ReaderNotesScreenTest, ArticleNotesAreWrittenCopiedEditedAndDeletedWithUndo)
{
    const Article article = saveArticle();
    auto screen = openWithNotes(article);
    FakeReaderBridge* page = pageOf(*screen);

    page->clearScripts();
    ReaderInspirationCapsule* capsule = screen->layers().capsule;
    ASSERT_TRUE(waitFor([&] { return capsule->isVisible(); }));
    // The capsule is one widget with several segments inside, so the click has to be aimed at the
    // middle of the wanted one.
    QTest::mouseClick(capsule, Qt::LeftButton, {},
                      capsule->segmentRect(ReaderInspirationCapsule::Segment::writeNote).center().toPoint());
    NoteInputSheet* sheet = sheetOn(*screen);
    ASSERT_NE(sheet, nullptr);
    // There is no passage to quote, so the sheet shows the article's title in its place.
    EXPECT_EQ(sheet->quoteLines(), QStringList({u"《慢读的理由》"_s}));
    type(*screen, u" 读后记一 "_s);
    ASSERT_TRUE(waitFor([&] { return screen->tools().notes->articleNotes().notes().size() == 1; }));
    EXPECT_EQ(toastText(), u"已记入读后记"_s);
    ASSERT_EQ(screen->tools().notes->articleNotes().notes().size(), 1);
    const ArticleNote written = screen->tools().notes->articleNotes().notes().front();
    EXPECT_EQ(written.content, u"读后记一"_s);
    const QStringList pushedNotes = page->scriptsStartingWith(u"window.setArticleNotes("_s);
    // One new note causes one push to the page, and that push already carries the id of the stored
    // note.
    ASSERT_EQ(pushedNotes.size(), 1);
    EXPECT_TRUE(pushedNotes[0].contains(written.id));
    EXPECT_EQ(behaviors("article_note_written").size(), 1u);

    // The page's "add" card takes one too; notes go newest first.
    post(*page, {{"type", "noteCardTapped"}, {"kind", "article"}, {"zone", "add"}});
    type(*screen, u"读后记二"_s);
    ASSERT_TRUE(waitFor([&] { return screen->tools().notes->articleNotes().notes().size() == 2; }));
    // The newest note comes first, so the one kept in "written" is now last. That is why the edit
    // below is looked for with back().
    EXPECT_EQ(screen->tools().notes->articleNotes().notes().front().content, u"读后记二"_s);

    post(*page, {{"type", "noteCardTapped"},
                 {"kind", "article"},
                 {"zone", "copy"},
                 {"noteId", written.id.toStdString()}});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"读后记一"_s);
    EXPECT_EQ(toastText(), u"已复制读后记"_s);

    // Edit: "保存"; unchanged text stores nothing.
    post(*page, {{"type", "noteCardTapped"},
                 {"kind", "article"},
                 {"zone", "edit"},
                 {"noteId", written.id.toStdString()}});
    EXPECT_EQ(sheetOn(*screen)->confirmButton()->text(), u"保存"_s);
    type(*screen, u"读后记一"_s);
    // Looks in the store and not in the controller's list, so the edit checks below are about what
    // was really written.
    const auto storedNote = [&](const QString& id) {
        for (const ArticleNote& note : await(annotationStore_.articleNotesOf(article.id)))
            if (note.id == id)
                return note;
        return ArticleNote{};
    };
    // An edit would set updatedAt, so its absence shows that saving the same text again wrote
    // nothing.
    EXPECT_FALSE(storedNote(written.id).updatedAt);
    post(*page, {{"type", "noteCardTapped"},
                 {"kind", "article"},
                 {"zone", "edit"},
                 {"noteId", written.id.toStdString()}});
    type(*screen, u"读后记一（改）"_s);
    ASSERT_TRUE(waitFor(
        [&] { return screen->tools().notes->articleNotes().notes().back().content == u"读后记一（改）"_s; }));
    EXPECT_TRUE(screen->tools().notes->articleNotes().notes().back().updatedAt);
    EXPECT_EQ(storedNote(written.id).content, u"读后记一（改）"_s);

    // Delete with undo: the text comes back under a new id.
    post(*page, {{"type", "noteCardTapped"},
                 {"kind", "article"},
                 {"zone", "delete"},
                 {"noteId", written.id.toStdString()}});
    waitForWrites();
    EXPECT_EQ(screen->tools().notes->articleNotes().notes().size(), 1);
    ASSERT_TRUE(waitFor([&] { return screen->layers().snackBar->isVisible(); }));
    EXPECT_EQ(screen->layers().snackBar->text(), u"已删除想法"_s);
    // One second is well within the 5 s of the bar, so the undo button can still be clicked.
    clock_.advance(1s);
    QTest::mouseClick(screen->layers().snackBar->actionButton(), Qt::LeftButton);
    waitForWrites();
    ASSERT_TRUE(waitFor([&] { return screen->tools().notes->articleNotes().notes().size() == 2; }));
    const QList<ArticleNote> back = await(annotationStore_.articleNotesOf(article.id));
    ASSERT_EQ(back.size(), 2);
    // The note has to be found by its text, since its old id is gone. This differs from a
    // highlight's thought, which comes back under the id it had.
    const auto restored = std::find_if(back.begin(), back.end(), [](const ArticleNote& note) {
        return note.content == u"读后记一（改）"_s;
    });
    ASSERT_NE(restored, back.end());
    EXPECT_NE(restored->id, written.id);
}

// The two callbacks are optional. Without them the reader says the feature is yet to come; with
// them it hands over control. In both cases the panel starts to close first or at the same time.
TEST_F(ReaderNotesScreenTest, SeamsOfLaterScreensSayTheyHaveNotArrivedOrGetTheHighlight)
{
    const Article article = saveArticle();
    const Highlight highlight = seed(article, {}, {thread(u"ait-1"_s, u"解释"_s)});
    {
        // Opened while both callbacks are still empty. The block ends this screen before the next
        // one is opened with callbacks set.
        auto screen = openWithNotes(article);
        FakeReaderBridge* page = pageOf(*screen);
        screen->tools().notes->openNotePanel(highlight.id);
        tool(*screen, u"AI解读"_s);
        EXPECT_EQ(toastText(), u"即将推出"_s);
        EXPECT_TRUE(screen->tools().notes->notePanel().isClosing());
        post(*page, {{"type", "noteCardTapped"}, {"kind", "article"}});
        EXPECT_EQ(toastText(), u"即将推出"_s);
    }
    // The callbacks hold references to these two variables, so they are declared before the screen
    // that uses them and outlive it.
    QStringList asked;
    int notesScreens = 0;
    continueAi_ = [&](ReaderScreen&, const QString& id) {
        asked.append(id);
    };
    openArticleNotes_ = [&](ReaderScreen&) {
        ++notesScreens;
    };
    auto screen = openWithNotes(article);
    FakeReaderBridge* page = pageOf(*screen);
    screen->tools().notes->openNotePanel(highlight.id);
    QTest::mouseClick(screen->tools().notes->notePanel().panel()->threadCards()[0]->action(u"继续追问"_s),
                      Qt::LeftButton);
    // What is handed over is the id of the highlight, although the button belongs to the thread
    // ait-1.
    EXPECT_EQ(asked, QStringList({highlight.id}));
    EXPECT_TRUE(screen->tools().notes->notePanel().isClosing());
    post(*page, {{"type", "noteCardTapped"}, {"kind", "article"}, {"zone", "body"}});
    EXPECT_EQ(notesScreens, 1);
}

TEST_F(ReaderNotesScreenTest, ClosingTakesThePanelAway260MsLaterUnlessItWasOpenedAgain)
{
    const Article article = saveArticle();
    const Highlight highlight = seed(article);
    auto screen = openWithNotes(article);

    // Escape, a click on the dim layer, a fast drag down on the handle, and back each close it.
    const std::function<void(ReaderNotePanel&)> closers[] = {
        [](ReaderNotePanel& panel) { QTest::keyClick(&panel, Qt::Key_Escape); },
        [](ReaderNotePanel& panel) { QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(20, 20)); },
        [](ReaderNotePanel& panel) {
            // This drag covers 55 pixels in about 50 ms. The one at the end of the test covers 15
            // pixels in about 300 ms and must leave the panel open.
            QWidget* handle = panel.dragHandle();
            QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 5));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 60), 50);
        },
    };
    for (const auto& close : closers) {
        screen->tools().notes->openNotePanel(highlight.id);
        ASSERT_NE(screen->tools().notes->notePanel().panel(), nullptr);
        close(*screen->tools().notes->notePanel().panel());
        EXPECT_TRUE(screen->tools().notes->notePanel().isClosing());
        // Once the slide has run out, the panel and its highlight id are both gone, so the next
        // round starts with a new panel.
        clock_.advance(ReaderNotePanelController::kNotePanelSlide);
        EXPECT_FALSE(screen->tools().notes->notePanel().highlightId());
        EXPECT_EQ(screen->tools().notes->notePanel().panel(), nullptr);
    }
    screen->tools().notes->openNotePanel(highlight.id);
    screen->handleBack();
    EXPECT_TRUE(screen->tools().notes->notePanel().isClosing());
    // Opened again within the 260 ms: it stays.
    clock_.advance(100ms);
    screen->tools().notes->openNotePanel(highlight.id);
    // Together with the 100 ms before reopening, 300 ms have now passed since the close began. A
    // close timer that was still running would have gone off at 260 ms and taken the panel away.
    clock_.advance(200ms);
    EXPECT_EQ(screen->tools().notes->notePanel().highlightId(), highlight.id);
    EXPECT_FALSE(screen->tools().notes->notePanel().isClosing());
    ASSERT_NE(screen->tools().notes->notePanel().panel(), nullptr);
    // And slides back in.
    EXPECT_TRUE(waitFor([&] { return screen->tools().notes->notePanel().panel()->slideValue() == 1.0; }));

    // A slow drag does nothing.
    QWidget* handle = screen->tools().notes->notePanel().panel()->dragHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 5));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(50, 20), 300);
    EXPECT_FALSE(screen->tools().notes->notePanel().isClosing());
}

// Failure is produced by a trigger in the real database, so the whole path from the sheet to the
// store and back runs as it does in use.
TEST_F(ReaderNotesScreenTest, AFailedStoreSaysSoShowsWhatIsStoredAndOffersTheTextAgain)
{
    const Article article = saveArticle();
    const Highlight highlight = seed(article, {u"已有"_s});
    auto screen = openWithNotes(article);
    screen->tools().notes->openNotePanel(highlight.id);
    // Added after the seeding, because the seeded thought needs an insert into the same table.
    // Reads and the existing row are not affected.
    await(database_->execute(u"CREATE TRIGGER refuse_notes BEFORE INSERT ON highlight_notes BEGIN "
                             u"SELECT RAISE(ABORT, 'disk full'); END"_s));

    tool(*screen, u"写想法"_s);
    // The leading blanks serve two checks: the text must be offered again exactly as typed, but
    // stored without them once the save succeeds.
    type(*screen, u"  没存上的想法"_s);
    EXPECT_EQ(toastText(), u"保存失败，请重试"_s);
    // The list is what is stored again, and the text is offered once more, as typed.
    ASSERT_TRUE(waitFor([&] { return screen->highlights().byId(highlight.id)->notes.size() == 1; }));
    NoteInputSheet* again = sheetOn(*screen);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->field()->toPlainText(), u"  没存上的想法"_s);
    // Above the panel, which the reader built again meanwhile.
    QWidget* onTop = screen->childAt(again->panel()->geometry().center());
    // Rebuilding the panel could put it over the sheet, so the topmost widget at the sheet's
    // centre is checked. It must be the sheet or something inside it.
    EXPECT_TRUE(onTop == again || again->isAncestorOf(onTop));
    await(database_->execute(u"DROP TRIGGER refuse_notes"_s));
    // The retry uses the sheet that was offered again. With the trigger gone, the same text is
    // stored as the second thought.
    QTest::mouseClick(again->confirmButton(), Qt::LeftButton);
    waitForWrites();
    ASSERT_TRUE(waitFor([&] { return screen->highlights().byId(highlight.id)->notes.size() == 2; }));
    EXPECT_EQ(stored(article.id)[0].notes[1].content, u"没存上的想法"_s);

    // An article note refused: nothing shown, the text offered again.
    await(database_->execute(u"CREATE TRIGGER refuse_article_notes BEFORE INSERT ON article_notes BEGIN "
                             u"SELECT RAISE(ABORT, 'disk full'); END"_s));
    screen->closeNotePanel();
    clock_.advance(ReaderNotePanelController::kNotePanelSlide);
    // The task runs up to the open sheet and then waits for an answer that this test has to give.
    // It is kept in a variable, as awaiting it here would block before anything could be typed.
    QCoro::Task<> writing = screen->tools().notes->articleNotes().writeArticleNote();
    type(*screen, u"读后记"_s);
    EXPECT_EQ(toastText(), u"保存失败，请重试"_s);
    EXPECT_TRUE(screen->tools().notes->articleNotes().notes().isEmpty());
    NoteInputSheet* offered = sheetOn(*screen);
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->field()->toPlainText(), u"读后记"_s);
    QTest::keyClick(offered->field(), Qt::Key_Escape);
    // The task goes on through the failed save to the second sheet, so it can be awaited after
    // Escape has closed that one. Giving up leaves no article note in the store.
    await(std::move(writing));
    EXPECT_TRUE(await(annotationStore_.articleNotesOf(article.id)).isEmpty());
}
