// The thoughts screen over a real library: its items, the two views, editing and deleting through
// the real sheets and dialogs, opening the reader, and the reload after a sync.

#include "account/src/ui/vask_menu_row.h"
#include "account/src/ui/vask_sheet_host.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_annotations.h"
#include "app/features/thoughts/thoughts_card_delegate.h"
#include "app/features/thoughts/thoughts_view_switch.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/note_input_sheet.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/features/thoughts/thoughts_fixture.h"
#include "tests/support/wait_for.h"

#include <QDialog>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The steps the tests share: fill the library, find a card's row, click a part of it, then wait
// for what follows. Sheets and dialogs come from the event loop after the click, so noteSheet,
// confirmDialog and sheetRows poll for them.
class ThoughtsScreenTest : public ThoughtsTest {
protected:
    // Article a1 (older) with a highlight of three thoughts and a bare highlight; article a2
    // (newer) with an article note.
    void fillLibrary()
    {
        addArticle(u"a1"_s, u"慢读的艺术"_s, 60);
        addArticle(u"a2"_s, u"本地优先"_s, 30);
        // The ages fix the order the tests rely on: 5 minutes for anote-1, 10 for hl-bare and 20
        // for hl-three, so newest first gives the note, the bare highlight, then the highlight
        // with thoughts.
        addHighlight(u"hl-three"_s, u"a1"_s, u"读书要慢"_s, 20, {u"第一"_s, u"第二"_s, u"第三"_s}, 0.3,
                     HighlightColor::Green);
        addHighlight(u"hl-bare"_s, u"a1"_s, u"没有想法的划线"_s, 10, {}, 0.6, HighlightColor::Yellow);
        addNote(u"anote-1"_s, u"a2"_s, u"全篇札记"_s, 5);
    }

    // Gives -1 when no card shows the item. Only cards are compared, because a group header also
    // answers itemOf with an item of its group, and a match there would send the click to the
    // header. A row number holds only until the next reload or fold, so it is looked up afresh for
    // each click.
    int rowOf(const QString& itemId) const
    {
        for (int row = 0; row < screen_->model()->rowCount(); ++row) {
            const ThoughtsRow& shown = screen_->model()->rowAt(row);
            if (shown.kind == ThoughtsRow::Kind::Card && screen_->model()->itemOf(shown).id == itemId)
                return row;
        }
        return -1;
    }
    // Clicks the part of a row that `pick` names in the row's layout.
    void clickRow(int row, const std::function<QRect(const ThoughtsRowLayout&)>& pick)
    {
        // The sheet or dialog of the step before has gone.
        waitFor([&] {
            // A leftover sheet or dialog could take the click meant for the row, or be found by
            // the next step as its own.
            return window_.findChild<VaskSheetHost*>() == nullptr && visibleConfirmDialog() == nullptr;
        });
        QListView* list = screen_->list();
        const QModelIndex index = screen_->model()->index(row);
        // visualRect answers in viewport coordinates, so the row must be scrolled into view first;
        // a point outside the viewport would miss it.
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        const ThoughtsRow& shown = screen_->model()->rowAt(row);
        // The layout is worked out again at the row's present width, as it is a function of that
        // width. Its rectangles count from the row's own corner: a part centred at (50, 20) in a
        // row that starts at (0, 200) is clicked at (50, 220).
        const ThoughtsRowLayout layout =
            ThoughtsCardDelegate::layoutOf(shown, screen_->model()->itemOf(shown), rect.width());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.topLeft() + pick(layout).center());
    }
    void clickCard(const QString& itemId, const std::function<QRect(const ThoughtsRowLayout&)>& pick)
    {
        const int row = rowOf(itemId);
        ASSERT_GE(row, 0) << itemId.toStdString();
        clickRow(row, pick);
    }
    NoteInputSheet* noteSheet()
    {
        NoteInputSheet* sheet = nullptr;
        waitFor([&] {
            sheet = window_.findChild<NoteInputSheet*>();
            return sheet != nullptr;
        });
        return sheet;
    }
    // Types `text` into the note sheet and confirms.
    void writeInSheet(const QString& text)
    {
        NoteInputSheet* sheet = noteSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->field()->setPlainText(text);
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    }
    QDialog* visibleConfirmDialog()
    {
        // An answered dialog can remain a child of the window until its deferred deletion runs, so
        // being found by name is not enough; only one still on screen counts.
        for (QDialog* dialog : window_.findChildren<QDialog*>(u"confirmDestructiveDialog"_s)) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    QDialog* confirmDialog()
    {
        QDialog* dialog = nullptr;
        waitFor([&] {
            dialog = visibleConfirmDialog();
            return dialog != nullptr;
        });
        return dialog;
    }
    QList<VaskMenuRow*> sheetRows()
    {
        QList<VaskMenuRow*> rows;
        waitFor([&] {
            rows = window_.findChildren<VaskMenuRow*>();
            // The delete sheet of a highlight with thoughts has two rows: clearing the thoughts at
            // 0, deleting the highlight at 1. Waiting for both keeps a caller from indexing too
            // early; after a timeout the list holds whatever was found last.
            return rows.size() == 2;
        });
        return rows;
    }
    bool waitForToast(const QString& text)
    {
        // The whole list of toasts is searched and complete strings are compared, so 已删除划线 is not
        // met by an earlier 已删除划线与想法. A text that was toasted before matches at once; a test that
        // needs a fresh one clears toasts_ first.
        return waitFor([&] { return toasts_.contains(text); });
    }
};

} // namespace

TEST_F(ThoughtsScreenTest, ItemsComeNewestFirstWithTheNewestThoughtOfEachHighlight)
{
    fillLibrary();
    // A binned article's highlight is no thought of the library.
    addArticle(u"gone"_s, u"已删除"_s, 90);
    // One minute old, it would head the list if the bin did not take it out.
    addHighlight(u"hl-gone"_s, u"gone"_s, u"回收站里的划线"_s, 1);
    await(repository_.deleteArticle(u"gone"_s));

    const QList<ThoughtItem> items = await(loadThoughtItems(repository_, *database_));
    QStringList ids;
    for (const ThoughtItem& item : items)
        ids.append(item.id);
    EXPECT_EQ(ids, (QStringList{u"anote-1"_s, u"hl-bare"_s, u"hl-three"_s}));

    const ThoughtItem& note = items.at(0);
    EXPECT_TRUE(note.isArticleNote);
    // An article note has no passage to point at: it carries no quote, and its anchor is the far
    // end of the 0 to 1 scale.
    EXPECT_EQ(note.anchor, 1.0);
    EXPECT_EQ(note.color, HighlightColor::Red);
    EXPECT_FALSE(note.quote.has_value());
    EXPECT_EQ(note.thought, u"全篇札记"_s);
    EXPECT_FALSE(items.at(1).hasThought());
    EXPECT_EQ(items.at(1).quote, u"没有想法的划线"_s);
    // Thoughts are written oldest first, so of 第一, 第二 and 第三 the last is the one the item shows.
    EXPECT_EQ(items.at(2).thought, u"第三"_s);
    EXPECT_EQ(items.at(2).anchor, 0.3);
    EXPECT_EQ(items.at(2).article.title, u"慢读的艺术"_s);

    // The one read of the whole library gives what reading article by article gives.
    LibraryAnnotations perArticle;
    const QList<Article> articles = await(repository_.list());
    for (const Article& article : articles) {
        // Highlights and notes are fetched article by article here and put through
        // buildThoughtItems, so a slip in the single read would show as a difference in count,
        // order, text or time.
        perArticle.highlights[article.id] = await(annotationStore_.highlightsOf(article.id));
        perArticle.notes[article.id] = await(annotationStore_.articleNotesOf(article.id));
    }
    const QList<ThoughtItem> expected = buildThoughtItems(articles, perArticle);
    ASSERT_EQ(expected.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items.at(i).id, expected.at(i).id);
        EXPECT_EQ(items.at(i).thought, expected.at(i).thought);
        EXPECT_EQ(items.at(i).createdAt, expected.at(i).createdAt);
    }
}

TEST_F(ThoughtsScreenTest, TheEmptyLibraryShowsTheEmptyStateAndTheCountInTheBar)
{
    ThoughtsScreen& screen = openScreen();
    EXPECT_EQ(screen.shownBody(), screen.emptyState());
    EXPECT_EQ(screen.emptyState()->title(), u"暂无思考沉淀"_s);
    EXPECT_EQ(screen.appBar()->subtitle(), u"0 条划线与札记"_s);
    // With no items there is nothing to group, so the switch between the views stays hidden.
    EXPECT_FALSE(screen.viewSwitch()->isVisible());

    fillLibrary();
    screen.refresh();
    ASSERT_TRUE(waitForItems(3));
    EXPECT_EQ(screen.shownBody(), screen.list());
    EXPECT_EQ(screen.appBar()->subtitle(), u"3 条划线与札记"_s);
}

TEST_F(ThoughtsScreenTest, ClearingTheThoughtsOfAHighlightKeepsTheHighlight)
{
    fillLibrary();
    openScreen();
    ASSERT_TRUE(waitForItems(3));
    clickCard(u"hl-three"_s, [](const ThoughtsRowLayout& layout) { return layout.remove; });
    const QList<VaskMenuRow*> rows = sheetRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(1)->danger());
    QTest::mouseClick(rows.at(0), Qt::LeftButton);

    ASSERT_TRUE(waitForToast(u"已清除想法"_s));
    const std::optional<Highlight> kept = storedHighlight(u"a1"_s, u"hl-three"_s);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->notes.isEmpty());
    // The toast can arrive before the reload has reached the model. The row is looked up anew at
    // each poll, since a reload may change the rows.
    ASSERT_TRUE(waitFor([&] {
        const int row = rowOf(u"hl-three"_s);
        return row >= 0 && !screen_->model()->itemOf(screen_->model()->rowAt(row)).hasThought();
    }));
}

TEST_F(ThoughtsScreenTest, DeletingAsksByKindAndACancelChangesNothing)
{
    fillLibrary();
    openScreen();
    ASSERT_TRUE(waitForItems(3));

    // The whole highlight with its thoughts, from the sheet's second row.
    clickCard(u"hl-three"_s, [](const ThoughtsRowLayout& layout) { return layout.remove; });
    QTest::mouseClick(sheetRows().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(u"已删除划线与想法"_s));
    EXPECT_FALSE(storedHighlight(u"a1"_s, u"hl-three"_s).has_value());
    ASSERT_TRUE(waitForItems(2));

    // A bare highlight asks with the dialog; cancelling keeps it.
    clickCard(u"hl-bare"_s, [](const ThoughtsRowLayout& layout) { return layout.remove; });
    QDialog* dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"cancelButton"_s), Qt::LeftButton);
    // Gives a deletion wrongly started by the cancel a chance to run before the store is read.
    waitForPostedEvents();
    EXPECT_TRUE(storedHighlight(u"a1"_s, u"hl-bare"_s).has_value());

    clickCard(u"hl-bare"_s, [](const ThoughtsRowLayout& layout) { return layout.remove; });
    QTest::mouseClick(confirmDialog()->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(u"已删除划线"_s));
    EXPECT_FALSE(storedHighlight(u"a1"_s, u"hl-bare"_s).has_value());

    clickCard(u"anote-1"_s, [](const ThoughtsRowLayout& layout) { return layout.remove; });
    QTest::mouseClick(confirmDialog()->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(u"已删除想法"_s));
    ASSERT_TRUE(waitForItems(0));
    EXPECT_EQ(screen_->shownBody(), screen_->emptyState());
}

TEST_F(ThoughtsScreenTest, AFailedDeletionIsLoggedAndToastedAndTheItemStays)
{
    fillLibrary();
    openScreen();
    ASSERT_TRUE(waitForItems(3));
    // Deleting a note is an UPDATE of its row, not a DELETE, so this trigger is enough to make it
    // fail while reads still work.
    await(database_->execute(u"CREATE TRIGGER refuse_note_change BEFORE UPDATE ON article_notes "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    clickCard(u"anote-1"_s, [](const ThoughtsRowLayout& layout) { return layout.remove; });
    QTest::mouseClick(confirmDialog()->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(u"删除失败，请重试"_s));
    EXPECT_EQ(screen_->items().size(), 3);
    EXPECT_EQ(await(annotationStore_.articleNotesOf(u"a2"_s)).size(), 1);
    const auto errors = messages("ThoughtsScreen", "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "delete note failed (anote-1)");
}

TEST_F(ThoughtsScreenTest, AFirstEditAddsAThoughtAndASecondChangesIt)
{
    fillLibrary();
    openScreen();
    ASSERT_TRUE(waitForItems(3));
    const int bareRow = rowOf(u"hl-bare"_s);
    EXPECT_EQ(ThoughtsCardDelegate::editTooltip(screen_->model()->itemOf(screen_->model()->rowAt(bareRow))),
              u"写想法"_s);

    clickCard(u"hl-bare"_s, [](const ThoughtsRowLayout& layout) { return layout.edit; });
    NoteInputSheet* sheet = noteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->confirmButton()->text(), u"保存"_s);
    EXPECT_EQ(sheet->field()->toPlainText(), QString());
    writeInSheet(u"  第一次想法  "_s);
    ASSERT_TRUE(waitForToast(u"已记入想法"_s));
    std::optional<Highlight> stored = storedHighlight(u"a1"_s, u"hl-bare"_s);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->notes.size(), 1);
    EXPECT_TRUE(stored->notes.front().id.startsWith(u"note-"_s));
    EXPECT_EQ(stored->notes.front().content, u"第一次想法"_s);
    // The next edit starts from the item in the model. Opened before the reload, it could still
    // see a highlight without thoughts and add a second one instead of changing the first.
    ASSERT_TRUE(waitFor([&] {
        const int row = rowOf(u"hl-bare"_s);
        return row >= 0 && screen_->model()->itemOf(screen_->model()->rowAt(row)).hasThought();
    }));

    toasts_.clear();
    clickCard(u"hl-bare"_s, [](const ThoughtsRowLayout& layout) { return layout.edit; });
    ASSERT_NE(noteSheet(), nullptr);
    EXPECT_EQ(noteSheet()->field()->toPlainText(), u"第一次想法"_s);
    writeInSheet(u"第二次想法"_s);
    ASSERT_TRUE(waitForToast(u"已更新想法"_s));
    stored = storedHighlight(u"a1"_s, u"hl-bare"_s);
    // Still one note: the second save replaced the content and added nothing.
    ASSERT_EQ(stored->notes.size(), 1);
    EXPECT_EQ(stored->notes.front().content, u"第二次想法"_s);

    // An article note is edited in place; blank text is not saved.
    toasts_.clear();
    clickCard(u"anote-1"_s, [](const ThoughtsRowLayout& layout) { return layout.edit; });
    sheet = noteSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->field()->setPlainText(u"   "_s);
    // Text of spaces alone leaves the button disabled, so the sheet is left with Escape, which
    // must save nothing.
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return window_.findChild<NoteInputSheet*>() == nullptr; }));
    waitForPostedEvents();
    EXPECT_TRUE(toasts_.isEmpty());
    EXPECT_EQ(await(annotationStore_.articleNotesOf(u"a2"_s)).front().content, u"全篇札记"_s);
}

TEST_F(ThoughtsScreenTest, OpeningTheReaderLogsTheAnchorExceptFromAGroupArrow)
{
    fillLibrary();
    openScreen();
    ASSERT_TRUE(waitForItems(3));
    clickCard(u"anote-1"_s, [](const ThoughtsRowLayout& layout) { return layout.backToSource; });
    ASSERT_TRUE(waitFor([&] { return openings_.size() == 1; }));
    EXPECT_EQ(openings_.front().articleId, u"a2"_s);
    EXPECT_EQ(openings_.front().anchor, 1.0);
    clickCard(u"hl-three"_s, [](const ThoughtsRowLayout& layout) { return layout.source; });
    ASSERT_TRUE(waitFor([&] { return openings_.size() == 2; }));
    EXPECT_EQ(openings_.at(1).anchor, 0.3);

    // By article: a2 (the newest thought) first, then a1 with two items; the header folds.
    QTest::mouseClick(screen_->viewSwitch(), Qt::LeftButton, {},
                      screen_->viewSwitch()->partRect(ThoughtsView::ByArticle).center());
    ASSERT_EQ(screen_->model()->view(), ThoughtsView::ByArticle);
    // Five rows: the header of a2, anote-1, the header of a1, hl-bare, hl-three. That puts the
    // header of a1 at row 2.
    ASSERT_EQ(screen_->model()->rowCount(), 5);
    EXPECT_EQ(screen_->model()->rowAt(0).kind, ThoughtsRow::Kind::GroupHeader);
    EXPECT_EQ(screen_->model()->itemOf(screen_->model()->rowAt(2)).article.id, u"a1"_s);
    EXPECT_EQ(screen_->model()->rowAt(2).groupCount, 2);
    EXPECT_EQ(ThoughtsCardDelegate::groupSubtitle(2), u"2 条记录 · 点击展开/折叠"_s);
    // Taking 80 px off the right moves the centre of the click 40 px left, clear of the arrow, so
    // the header folds instead of opening the reader.
    clickRow(2, [](const ThoughtsRowLayout& layout) { return layout.card.adjusted(0, 0, -80, 0); });
    // Folding hides the two cards of a1, 5 - 2 = 3, and leaves its header at row 2 for the next
    // click.
    EXPECT_EQ(screen_->model()->rowCount(), 3);
    clickRow(2, [](const ThoughtsRowLayout& layout) { return layout.headerArrow; });
    ASSERT_TRUE(waitFor([&] { return openings_.size() == 3; }));
    EXPECT_EQ(openings_.at(2).articleId, u"a1"_s);
    // A group stands for the whole article, so its arrow passes no place to jump to.
    EXPECT_FALSE(openings_.at(2).anchor.has_value());

    const auto opens = behaviors("article_open");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens.at(0)["input"]["source"], "thoughts");
    // A fraction from 0 to 1 despite the field's name; without an anchor the field is left out
    // altogether, not set to null.
    EXPECT_EQ(opens.at(0)["input"]["anchorPercent"], 1.0);
    EXPECT_FALSE(opens.at(2)["input"].contains("anchorPercent"));
}

TEST_F(ThoughtsScreenTest, OnlyRowsASyncRunPulledReloadTheScreen)
{
    fillLibrary();
    openScreen();
    ASSERT_TRUE(waitForItems(3));
    // Written behind the screen's back; its announcement is a change of this device's.
    addNote(u"anote-synced"_s, u"a1"_s, u"从别处同步来的"_s, 1);
    waitForPostedEvents();
    // The unchanged count alone could mean that a reload had begun and not finished, so loading()
    // must be false as well.
    EXPECT_FALSE(screen_->loading());
    EXPECT_EQ(screen_->items().size(), 3);

    // As the sync run announces what it pulled.
    repository_.store().notifyDataChanged({.pulledBySync = true});
    // The fourth item was in the store all along; the pulledBySync mark is what makes the screen
    // read it.
    EXPECT_TRUE(waitForItems(4));
}
