// The article notes screen over a real database, opened from the page's article-notes card:
// highlights in reading order, writing, editing, deleting and copying both kinds of notes, the
// copy of all of them, a failed write, and the return to the reader at a tapped highlight.

#include "app/features/reader/details/reader_details.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "app/features/reader/notes_screen/article_notes_text.h"
#include "app/features/reader/notes_screen/notes_markdown_view.h"
#include "app/features/reader/reader_card_parts.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/ui/note_input_sheet.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Tests ArticleNotesScreen in two settings: opened by a tap reported from a fake page, which
// covers the way in and the way back to the reader, and as a window of its own, where the note
// operations are called directly. Those operations are coroutines that pause at an input sheet or
// a confirmation, so a test starts one, answers the dialog through a helper and only then awaits
// it; awaiting first would leave the dialog unanswered. Results are checked on the screen, in the
// messages and in the annotation store.
class ArticleNotesScreenTest : public ReaderScreenTest {
protected:
    std::unique_ptr<ReaderScreen> openReader(const Article& article)
    {
        ReaderScreenServices given = services();
        ReaderScreenSheets sheets;
        fillReaderNoteSlots(sheets);
        fillReaderDetailSlots(sheets);
        given.sheets = sheets;
        auto screen = std::make_unique<ReaderScreen>(pushed(article), given);
        screen->resize(900, 760);
        screen->show();
        load(*screen);
        return screen;
    }

    // Every seeded highlight covers the same text range; what sets them apart is the percentage,
    // which decides their order. Returns the stored highlight, whose id the tests go on to use.
    Highlight seedAt(const Article& article, const QString& quote, double percentage,
                     const QStringList& thoughts = {})
    {
        Highlight seeded;
        seeded.quote = quote;
        seeded.startPos = {1, 6};
        seeded.endPos = {1, 10};
        seeded.percentage = percentage;
        seeded.createdAt = clock_.now();
        // Counted up before use, so the ids start at 1. They contain the quote, so thoughts on
        // highlights with different quotes do not clash.
        int number = 0;
        for (const QString& thought : thoughts)
            seeded.notes.append(HighlightNote{.id = u"note-%1-%2"_s.arg(quote).arg(++number),
                                              .content = thought,
                                              .createdAt = clock_.now()});
        return await(annotationStore_.addHighlight(article.id, seeded));
    }

    // The page's article-notes card is tapped; the screen that opens.
    ArticleNotesScreen* openFromCard(ReaderScreen& reader, FakeReaderBridge& page)
    {
        // Stands in for the message the page sends on a tap.
        post(page, {{"type", "noteCardTapped"}, {"kind", "article"}, {"zone", "body"}});
        ArticleNotesScreen* screen = nullptr;
        // Being visible is not enough: the screen must also have finished loading, or its headers
        // and texts could still be incomplete.
        waitFor([&] {
            screen = reader.window()->findChild<ArticleNotesScreen*>();
            return screen && screen->isVisible() && !screen->loading();
        });
        return screen;
    }

    // The screen over its own window, for the writes.
    std::unique_ptr<ArticleNotesScreen> openScreen(const Article& article)
    {
        // The highlights are handed over already read from the store. The article notes are not
        // among the inputs, which is one reason to wait for the end of loading below.
        auto screen = std::make_unique<ArticleNotesScreen>(
            ArticleNotesInputs{.article = article,
                               .options = ReaderOptions(),
                               .highlights = await(annotationStore_.highlightsOf(article.id))},
            ArticleNotesServices{.annotationStore = &annotationStore_,
                                 .annotations = &annotations_,
                                 .toast = &toast_,
                                 .clock = &clock_});
        screen->resize(800, 900);
        screen->show();
        waitFor([&] { return !screen->loading(); });
        return screen;
    }

    // Only visible sheets count, because one that was closed before may still be among the
    // window's children when the next is opened.
    NoteInputSheet* sheetOver(QWidget& screen)
    {
        NoteInputSheet* found = nullptr;
        waitFor([&] {
            for (NoteInputSheet* sheet : screen.window()->findChildren<NoteInputSheet*>())
                if (sheet->isVisible())
                    found = sheet;
            return found != nullptr;
        });
        return found;
    }

    // The operation that opens the sheet must already have been started. Afterwards the text is
    // confirmed and the writes are done, but the operation itself still has to be awaited.
    void type(QWidget& screen, const QString& text)
    {
        NoteInputSheet* sheet = sheetOver(screen);
        ASSERT_NE(sheet, nullptr);
        sheet->field()->setPlainText(text);
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        waitForWrites();
    }

    // Answers the delete confirmation, and returns its message.
    QString answerConfirmation(bool remove)
    {
        QPushButton* button = nullptr;
        QString message;
        waitFor([&] {
            // The dialog is a window of its own, recognised by its object name, and its button is
            // chosen by caption.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == u"readerDialog"_s) {
                    // The message is taken before the click, since the dialog may be gone
                    // afterwards.
                    if (auto* label = top->findChild<QLabel*>(u"notePanelConfirmMessage"_s))
                        message = label->text();
                    for (QPushButton* candidate : top->findChildren<QPushButton*>())
                        if (candidate->text() == (remove ? u"删除"_s : u"取消"_s))
                            button = candidate;
                }
            return button != nullptr;
        });
        // If no dialog appears nothing is clicked and the message stays empty, which makes a
        // caller's comparison fail.
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        waitForWrites();
        return message;
    }

    // A missing label reads as empty text, so the comparison fails without a crash.
    static QString labelText(QWidget& screen, const QString& objectName)
    {
        auto* label = screen.findChild<QLabel*>(objectName);
        return label ? label->text() : QString();
    }

    // An empty result means that no toast is on screen.
    QString toastText() const
    {
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }
};

TEST_F(ArticleNotesScreenTest, TheCardOpensItInReadingOrderAndATapReturnsToTheHighlight)
{
    const Article article = saveArticle();
    // The later passage is stored first, so showing the highlights in the order of storing would
    // fail the check.
    const Highlight late = seedAt(article, u"后面一句"_s, 0.8, {u"**重要**"_s});
    // 0.375 has an exact binary form, so it can be looked for as it stands in the scroll script;
    // on the card its half rounds up to 38%.
    const Highlight early = seedAt(article, u"前面一句"_s, 0.375);
    await(annotationStore_.addArticleNote(article.id, u"读后记"_s));
    auto reader = openReader(article);
    FakeReaderBridge* page = pageOf(*reader);
    // The tap comes only after the reader has both highlights, so the notes screen does not open
    // with fewer.
    ASSERT_TRUE(waitFor([&] { return reader->highlights().list().size() == 2; }));
    ArticleNotesScreen* screen = openFromCard(*reader, *page);
    ASSERT_NE(screen, nullptr);

    ASSERT_EQ(screen->highlights().size(), 2);
    EXPECT_EQ(screen->highlights()[0].id, early.id);
    EXPECT_EQ(screen->highlights()[1].id, late.id);
    EXPECT_EQ(labelText(*screen, u"articleNotesHeader"_s), u"我的想法 (1)"_s);
    EXPECT_EQ(labelText(*screen, u"highlightsHeader"_s), u"划线 (2)"_s);
    const QStringList texts = screen->shownTexts();
    EXPECT_TRUE(texts.contains(u"位置 38%"_s));
    EXPECT_TRUE(texts.contains(u"位置 80%"_s));
    // The thought shown as Markdown, not as its syntax.
    EXPECT_TRUE(texts.contains(u"重要"_s));
    EXPECT_TRUE(screen->copyAllButton()->isEnabled());

    // A thought written here, then a tap on the first card.
    const qsizetype scriptsBefore = page->scriptsStartingWith(u"window.setHighlightNotes("_s).size();
    // Runs until the input sheet is open; type() then answers it, and the await below collects the
    // end.
    QCoro::Task<> writing = screen->createHighlightNote(early.id);
    type(*screen, u"新想法"_s);
    await(std::move(writing));
    EXPECT_EQ(toastText(), u"已记入想法"_s);
    QList<QWidget*> cards;
    for (QWidget* card : screen->findChildren<QWidget*>(u"highlightCard"_s))
        cards << card;
    ASSERT_EQ(cards.size(), 2);
    QWidget* first = nullptr;
    // The card is identified by its highlightId property, so the test does not rely on the order
    // in which the children are returned.
    for (QWidget* card : cards)
        if (card->property("highlightId").toString() == early.id)
            first = card;
    ASSERT_NE(first, nullptr);
    // The click lands 8 pixels below the card's top edge. It must not hit one of the card's
    // buttons, since those keep the screen open.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 8));
    ASSERT_TRUE(waitFor([&] { return reader->window()->findChild<ArticleNotesScreen*>() == nullptr; }));
    ASSERT_TRUE(
        waitFor([&] { return !page->scriptsStartingWith(u"window.scrollToPercent(0.375"_s).isEmpty(); }));
    // The reader read its annotations again and pushed every highlight's thoughts.
    ASSERT_TRUE(waitFor([&] {
        // One script for each of the two highlights is the least expected; further pushes do no
        // harm.
        return page->scriptsStartingWith(u"window.setHighlightNotes("_s).size() >= scriptsBefore + 2;
    }));
    // This highlight was seeded without thoughts, so the one found here was written on the notes
    // screen.
    EXPECT_EQ(reader->highlights().byId(early.id)->notes.size(), 1);
}

TEST_F(ArticleNotesScreenTest, BackLeavesWithoutScrolling)
{
    const Article article = saveArticle();
    auto reader = openReader(article);
    FakeReaderBridge* page = pageOf(*reader);
    ArticleNotesScreen* screen = openFromCard(*reader, *page);
    ASSERT_NE(screen, nullptr);
    // Nothing at all: both boxes, and nothing to copy.
    EXPECT_FALSE(screen->copyAllButton()->isEnabled());
    const QStringList texts = screen->shownTexts();
    EXPECT_TRUE(texts.contains(u"写下对整篇文章的理解、感悟或摘要..."_s));
    EXPECT_TRUE(texts.contains(u"还没有划线，在正文长按选中文字即可划线"_s));
    QWidget* back = nullptr;
    // The back button is found by its tooltip.
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>())
        if (button->toolTip() == u"返回"_s)
            back = button;
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return reader->window()->findChild<ArticleNotesScreen*>() == nullptr; }));
    // Lets pending work finish before checking that something did not happen; a late scroll would
    // otherwise be missed.
    waitForWrites();
    EXPECT_TRUE(page->scriptsStartingWith(u"window.scrollToPercent("_s).isEmpty());
}

TEST_F(ArticleNotesScreenTest, ArticleNotesAreWrittenEditedUnchangedAndDeletedWithAShortSnackBar)
{
    const Article article = saveArticle();
    auto screen = openScreen(article);

    // Started but not yet awaited: the task is now waiting for the input sheet.
    QCoro::Task<> writing = screen->createArticleNote();
    type(*screen, u"  整篇的想法  "_s);
    await(std::move(writing));
    EXPECT_EQ(toastText(), u"已记入读后记"_s);
    ASSERT_EQ(screen->articleNotes().size(), 1);
    // The spaces typed around the note are removed before it is stored.
    EXPECT_EQ(screen->articleNotes()[0].content, u"整篇的想法"_s);
    EXPECT_EQ(labelText(*screen, u"articleNotesHeader"_s), u"我的想法 (1)"_s);

    // Saved unchanged: stored all the same, and said so.
    clock_.advance(std::chrono::minutes(1));
    QCoro::Task<> editing = screen->editArticleNote(screen->articleNotes()[0]);
    NoteInputSheet* sheet = sheetOver(*screen);
    ASSERT_NE(sheet, nullptr);
    // The sheet opens with the stored text, so confirming at once saves the same content again.
    EXPECT_EQ(sheet->field()->toPlainText(), u"整篇的想法"_s);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    await(std::move(editing));
    EXPECT_EQ(toastText(), u"已更新想法"_s);
    // The content is the same as before, so the update time is the only trace that the row was
    // written.
    EXPECT_TRUE(await(annotationStore_.articleNotesOf(article.id))[0].updatedAt.has_value());

    // The note is taken from the screen's list after the edit, not from an older copy.
    QCoro::Task<> deleting = screen->deleteArticleNote(screen->articleNotes()[0]);
    EXPECT_EQ(answerConfirmation(true), u"确定要删除这条想法吗？"_s);
    await(std::move(deleting));
    EXPECT_TRUE(await(annotationStore_.articleNotesOf(article.id)).isEmpty());
    EXPECT_TRUE(screen->snackBar()->isVisible());
    EXPECT_EQ(screen->snackBar()->text(), u"已删除想法"_s);
    // The bar runs on the test clock: at 999 ms it is still shown, and one more millisecond, 1000
    // in all, hides it.
    clock_.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(screen->snackBar()->isVisible());
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(screen->snackBar()->isVisible());

    // A dismissed sheet changes nothing.
    QCoro::Task<> dismissed = screen->createArticleNote();
    NoteInputSheet* closing = sheetOver(*screen);
    ASSERT_NE(closing, nullptr);
    // Escape must also let the waiting task end, or the await after it would not return.
    QTest::keyClick(closing->field(), Qt::Key_Escape);
    await(std::move(dismissed));
    EXPECT_TRUE(await(annotationStore_.articleNotesOf(article.id)).isEmpty());
}

TEST_F(ArticleNotesScreenTest, ThoughtsOnHighlightsGetTheirOwnIdsAndEditsAlwaysStore)
{
    const Article article = saveArticle();
    const Highlight highlight = seedAt(article, u"慢一点读"_s, 0.2, {u"旧想法"_s});
    auto screen = openScreen(article);

    // Two thoughts in the same millisecond still get ids of their own.
    for (const QString& text : {u"一"_s, u"二"_s}) {
        // The clock stands still between the two rounds, so an id made from the time alone would
        // come out twice.
        QCoro::Task<> writing = screen->createHighlightNote(highlight.id);
        type(*screen, text);
        await(std::move(writing));
    }
    // Position 0 holds the seeded thought; the two new ones follow in the order of writing.
    QList<HighlightNote> notes = await(annotationStore_.highlightsOf(article.id))[0].notes;
    ASSERT_EQ(notes.size(), 3);
    EXPECT_TRUE(notes[1].id.startsWith(u"note-"_s));
    EXPECT_NE(notes[1].id, notes[2].id);
    EXPECT_EQ(toastText(), u"已记入想法"_s);

    clock_.advance(std::chrono::minutes(1));
    // The same text is typed again, so only the update time can show that the edit was stored.
    QCoro::Task<> editing = screen->editHighlightNote(highlight.id, notes[0]);
    type(*screen, u"旧想法"_s);
    await(std::move(editing));
    EXPECT_EQ(toastText(), u"已更新想法"_s);
    notes = await(annotationStore_.highlightsOf(article.id))[0].notes;
    ASSERT_TRUE(notes[0].updatedAt.has_value());
    // Exact equality holds because the clock has not moved since the edit.
    EXPECT_EQ(*notes[0].updatedAt, clock_.now());

    QCoro::Task<> deleting = screen->deleteHighlightNote(highlight.id, notes[0]);
    EXPECT_EQ(answerConfirmation(true), u"确定要删除这条想法吗？（原文划线将保留）"_s);
    await(std::move(deleting));
    // Deleting a thought on a highlight is reported by a toast, whereas an article note uses the
    // snack bar.
    EXPECT_EQ(toastText(), u"已删除想法"_s);
    EXPECT_FALSE(screen->snackBar()->isVisible());
    const QList<Highlight> left = await(annotationStore_.highlightsOf(article.id));
    // The highlight outlives its thought: three thoughts become two and the marked passage stays.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].notes.size(), 2);

    // "取消" keeps the thought.
    QCoro::Task<> kept = screen->deleteHighlightNote(highlight.id, left[0].notes[0]);
    // The message was checked above, so its return value is ignored here.
    answerConfirmation(false);
    await(std::move(kept));
    EXPECT_EQ(await(annotationStore_.highlightsOf(article.id))[0].notes.size(), 2);
}

TEST_F(ArticleNotesScreenTest, CopiesAndCopyAll)
{
    Article article = saveArticle(u"慢读"_s);
    // The second thought is only spaces. It is stored, but the export has to skip it.
    const Highlight highlight = seedAt(article, u"慢一点读"_s, 0.2, {u"想法 **一**"_s, u"  "_s});
    await(annotationStore_.addArticleNote(article.id, u"读后记"_s));
    // Cleared on the local copy before the screen gets it, so the export has no author or link
    // line and the title is followed directly by two empty lines.
    article.author.clear();
    article.url.clear();
    auto screen = openScreen(article);
    screen->copyAllNotesMarkdown();
    // Comparing with the export function shows that the screen passes on its own lists; the
    // literal checks below keep the test from agreeing with itself on a wrong format.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              articleNotesMarkdown(article, screen->articleNotes(), screen->highlights()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"# 《慢读》精读笔记\n\n\n## 我的想法\n"_s));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"**想法**：想法 **一**\n"_s));
    EXPECT_EQ(toastText(), u"已复制全部笔记为 Markdown"_s);

    // Each row holds the button's tooltip, the text expected on the clipboard and the toast. The
    // thought is copied with its Markdown signs, not as rendered text.
    for (const auto& [tooltip, text, toast] :
         {std::tuple{u"复制"_s, u"读后记"_s, u"已复制读后记"_s},
          std::tuple{u"复制想法"_s, u"想法 **一**"_s, u"已复制想法"_s}}) {
        QAbstractButton* button = nullptr;
        // Several buttons can share a tooltip; the first one found is used.
        for (QAbstractButton* candidate : screen->findChildren<QAbstractButton*>())
            if (candidate->toolTip() == tooltip && !button)
                button = candidate;
        ASSERT_NE(button, nullptr) << tooltip.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_EQ(toastText(), toast);
        // A button on a card does not leave the page.
        EXPECT_FALSE(screen->closed());
    }
}

TEST_F(ArticleNotesScreenTest, AFailedWriteSaysSoAndOffersTheTypedTextAgain)
{
    const Article article = saveArticle();
    auto screen = openScreen(article);
    // The trigger aborts every insert into this table, so the write fails inside the database
    // while reading still works.
    await(database_->execute(u"CREATE TRIGGER refuse_article_notes BEFORE INSERT ON article_notes BEGIN "
                             u"SELECT RAISE(ABORT, 'disk full'); END"_s));
    QCoro::Task<> writing = screen->createArticleNote();
    // The confirmed write fails here, and the task does not end: it opens the input sheet again.
    // Awaiting it at this point would wait for an answer nobody gives.
    type(*screen, u"没存上"_s);
    EXPECT_EQ(toastText(), u"保存失败，请重试"_s);
    NoteInputSheet* again = sheetOver(*screen);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->field()->toPlainText(), u"没存上"_s);
    // The trigger has to go before the second confirmation, or that write would fail as well.
    await(database_->execute(u"DROP TRIGGER refuse_article_notes"_s));
    QTest::mouseClick(again->confirmButton(), Qt::LeftButton);
    // One task covers both attempts and ends only after the successful one.
    await(std::move(writing));
    EXPECT_EQ(screen->articleNotes().size(), 1);
    EXPECT_EQ(toastText(), u"已记入读后记"_s);
}

TEST_F(ArticleNotesScreenTest, ManyHighlightsShowTheFirstScreenAtOnceAndTheRestAfter)
{
    const Article article = saveArticle();
    constexpr int kMany = 500;
    QList<Highlight> many;
    for (int index = 0; index < kMany; ++index) {
        Highlight highlight;
        highlight.id = u"hl-%1"_s.arg(index);
        highlight.quote = u"第 %1 句"_s.arg(index);
        // The positions fall as the index rises: index 0 lies at 1.0 and index 499 at 0.002. The
        // list is thus handed over in reverse reading order.
        highlight.percentage = double(kMany - index) / kMany;
        highlight.notes = {HighlightNote{.id = u"note-%1"_s.arg(index),
                                         .content = u"## 想法\n\n- **慢读** 与 `精读`\n\n> 引文"_s}};
        many << highlight;
    }
    QElapsedTimer shown;
    shown.start();
    // The highlights are given directly and never stored, so the time measured does not include
    // writing 500 of them.
    ArticleNotesScreen screen({.article = article, .highlights = many}, {.annotationStore = &annotationStore_,
                                                                         .annotations = &annotations_,
                                                                         .toast = &toast_,
                                                                         .clock = &clock_});
    screen.resize(960, 760);
    screen.show();
    // Paints at once without returning to the event loop, so the count below is what the first
    // picture holds.
    screen.repaint();
    // Debug build on a shared machine: recorded for a person to read, the bound is the benchmark's.
    RecordProperty("first_screen_ms", QString::number(shown.elapsed()).toStdString());
    // Only the first batch exists at this point; the remaining cards are built later, while the
    // wait below runs the event loop.
    EXPECT_EQ(screen.findChildren<QWidget*>(u"highlightCard"_s).size(), ArticleNotesScreen::kFirstCards);
    // The limit is generous because it only guards against never finishing; it is no measure of
    // speed.
    ASSERT_TRUE(
        waitFor([&] { return !screen.loading() && screen.allCardsBuilt(); }, std::chrono::seconds(60)));
    EXPECT_EQ(screen.findChildren<QWidget*>(u"highlightCard"_s).size(), kMany);
    // The highest index has the smallest position, so it comes first after sorting.
    EXPECT_EQ(screen.highlights().first().id, u"hl-499"_s);
}

TEST(NotesMarkdownViewTest, EachWidthKeepsItsOwnHeightWhateverWasAskedBetween)
{
    const QString markdown = u"## 想法\n\n这段话说的是**慢读**的好处：慢一点读，才能读出字里行间的意思。\n\n"
                             u"- 看清 `结构`\n- 记下 *疑问*\n\n> 引一句原文"_s;
    const NotesMarkdownView::Look look{.ink = QColor(Qt::black), .accent = QColor(Qt::red)};
    NotesMarkdownView view(markdown, look);
    // At 120 pixels the text wraps into more lines than at 600, so the narrow view must be the
    // taller one.
    const int narrow = view.heightForWidth(120);
    const int wide = view.heightForWidth(600);
    EXPECT_GT(narrow, wide);
    // Asked again after another width, the first answer must not have been replaced by the wide
    // one.
    EXPECT_EQ(view.heightForWidth(120), narrow);
    // Shown at a third width (which lays the text out for painting), the others are still right.
    view.resize(300, view.heightForWidth(300));
    view.show();
    view.repaint();
    // The reference is a fresh view that was never painted or asked for another width, so an
    // answer affected by the layout at 300 would differ.
    EXPECT_EQ(view.heightForWidth(600), NotesMarkdownView(markdown, look).heightForWidth(600));
    EXPECT_EQ(view.heightForWidth(120), NotesMarkdownView(markdown, look).heightForWidth(120));
}
