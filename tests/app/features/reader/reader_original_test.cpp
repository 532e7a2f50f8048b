/*
 * Runs the reader's link to its source page, the recapture flow and the article content editor
 * against screens built in a real window, with a fake bridge in place of the reader's page. A test
 * that needs the reader calls openReader first, because that sets reader_ and page_; it then posts
 * a page message or starts the editor, and checks the window, the stored body and the toast. The
 * service lambda notes its flags in opened_ before it opens the source page. A reload shows as a
 * second created bridge, so createdCount() going from 1 to 2 is the sign the tests wait for.
 */
#include "app/features/reader/original/article_content_editor_screen.h"
#include "app/features/reader/original/reader_original.h"
#include "app/features/reader/reader_navigation.h"
#include "tests/app/features/reader/original_web_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The two flags of one request to open the source page. The defaulted comparison goes member by
// member and lets a whole QList of them be checked at once.
struct OpenedWith {
    bool capture;
    bool replaceBody;
    bool operator==(const OpenedWith&) const = default;
};

} // namespace

// The reader's footer links and "编辑文章", against the real source page and editor.
class ReaderOriginalTest : public OriginalWebTest {
protected:
    // Must run before anything is posted to page_. It swaps only the service that opens the source
    // page and takes the rest from services().
    ReaderScreen* openReader(const Article& article)
    {
        ReaderScreenServices readerServices = services();
        readerServices.openOriginalWeb = [this](QWidget* context, Article shown, bool capture,
                                                bool replaceBody) {
            // Noted before the screen is built, so an empty opened_ proves that the reader never
            // asked for the page at all.
            opened_.append({capture, replaceBody});
            return openOriginalWebScreen(context, std::move(shown),
                                         {.capture = capture, .replaceBody = replaceBody}, webServices());
        };
        // The reader has window_ as its Qt parent but is owned by reader_. It is destroyed before
        // the base fixture's window_ and leaves the window's child list then, so it is not deleted
        // twice.
        reader_ = std::make_unique<ReaderScreen>(pushed(article), std::move(readerServices), &window_);
        reader_->setGeometry(window_.rect());
        reader_->show();
        page_ = load(*reader_);
        return reader_.get();
    }

    OriginalWebScreen* shownSourcePage()
    {
        OriginalWebScreen* screen = nullptr;
        // The result of the wait is dropped on purpose of the pointer: on a timeout screen is
        // still null, so callers assert on it before use.
        waitFor([&] { return (screen = window_.findChild<OriginalWebScreen*>()) != nullptr; });
        return screen;
    }

    void press(const QString& text)
    {
        QAbstractButton* button = nullptr;
        // The condition stores the button it finds, so the click below goes to the same one. A
        // timeout returns from press only, not from the calling test.
        ASSERT_TRUE(waitFor([&] { return (button = visibleButton(text)) != nullptr; },
                            std::chrono::seconds(10), "the button"));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The page built after a reload, with the article it was handed.
    std::string reloadedBody()
    {
        // The first bridge belongs to openReader, the second to the reload. The count must be
        // exactly 2, so this fits a test in which the reader reloads once.
        EXPECT_TRUE(waitFor([&] { return bridges_.createdCount() == 2; }, std::chrono::seconds(20)));
        FakeReaderBridge* second = load(*reader_);
        if (!second)
            return {};
        // The argument at index 3 must be 0 after a reload, which is how the tests check that
        // reading starts from the top.
        EXPECT_DOUBLE_EQ(loadArticleArguments(*second)[3].get<double>(), 0.0);
        QFile page(second->loadedFile());
        EXPECT_TRUE(page.open(QIODevice::ReadOnly));
        // File and arguments are joined so that a search finds the text in either. dump() leaves
        // non-ASCII text as UTF-8 by default, so Chinese words can be looked for directly.
        return page.readAll().toStdString() + loadArticleArguments(*second).dump();
    }

    ArticleContentEditorScreen* shownEditor()
    {
        ArticleContentEditorScreen* editor = nullptr;
        waitFor([&] {
            // The editor loads its body after it appears, so existing is not enough. The null
            // check comes first and keeps loading() from being called on nothing.
            return (editor = window_.findChild<ArticleContentEditorScreen*>()) != nullptr &&
                   !editor->loading();
        });
        return editor;
    }

    std::unique_ptr<ReaderScreen> reader_;
    FakeReaderBridge* page_ = nullptr;
    QList<OpenedWith> opened_;
};

TEST_F(ReaderOriginalTest, TheSourceLinkOpensThePageWithoutTheBar)
{
    openReader(storedArticle(u"plain"_s, at(u"/good"_s)));
    post(*page_, {{"type", "openOriginal"}});
    OriginalWebScreen* screen = shownSourcePage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(opened_, (QList<OpenedWith>{{false, false}}));
    EXPECT_EQ(screen->captureBar(), nullptr);
    screen->handleBack();
    EXPECT_TRUE(waitFor([&] { return window_.findChild<OriginalWebScreen*>() == nullptr; }));
    // Still one bridge: closing a source page that was opened just for viewing does not reload the
    // reader.
    EXPECT_EQ(bridges_.createdCount(), 1);
}

TEST_F(ReaderOriginalTest, ARecaptureReplacesTheBodyOnATapAndTheReaderReloadsFromTheTop)
{
    const Article stored = storedArticle(u"again"_s, at(u"/other"_s));
    openReader(stored);
    post(*page_, {{"type", "recapture"}});
    press(u"重新抓取"_s);
    OriginalWebScreen* screen = shownSourcePage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(opened_, (QList<OpenedWith>{{true, true}}));
    // The capture may start only once the page has settled on its address.
    ASSERT_TRUE(settledOn(*screen, u"/other"_s));
    screen->captureBar()->activate();
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30)));
    // The first activation captures and leads to the saved phase. This second one ends the visit,
    // after which the reader reloads.
    screen->captureBar()->activate();

    EXPECT_NE(reloadedBody().find("新抓到"), std::string::npos);
    // A recapture replaces the body only; title, author and publication time stay as they were
    // stored.
    EXPECT_EQ(reader_->currentArticle().title, u"原来的标题"_s);
    EXPECT_EQ(reader_->currentArticle().author, u"原来的作者"_s);
    EXPECT_EQ(reader_->currentArticle().publishedAt, stored.publishedAt);
}

TEST_F(ReaderOriginalTest, ClosingTheRecaptureWithoutCapturingStillReloads)
{
    openReader(storedArticle(u"left"_s, at(u"/other"_s)));
    post(*page_, {{"type", "recapture"}});
    press(u"重新抓取"_s);
    OriginalWebScreen* screen = shownSourcePage();
    ASSERT_NE(screen, nullptr);
    screen->handleBack();
    // Nothing was captured, so the reloaded page must still carry the old paragraph.
    EXPECT_NE(reloadedBody().find("旧的一段"), std::string::npos);
    EXPECT_EQ(behaviors("reader_recapture_started").size(), 1u);
}

TEST_F(ReaderOriginalTest, DecliningTheRecaptureOpensNothing)
{
    openReader(storedArticle(u"declined"_s, at(u"/other"_s)));
    post(*page_, {{"type", "recapture"}});
    press(u"取消"_s);
    // Lets queued work run first; otherwise the checks that nothing opened could pass too early.
    waitForPostedEvents();
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(window_.findChild<OriginalWebScreen*>(), nullptr);
}

TEST_F(ReaderOriginalTest, WithoutAWebAddressTheLinksSaySo)
{
    openReader(saveArticle());
    for (const char* type : {"openOriginal", "recapture"}) {
        SCOPED_TRACE(type);
        post(*page_, {{"type", type}});
        EXPECT_EQ(toastText(), u"原文链接不可用"_s);
    }
    EXPECT_TRUE(opened_.isEmpty());
}

// --- the content editor -----------------------------------------------------------------------------

TEST_F(ReaderOriginalTest, SaveStaysOffUntilARealChange)
{
    openReader(storedArticle(u"edit"_s, at(u"/good"_s)));
    // Started without waiting for its end, because the test has to work with the editor while it
    // is open.
    startDetached(reader_->tools().original->editArticleContent(), u"Test"_s);
    ArticleContentEditorScreen* editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->bodyField()->toPlainText(), u"# 旧正文\n\n旧的一段。\n"_s);
    EXPECT_EQ(editor->titleField()->text(), u"原来的标题"_s);
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // The title is compared without its outer spaces, so this counts as unchanged. The body is
    // compared exactly: one added space turns saving on, and putting the old text back turns it
    // off again.
    editor->titleField()->setText(u"  原来的标题 "_s);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->bodyField()->setPlainText(editor->bodyField()->toPlainText() + u" "_s);
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    editor->bodyField()->setPlainText(u"# 旧正文\n\n旧的一段。\n"_s);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->titleField()->setText(u"新标题"_s);
    EXPECT_TRUE(editor->saveButton()->isEnabled());
}

TEST_F(ReaderOriginalTest, ABlankBodyIsRefusedAndAClearedTitleKeepsTheStoredOne)
{
    const Article stored = storedArticle(u"blank"_s, at(u"/good"_s));
    openReader(stored);
    startDetached(reader_->tools().original->editArticleContent(), u"Test"_s);
    ArticleContentEditorScreen* editor = shownEditor();
    ASSERT_NE(editor, nullptr);

    editor->bodyField()->setPlainText(u"  \n\n \t\n"_s);
    // Whitespace alone counts as blank, so the save stops with a toast and the stored body stays.
    await(editor->save());
    EXPECT_EQ(toastText(), u"正文不能为空"_s);
    EXPECT_EQ(storedBody(stored.id), u"# 旧正文\n\n旧的一段。\n"_s);

    editor->titleField()->clear();
    // Blank lines around the text are dropped on saving while the one between heading and
    // paragraph stays, as the stored body below shows.
    editor->bodyField()->setPlainText(u"\n\n# 新正文\n\n改过了。\n\n\n"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Waiting for the reload comes first, so the checks after it see a finished save.
    EXPECT_NE(reloadedBody().find("改过了"), std::string::npos);
    EXPECT_EQ(toastText(), u"文章已保存"_s);
    EXPECT_EQ(storedBody(stored.id), u"# 新正文\n\n改过了。"_s);
    EXPECT_EQ(await(repository_.byId(stored.id))->title, u"原来的标题"_s);
    EXPECT_EQ(window_.findChild<ArticleContentEditorScreen*>(), nullptr);
}

TEST_F(ReaderOriginalTest, LeavingWithChangesAsksFirst)
{
    const Article stored = storedArticle(u"leave"_s, at(u"/good"_s));
    openReader(stored);

    // No change: back leaves at once.
    startDetached(reader_->tools().original->editArticleContent(), u"Test"_s);
    ArticleContentEditorScreen* editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window_.findChild<ArticleContentEditorScreen*>() == nullptr; }));

    startDetached(reader_->tools().original->editArticleContent(), u"Test"_s);
    editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    editor->bodyField()->setPlainText(u"# 改了一半\n"_s);
    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    press(u"继续编辑"_s);
    waitForPostedEvents();
    // The same pointer as before: the editor was kept, not closed and built again, and so the
    // half-written text is still there.
    ASSERT_EQ(window_.findChild<ArticleContentEditorScreen*>(), editor);
    EXPECT_EQ(editor->bodyField()->toPlainText(), u"# 改了一半\n"_s);

    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    ASSERT_NE(visibleButton(u"继续编辑"_s), nullptr);
    EXPECT_TRUE(waitFor([&] {
        // The question may be a window of its own, so its label is looked for under every
        // top-level widget and not just under window_.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QLabel* label : top->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == u"有未保存的修改，离开将丢弃。"_s)
                    return true;
        return false;
    }));
    press(u"放弃修改"_s);
    ASSERT_TRUE(waitFor([&] { return window_.findChild<ArticleContentEditorScreen*>() == nullptr; }));
    EXPECT_EQ(storedBody(stored.id), u"# 旧正文\n\n旧的一段。\n"_s);
    waitForPostedEvents();
    // Discarded changes leave nothing new to show, so no second bridge is created.
    EXPECT_EQ(bridges_.createdCount(), 1);
}

TEST_F(ReaderOriginalTest, AnArticleWithoutBodyOpensEmptyAndSavingGivesItOne)
{
    const Article bare = bareLink(u"empty"_s, at(u"/good"_s));
    ArticleContentEditorScreen editor(bare, {.repository = &repository_, .theme = &theme_, .toast = &toast_},
                                      &window_);
    ASSERT_TRUE(waitFor([&] { return !editor.loading(); }));
    EXPECT_EQ(editor.bodyField()->toPlainText(), QString());
    // Keeps each emission, so comparing with a list of one true proves that the signal came once
    // and reported a save.
    QList<bool> closed;
    QObject::connect(&editor, &ArticleContentEditorScreen::closeRequested, &window_,
                     [&closed](bool saved) { closed << saved; });
    editor.bodyField()->setPlainText(u"手写的正文。"_s);
    await(editor.save());
    EXPECT_EQ(closed, QList<bool>{true});
    EXPECT_EQ(storedBody(bare.id), u"手写的正文。"_s);
}

TEST_F(ReaderOriginalTest, AnUnreadableBodyClosesTheEditorWithItsToast)
{
    const Article stored = storedArticle(u"unreadable"_s, at(u"/good"_s));
    // Takes away the file of an article that was stored with a body. Unlike the article without a
    // body above, this is a failed read: the editor closes by itself and reports false.
    QFile::remove(ArticleFolder(dataDir_, stored.id).contentFilePath());
    const bool saved = runTask(openArticleContentEditor(
        &window_, stored, {.repository = &repository_, .theme = &theme_, .toast = &toast_}));
    EXPECT_FALSE(saved);
    EXPECT_EQ(window_.findChild<ArticleContentEditorScreen*>(), nullptr);
    EXPECT_EQ(toastText(), u"读取正文失败"_s);
}
