// The article detail sheet opened from the reader's "more" button over a real database: the counts
// worked out off the UI thread, star, status and collections stored by the sheet, copies and the
// link help, the actions handed to the reader and the delete that leaves the article.

#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/reader/details/article_detail_sheet.h"
#include "app/features/reader/details/reader_details.h"
#include "app/features/reader/find/reader_find.h"
#include "app/features/reader/find/reader_search.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/reader_chrome.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

// Tests ArticleDetailSheet in two settings: opened through a ReaderScreen's top bar, where its
// effect on the reader can be seen, and built directly over a plain host widget, where the test
// chooses the article, the callbacks and the content file. Widgets are found by object name and
// clicked; results are read from the cards, the toast, the clipboard, the reader's current article
// and the stored row. Much of the work finishes later, so the tests wait for a condition, and let
// pending writes end, before they trust what they read.
class ArticleDetailSheetTest : public ReaderScreenTest {
protected:
    std::unique_ptr<ReaderScreen> openReader(ReaderScreenConfig config)
    {
        ReaderScreenServices given = services();
        // The slots are handed to the ReaderScreen constructor with the services, so they have to
        // be filled before the screen is built.
        ReaderScreenSheets sheets;
        fillReaderNoteSlots(sheets);
        fillReaderSearchSlots(sheets);
        fillReaderDetailSlots(sheets);
        given.sheets = sheets;
        auto screen = std::make_unique<ReaderScreen>(std::move(config), given);
        screen->resize(900, 760);
        screen->show();
        load(*screen);
        return screen;
    }

    // The reader's "more" button, then the sheet it opens.
    ArticleDetailSheet* openSheet(ReaderScreen& screen)
    {
        QTest::mouseClick(screen.layers().topBar->button(ReaderTopBar::Button::more), Qt::LeftButton);
        ArticleDetailSheet* sheet = nullptr;
        // The outcome of the wait is not checked here. If no sheet turns up the pointer stays
        // null, which is why callers assert on it.
        waitFor([&] {
            return (sheet = screen.findChild<ArticleDetailSheet*>()) != nullptr && sheet->isVisible();
        });
        return sheet;
    }

    // Returns nothing because ASSERT needs a void function. A missing target therefore records a
    // failure and leaves this helper, but the calling test goes on.
    static void click(QWidget* sheet, const QString& objectName)
    {
        auto* target = sheet->findChild<QWidget*>(objectName);
        ASSERT_NE(target, nullptr) << objectName.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        // Lets reactions queued by the click run before the caller looks at the sheet.
        waitForPostedEvents();
    }

    static QString buttonText(QWidget* sheet, const QString& objectName)
    {
        auto* button = sheet->findChild<QAbstractButton*>(objectName);
        return button ? button->text() : u"<none>"_s;
    }

    // The message is read from the toast's accessible name; with no toast on screen the result is
    // empty.
    QString toastText() const
    {
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    // Waits for queued writes first, so the row includes what a click has just set off. The id
    // must belong to a stored article, as the result is dereferenced directly.
    Article stored(const QString& id)
    {
        waitForWrites();
        return *await(repository_.byId(id));
    }
};

TEST_F(ArticleDetailSheetTest, CountsComeAfterComputingAndNameTheArticle)
{
    // A progress of 0.999 is cut to 99% on the card; rounding would claim a finished article.
    Article article = saveArticle(u"慢读的理由"_s, ArticleStatus::Reading, 0.999);
    auto screen = openReader(pushed(article));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return !sheet->statisticsLoading(); }));
    // "小标题" 3, "第一段" 3 and "讲为什么要慢一点读" 9, "第二段讲怎么做" 7.
    EXPECT_EQ(sheet->cardValue(u"文章字数"_s), u"22 字"_s);
    EXPECT_EQ(sheet->cardNote(u"文章字数"_s), u"约 1 分钟"_s);
    EXPECT_EQ(sheet->cardValue(u"阅读进度"_s), u"99%"_s);
    EXPECT_EQ(sheet->cardNote(u"阅读进度"_s), u"阅读中"_s);
    // The article's whole folder: its body and the page the reader built beside it.
    const qint64 folderBytes = articleFolderBytes(QFileInfo(*article.contentPath).absolutePath());
    // Proves that the folder holds more than the body. Without this, a sheet that measured the
    // body alone could pass the next check.
    EXPECT_GT(folderBytes, QFileInfo(*article.contentPath).size());
    EXPECT_EQ(sheet->cardValue(u"离线存储"_s), formatArticleFolderSize(folderBytes));
    EXPECT_EQ(sheet->cardNote(u"离线存储"_s), u"Markdown 与本地图"_s);
    // A hand-written article has no URL: no URL row, no "阅读原文"; the article's own link stays.
    EXPECT_EQ(sheet->findChild<QWidget*>(u"reader_detail_url"_s), nullptr);
    // The button is missing for want of a URL here; the bare link further down has a URL but no
    // opener, and lacks it too.
    EXPECT_EQ(sheet->findChild<QWidget*>(u"reader_detail_open_original"_s), nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>(u"reader_detail_scheme"_s), nullptr);
    // Sharing from the sheet belongs to the embedded reader only.
    EXPECT_EQ(sheet->findChild<QWidget*>(u"reader_detail_share"_s), nullptr);
    EXPECT_EQ(buttonText(sheet, u"reader_detail_join_collection"_s), u"加入合集"_s);
}

TEST_F(ArticleDetailSheetTest, WhileComputingTheCardsSaySoAndABareLinkEndsAtZero)
{
    // The count runs on the thread pool: while its read waits on a pipe that nobody has written
    // yet, the cards say so and the UI thread goes on.
    const Article article = saveArticle();
    // The pipe gets a folder of its own, because the statistics also measure the folder around the
    // content file.
    const QString pipe = home_.path() + u"/slow/content.md"_s;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pipe).absolutePath()));
    // Opening a pipe for reading blocks until someone opens it for writing. That holds the
    // computation at a known point for as long as the test needs, with no timing guesswork.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Article slow = article;
    slow.contentPath = pipe;
    QWidget host;
    auto* counting =
        new ArticleDetailSheet(host, {.article = slow}, {}, {.repository = &repository_, .toast = &toast_});
    // Events are processed and the sheet still reports loading, so the checks below see the real
    // waiting state and not merely a sheet that has had no chance to update.
    waitForPostedEvents();
    EXPECT_TRUE(counting->statisticsLoading());
    EXPECT_EQ(counting->cardValue(u"文章字数"_s), u"计算中..."_s);
    EXPECT_EQ(counting->cardNote(u"文章字数"_s), QString());
    EXPECT_EQ(counting->cardValue(u"离线存储"_s), u"计算中..."_s);
    // Opening the writing end blocks as well until a reader is there, so it happens on a thread of
    // its own. When the lambda ends the file closes, and that end of file lets the reader finish.
    std::thread writer([pipe] {
        QFile file(pipe);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("你好 world"));
    });
    ASSERT_TRUE(waitFor([&] { return !counting->statisticsLoading(); }));
    // A std::thread that is still joinable when destroyed terminates the program.
    writer.join();
    // 你, 好 and "world" make 3.
    EXPECT_EQ(counting->cardValue(u"文章字数"_s), u"3 字"_s);
    EXPECT_EQ(counting->cardNote(u"文章字数"_s), u"约 1 分钟"_s);
    counting->close();

    // A bare link: no content file at all.
    Article bare = article;
    // Without a content path the computation returns no value, and the cards fall back to zeros.
    bare.contentPath.reset();
    bare.url = u"https://example.com/post"_s;
    auto* sheet =
        new ArticleDetailSheet(host, {.article = bare}, {}, {.repository = &repository_, .toast = &toast_});
    ASSERT_TRUE(waitFor([&] { return !sheet->statisticsLoading(); }));
    EXPECT_EQ(sheet->cardValue(u"文章字数"_s), u"0 字"_s);
    EXPECT_EQ(sheet->cardNote(u"文章字数"_s), u"约 1 分钟"_s);
    // This text is the sheet's own fallback: the size formatter would write "0 B" for zero bytes.
    EXPECT_EQ(sheet->cardValue(u"离线存储"_s), u"0 KB"_s);
    // Having no content file is an ordinary state and is not logged, unlike the unreadable body in
    // the next test.
    EXPECT_TRUE(messages("ArticleDetailSheet", "warn").empty());
    // With a URL but no opener there is a URL row and no "阅读原文".
    EXPECT_NE(sheet->findChild<QWidget*>(u"reader_detail_url"_s), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget*>(u"reader_detail_open_original"_s), nullptr);
    sheet->close();
}

TEST_F(ArticleDetailSheetTest, ANotUtf8BodyLogsAWarningAndShowsNoValues)
{
    const Article article = saveArticle();
    // Overwrites the body of an article that is already stored, so the row stays valid and only
    // the file is bad.
    QFile file(*article.contentPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xff\xfe\xfa", 3));
    // Closed before the sheet is built, so the bytes are on disk when the background read begins.
    file.close();
    QWidget host;
    auto* sheet = new ArticleDetailSheet(host, {.article = article}, {},
                                         {.repository = &repository_, .toast = &toast_});
    ASSERT_TRUE(waitFor([&] { return !sheet->statisticsLoading(); }));
    // The cards show the same zeros as for a bare link; only the log tells the two cases apart.
    EXPECT_EQ(sheet->cardValue(u"文章字数"_s), u"0 字"_s);
    EXPECT_EQ(sheet->cardValue(u"离线存储"_s), u"0 KB"_s);
    const std::vector<std::string> warnings = messages("ArticleDetailSheet", "warn");
    ASSERT_EQ(warnings.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(warnings[0].rfind("calc metadata failed: ", 0), 0u) << warnings[0];
}

TEST_F(ArticleDetailSheetTest, TheStarShownIsTheStoredOneAndTheReaderHearsIt)
{
    const Article article = saveArticle();
    auto screen = openReader(pushed(article));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    click(sheet, u"reader_detail_star"_s);
    // Each try waits for the writes and reads the row again, so the loop ends on the database's
    // state and not on the button's.
    ASSERT_TRUE(waitFor([&] { return stored(article.id).starred; }));
    EXPECT_TRUE(sheet->starred());
    EXPECT_EQ(buttonText(sheet, u"reader_detail_star"_s), u"已标星"_s);
    // The reader holds its own copy of the article, which has to follow the sheet.
    EXPECT_TRUE(screen->currentArticle().starred);

    // Another pane unstars it meanwhile: the next toggle flips the stored flag back on, and that
    // is what the sheet and the reader show.
    await(repository_.toggleStar(article.id));
    ASSERT_FALSE(stored(article.id).starred);
    // The sheet last showed a star while the row now has none. Storing the opposite of a
    // remembered true would write false; toggling the row itself gives true.
    click(sheet, u"reader_detail_star"_s);
    ASSERT_TRUE(waitFor([&] { return stored(article.id).starred && sheet->starred(); }));
    // Lets any further write finish, so the star is checked in its settled state.
    waitForWrites();
    EXPECT_TRUE(sheet->starred());
    EXPECT_TRUE(screen->currentArticle().starred);
}

TEST_F(ArticleDetailSheetTest, AStatusSetHereStandsWhenTheReaderIsLeft)
{
    // The progress is only 0.6, yet the button offers "unread": it follows the status, not how far
    // the article was read.
    const Article article = saveArticle(u"读过的"_s, ArticleStatus::Read, 0.6);
    auto screen = openReader(pushed(article));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(buttonText(sheet, u"reader_detail_status"_s), u"标为未读"_s);
    click(sheet, u"reader_detail_status"_s);
    ASSERT_TRUE(waitFor([&] { return stored(article.id).status == ArticleStatus::Unread; }));
    EXPECT_EQ(sheet->cardNote(u"阅读进度"_s), u"未读"_s);
    EXPECT_EQ(buttonText(sheet, u"reader_detail_status"_s), u"标为已读"_s);
    sheet->close();

    // Leaving without reading further writes no "reading" over it.
    QSignalSpy pops(screen.get(), &ReaderScreen::popRequested);
    screen->handleBack();
    // The signal is counted right after handleBack() with no wait, so the request to leave has to
    // be sent within that call.
    EXPECT_EQ(pops.size(), 1);
    // The reader is destroyed before the row is read, so anything it writes on its way out is
    // included in the check.
    screen.reset();
    EXPECT_EQ(stored(article.id).status, ArticleStatus::Unread);
}

TEST_F(ArticleDetailSheetTest, StatusTogglesReadingToReadThenUnread)
{
    // The button has two directions: an article being read goes to read first, and a read one goes
    // to unread. It does not lead back to "reading".
    const Article article = saveArticle(u"在读"_s, ArticleStatus::Reading, 0.5);
    auto screen = openReader(pushed(article));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    click(sheet, u"reader_detail_status"_s);
    ASSERT_TRUE(waitFor([&] { return stored(article.id).status == ArticleStatus::Read; }));
    EXPECT_EQ(sheet->cardNote(u"阅读进度"_s), u"已读"_s);
    EXPECT_EQ(buttonText(sheet, u"reader_detail_status"_s), u"标为未读"_s);
    click(sheet, u"reader_detail_status"_s);
    ASSERT_TRUE(waitFor([&] { return stored(article.id).status == ArticleStatus::Unread; }));
    EXPECT_EQ(screen->currentArticle().status, ArticleStatus::Unread);
}

TEST_F(ArticleDetailSheetTest, CollectionsJoinedThroughTheMembershipSheetShowOnTheButton)
{
    const Article article = saveArticle();
    // Created in the order 技术, 生活, 阅读 and joined in the order 生活, 技术, 阅读. The collection named on
    // the button at the end is the last one in both.
    const Collection tech = await(collections_.createCollection(u"技术"_s));
    const Collection life = await(collections_.createCollection(u"生活"_s));
    const Collection reading = await(collections_.createCollection(u"阅读"_s));
    auto screen = openReader(pushed(article));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    click(sheet, u"reader_detail_join_collection"_s);
    CollectionMembershipSheet* members = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The membership sheet is looked up from the window, since it need not be a child of the
        // detail sheet or the reader.
        members = screen->window()->findChild<CollectionMembershipSheet*>();
        return members && members->loaded();
    }));
    members->toggle(life.id);
    // Two things have to settle: the membership sheet's own write, and the detail sheet's list of
    // collections, which is updated separately.
    ASSERT_TRUE(waitFor([&] { return !members->busy() && sheet->collections().size() == 1; }));
    EXPECT_EQ(buttonText(sheet, u"reader_detail_join_collection"_s), u"生活"_s);
    members->toggle(tech.id);
    ASSERT_TRUE(waitFor([&] { return !members->busy() && sheet->collections().size() == 2; }));
    members->toggle(reading.id);
    ASSERT_TRUE(waitFor([&] { return !members->busy() && sheet->collections().size() == 3; }));
    EXPECT_EQ(buttonText(sheet, u"reader_detail_join_collection"_s), u"阅读 +2"_s);
    members->close();
    waitForPostedEvents();
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ArticleDetailSheetTest, CopiesAndTheLinkHelp)
{
    Article article = saveArticle(u"标题 [一]"_s);
    QWidget host;
    host.resize(800, 700);
    host.show();
    // Set on the local copy after saving, so the stored row has no such URL. The sheet works with
    // the article it is given.
    article.url = u"https://example.com/a?b=1"_s;
    int originals = 0;
    ArticleDetailSheet* sheet = new ArticleDetailSheet(host, {.article = article, .options = ReaderOptions()},
                                                       {.onOpenOriginal =
                                                            [&] {
                                                                // Counts the calls, so the test can tell one run of
                                                                // the opener from none or two.
                                                                ++originals;
                                                            }},
                                                       {.repository = &repository_, .toast = &toast_});
    click(sheet, u"url_link_copy"_s);
    EXPECT_EQ(clipboardText(), article.url);
    EXPECT_EQ(toastText(), u"已复制原文链接"_s);
    click(sheet, u"scheme_link_copy"_s);
    // Square brackets would break the link text of a Markdown link, so those of the title are
    // replaced by their full-width forms. The id goes into the link unchanged.
    EXPECT_EQ(clipboardText(), u"[标题 ［一］](lumora://article?id="_s + article.id + u")"_s);
    EXPECT_EQ(toastText(), u"已复制 Markdown 链接，粘贴到笔记显示标题、点击直达"_s);
    // "阅读原文" runs the opener and leaves the sheet open.
    click(sheet, u"reader_detail_open_original"_s);
    EXPECT_EQ(originals, 1);
    EXPECT_TRUE(sheet->isVisible());

    click(sheet, u"scheme_link_help"_s);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The help opens in a top-level window, so the search goes over all visible ones and
        // recognises the right one by a named child.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QWidget*>(u"schemeLinkHelp"_s))
                dialog = top;
        return dialog != nullptr;
    }));
    auto* body = dialog->findChild<QLabel*>(u"schemeLinkHelpBody"_s);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->text().startsWith(u"lumora:// 开头的Lumora链接"_s));
    QPushButton* bare = nullptr;
    // This button is picked by its caption, so rewording the caption breaks the test.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == u"复制纯链接"_s)
            bare = button;
    ASSERT_NE(bare, nullptr);
    QTest::mouseClick(bare, Qt::LeftButton);
    // The plain link is the same address as in the Markdown form, without the title and brackets.
    ASSERT_TRUE(waitFor([&] { return clipboardText() == u"lumora://article?id="_s + article.id; }));
    EXPECT_EQ(toastText(), u"已复制链接"_s);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
}

TEST_F(ArticleDetailSheetTest, FindAndEditCloseTheSheetAndOpenTheirPart)
{
    const Article article = saveArticle();
    auto screen = openReader(pushed(article));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    click(sheet, u"reader_detail_search"_s);
    // The sheet has to be gone from the reader's children, not merely hidden, before the find mode
    // is checked.
    ASSERT_TRUE(waitFor([&] { return screen->findChild<ArticleDetailSheet*>() == nullptr; }));
    EXPECT_TRUE(screen->tools().find->searching());
    screen->tools().find->exitSearchMode();

    sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    click(sheet, u"reader_detail_edit"_s);
    ASSERT_TRUE(waitFor([&] { return screen->findChild<ArticleDetailSheet*>() == nullptr; }));
    // The editor is looked up from the window rather than from the reader.
    QWidget* editor = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (editor = screen->window()->findChild<QWidget*>(u"contentEditorRoute"_s)); }));
    editor->close();
}

TEST_F(ArticleDetailSheetTest, TheThoughtCountAddsEveryThoughtAndArticleNote)
{
    const Article article = saveArticle();
    // Makes two highlights, one with one thought and one with two. With the three article notes
    // added below that gives the 6 expected on the card.
    for (int thoughts : {1, 2}) {
        Highlight highlight;
        highlight.quote = u"慢一点读"_s;
        highlight.startPos = {1, 6};
        highlight.endPos = {1, 10};
        highlight.createdAt = clock_.now();
        // The ids hold both numbers, note-1-0, note-2-0 and note-2-1, so no two thoughts share
        // one.
        for (int index = 0; index < thoughts; ++index)
            highlight.notes.append(HighlightNote{.id = u"note-%1-%2"_s.arg(thoughts).arg(index),
                                                 .content = u"想法"_s,
                                                 .createdAt = clock_.now()});
        await(annotationStore_.addHighlight(article.id, highlight));
    }
    for (const QString& text : {u"一"_s, u"二"_s, u"三"_s})
        await(annotationStore_.addArticleNote(article.id, text));
    auto screen = openReader(pushed(article));
    // The reader loads its highlights in the background; a sheet opened sooner could count fewer
    // than two.
    ASSERT_TRUE(waitFor([&] { return screen->highlights().list().size() == 2; }));
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->cardValue(u"划线与批注"_s), u"2 处划线"_s);
    EXPECT_EQ(sheet->cardNote(u"划线与批注"_s), u"6 条想法"_s);
}

TEST_F(ArticleDetailSheetTest, DeleteRecyclesAndThePushedReaderLeavesCancelKeepsTheSheet)
{
    const Article article = saveArticle();
    auto screen = openReader(pushed(article));
    QSignalSpy pops(screen.get(), &ReaderScreen::popRequested);
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);

    click(sheet, u"reader_detail_delete"_s);
    ArticleDeleteSheet* asking = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (asking = screen->window()->findChild<ArticleDeleteSheet*>()) != nullptr; }));
    // Closing the question without pressing its button is the cancel case.
    asking->close();
    // Pending writes are given time to finish, so a delete that was queued in spite of the cancel
    // would show in the counts below.
    waitForWrites();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(pops.size(), 0);
    EXPECT_EQ(await(recycleBin_.recycleBinCount()), 0);

    click(sheet, u"reader_detail_delete"_s);
    // The first question may still exist, hidden, after its close(). Asking for a visible one
    // keeps the click from going to the old sheet.
    ASSERT_TRUE(waitFor([&] {
        asking = screen->window()->findChild<ArticleDeleteSheet*>();
        return asking && asking->isVisible();
    }));
    asking->sheet()->actionsBar()->dangerButton()->click();
    ASSERT_TRUE(waitFor([&] { return pops.size() == 1; }));
    EXPECT_EQ(screen->findChild<ArticleDetailSheet*>(), nullptr);
    // The article is moved to the recycle bin, where it counts as 1, and the cancelled attempt has
    // added nothing.
    EXPECT_EQ(await(recycleBin_.recycleBinCount()), 1);
}

TEST_F(ArticleDetailSheetTest, TheEmbeddedReaderSharesAndStaysAfterADelete)
{
    const Article article = saveArticle();
    auto screen = openReader(embedded(article));
    QSignalSpy pops(screen.get(), &ReaderScreen::popRequested);
    ArticleDetailSheet* sheet = openSheet(*screen);
    ASSERT_NE(sheet, nullptr);
    // The counterpart of the pushed reader, whose sheet has no share button.
    EXPECT_NE(sheet->findChild<QWidget*>(u"reader_detail_share"_s), nullptr);
    click(sheet, u"reader_detail_delete"_s);
    ArticleDeleteSheet* asking = nullptr;
    ASSERT_TRUE(waitFor([&] {
        asking = screen->window()->findChild<ArticleDeleteSheet*>();
        return asking && asking->isVisible();
    }));
    asking->sheet()->actionsBar()->dangerButton()->click();
    // No pop signal announces the end of this delete, so the recycle bin itself is polled.
    ASSERT_TRUE(waitFor([&] { return await(recycleBin_.recycleBinCount()) == 1; }));
    // Gives late work a chance to run, so a pop sent after the delete would still be caught by the
    // check for zero.
    waitForWrites();
    // The workspace moves its pane on; the reader asks nobody to close it.
    EXPECT_EQ(pops.size(), 0);
}
