// The phone search page in a 390-px window over a real library: body hits with their snippet,
// the debounce, the history chips and their clear dialog, opening results and failures.

#include "app/core/theme/app_theme.h"
#include "app/features/library/search_history_manager.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/shell/phone/article_search_page.h"
#include "app/features/shell/phone/library_screen_parts.h"
#include "tests/app/features/shell/phone_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_finger.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives a phone search page built in the fixture's window, with the search run either over the
// real repository or by a coroutine the test supplies. A test fills the dependency struct, hands
// it to open(), types through the page's own field and then waits on the page's state, because
// answers arrive through the event loop. The debounce follows the fixture's clock, so a second
// query on the same page needs clock_.advance() before its search starts. opened_ collects what
// the reader was asked to show. closePage() has to run before the objects a search uses go away,
// which is why both open() and the destructor call it.
class ArticleSearchTest : public PhoneTest {
protected:
    // The library and its worker go with the fixture: no search may still be running then.
    ~ArticleSearchTest() override { closePage(); }
    // Lets the running searches end, destroys the page, then drains the background work. It also
    // works with no page open, as on the first open() of a test.
    void closePage()
    {
        if (page_) {
            // An EXPECT and not an ASSERT: a search that never ends is reported, and the page is
            // still torn down below.
            EXPECT_TRUE(waitFor([&] { return page_->search().searchesRunning() == 0; }));
        }
        page_.reset();
        waitForBackgroundWork();
    }
    void insertWithBody(ArticleRow row, const QString& body)
    {
        // row.contentPath must hold a value here; a bare link, which has none, goes through
        // insert() directly. mkpath() also succeeds when the folder already exists.
        QDir().mkpath(QFileInfo(*row.contentPath).absolutePath());
        QFile file(*row.contentPath);
        // A failed ASSERT returns from this helper only: the row is not inserted and the calling
        // test goes on with the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
        file.close();
        // The row goes in last, once the file is written and closed, so whatever reacts to the new
        // row finds the whole body.
        insert(row);
    }
    // searchArticles stays unset here; a test that wants to control the answers sets it on the
    // returned struct before open().
    ArticleSearchDeps deps()
    {
        ArticleSearchDeps made;
        made.repository = &repository_;
        made.search = &search_;
        made.history = &history_;
        made.clock = &clock_;
        made.theme = &theme_;
        made.toast = &toast_;
        // Takes the reader's place and notes the article with the query that led to it:
        // "full?关键字", or "-" after the question mark when no query was passed.
        made.openReader = [this](QWidget*, Article article, std::optional<QString> query) -> QCoro::Task<> {
            opened_.append(article.id + u"?"_s + query.value_or(u"-"_s));
            // This makes the lambda a coroutine; without it the body would end without returning a
            // task.
            co_return;
        };
        return made;
    }
    ArticleSearchPage& open(ArticleSearchDeps made, const QString& initial = {})
    {
        // Ends an earlier page first, so one test can open several in turn.
        closePage();
        // The window is the parent but page_ is the owner: a widget leaves its parent when it is
        // deleted, so resetting page_ is enough.
        page_ = std::make_unique<ArticleSearchPage>(std::move(made), initial, &window_);
        page_->resize(kWidth, kHeight);
        window_.show();
        // A child added to a window that is already visible stays hidden until it is shown itself,
        // which matters from the second open() on.
        page_->show();
        return *page_;
    }
    // Replaces the whole text in one change, so each call counts as one key press, however long
    // the text is.
    void type(const QString& text) { page_->field()->setText(text); }
    // Both halves are needed: not searching could also hold before the first search, when there
    // are no results yet.
    bool settled() { return !page_->search().searching() && page_->search().results().has_value(); }
    // The ids come in the model's row order, so comparing them checks the order of the results
    // too.
    QStringList resultIds()
    {
        QStringList ids;
        for (int row = 0; row < page_->resultsModel()->rowCount(); ++row)
            ids.append(page_->resultsModel()->resultAt(row).article.id);
        return ids;
    }
    // Read through the manager and not from the chips, so it tells what was stored whatever the
    // page shows.
    QStringList storedHistory() { return runTask(history_.getHistory()); }

    SearchHistoryManager history_{preferences_};
    std::unique_ptr<ArticleSearchPage> page_;
};

} // namespace

// The word is only in the body of one article and only in the title of the other, so the first
// must carry a label and a snippet and the second neither.
TEST_F(ArticleSearchTest, ABodyOnlyHitShowsItsSnippetAndLabelWhileATitleHitKeepsItsExcerpt)
{
    insertWithBody(articleRow(u"body"_s, 1), u"开头的文字。这里藏着一个罕见词语，后面还有更多内容。"_s);
    ArticleRow titled = articleRow(u"title"_s, 2);
    titled.title = u"罕见词语的标题"_s;
    insertWithBody(titled, u"无关正文"_s);
    open(deps());
    type(u"罕见词语"_s);
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    // The body hit comes first although the other one matches in its title: the rows follow the
    // ages given above, 1 before 2.
    ASSERT_EQ(resultIds(), (QStringList{u"body"_s, u"title"_s}));
    const ArticleCardInputs bodyCard = page_->resultsModel()->cardInputs(0);
    EXPECT_EQ(bodyCard.matchLabel, u"正文命中"_s);
    ASSERT_TRUE(bodyCard.excerpt.has_value());
    EXPECT_TRUE(bodyCard.excerpt->contains(u"罕见词语"_s)) << bodyCard.excerpt->toStdString();
    EXPECT_EQ(bodyCard.query, u"罕见词语"_s);
    const ArticleCardInputs titleCard = page_->resultsModel()->cardInputs(1);
    EXPECT_EQ(titleCard.matchLabel, std::nullopt);
    // A card is built from the inputs to see the text it would really show: the row's own excerpt,
    // not a piece of the body.
    EXPECT_EQ(ArticleCard(titleCard, paperThemeData(PaperTheme::warmPaper)).shownExcerpt(), u"摘要 title"_s);
    EXPECT_TRUE(page_->resultsList()->isVisible());

    type(u"没有这个词"_s);
    // Unlike the first query, this one waits for the debounce, and the clock only moves when the
    // test moves it.
    clock_.advance(ArticleSearchDelegate::kDebounce);
    ASSERT_TRUE(waitFor([&] { return page_->messageText() == u"未找到与「没有这个词」相关的内容"_s; }));
}

// Counted from "ab" at 0 ms: "abc " at 100 ms starts the wait again, nothing has run by 249 ms,
// and the search comes at 250 ms.
TEST_F(ArticleSearchTest, TheFirstCharacterSearchesAtOnceAndQuickTypingOnce150msAfterTheLastKey)
{
    QStringList searched;
    ArticleSearchDeps made = deps();
    made.searchArticles = [&searched](QString query) -> QCoro::Task<QList<ArticleSearchResult>> {
        searched.append(query);
        co_return QList<ArticleSearchResult>{};
    };
    open(std::move(made));
    type(u"a"_s);
    // Nothing is waited for or advanced before this check, so the search has to be called within
    // setText() itself.
    EXPECT_EQ(searched, QStringList{u"a"_s});
    type(u"ab"_s);
    clock_.advance(100ms);
    type(u"abc "_s);
    // By now 249 ms have passed since "ab": a wait that "abc " had not restarted would have ended
    // already.
    clock_.advance(149ms);
    EXPECT_EQ(searched, QStringList{u"a"_s}) << "no search until 150 ms after the last key";
    clock_.advance(1ms);
    EXPECT_EQ(searched, (QStringList{u"a"_s, u"abc"_s})) << "one search, with the trimmed query";

    // The clear button goes back to the history, not to an empty result.
    QTest::mouseClick(page_->clearButton(), Qt::LeftButton);
    // Gives a search for the emptied field the time to start, so that the count of 2 at the end
    // means something.
    clock_.advance(ArticleSearchDelegate::kDebounce);
    ASSERT_TRUE(waitFor([&] { return page_->search().historyLoaded(); }));
    EXPECT_EQ(page_->search().body(), ArticleSearchDelegate::Body::history);
    EXPECT_EQ(page_->messageText(), u"输入关键词，搜索标题、摘要或正文"_s);
    EXPECT_EQ(searched.size(), 2);
}

TEST_F(ArticleSearchTest, TheSearchStartedLastIsShownEvenWhenAnOlderOneEndsLater)
{
    ArticleSearchDeps made = deps();
    // The fake search holds a reference to this, so it has to outlive the held call; the test
    // waits for that call to end before it returns.
    StartupReady release;
    made.searchArticles = [&release](QString query) -> QCoro::Task<QList<ArticleSearchResult>> {
        ArticleSearchResult hit;
        // The query doubles as the article's id, so the ids on the page tell whose answer is
        // shown.
        hit.article.id = query;
        if (query == u"慢"_s) {
            QCoro::Task<bool> held = release.wait();
            co_await std::move(held);
        }
        co_return QList<ArticleSearchResult>{hit};
    };
    open(std::move(made));
    type(u"慢"_s); // held
    type(u"快"_s);
    clock_.advance(ArticleSearchDelegate::kDebounce);
    ASSERT_TRUE(waitFor([&] { return resultIds() == QStringList{u"快"_s}; }));
    release.markReady();
    // The late answer must have arrived before the ids are checked again; any sooner, they would
    // be right even if it was about to replace them.
    ASSERT_TRUE(waitFor([&] { return page_->search().searchesRunning() == 0; }));
    EXPECT_EQ(resultIds(), QStringList{u"快"_s}) << "the older search's late answer is dropped";
}

TEST_F(ArticleSearchTest, AFailedSearchSaysSoAndKeepsTheHistory)
{
    // An older entry makes the last check tell two things: it survived the failure, and the failed
    // query was not added.
    runTask(history_.add(u"旧词"_s));
    ArticleSearchDeps made = deps();
    made.searchArticles = [](QString) -> QCoro::Task<QList<ArticleSearchResult>> {
        throw std::runtime_error("disk gone");
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // task and thrown where the page awaits it, not from the call itself.
        co_return {};
    };
    open(std::move(made));
    type(u"新词"_s);
    ASSERT_TRUE(waitFor([&] { return page_->messageText() == u"搜索出错，请稍后再试"_s; }));
    EXPECT_TRUE(logFileText().contains(u"search load failed (新词): disk gone"_s));
    EXPECT_EQ(storedHistory(), QStringList{u"旧词"_s});
}

TEST_F(ArticleSearchTest, OpeningAResultRecordsTheQueryAndABareLinkOpensTheAddSheetToFillIt)
{
    insertWithBody(articleRow(u"full"_s, 1), u"正文里有关键字"_s);
    ArticleRow bare = articleRow(u"bare"_s, 2);
    // Having no content path is what makes this a bare link, so it can match by its title only.
    bare.contentPath = std::nullopt;
    bare.title = u"关键字 链接"_s;
    insert(bare);
    open(deps());
    // Typed with spaces around it; the reader's query and the stored history below both have it
    // trimmed.
    type(u" 关键字 "_s);
    clock_.advance(ArticleSearchDelegate::kDebounce);
    ASSERT_TRUE(waitFor([&] { return settled() && resultIds().size() == 2; }));
    ASSERT_EQ(resultIds(), (QStringList{u"full"_s, u"bare"_s}));

    QListView* list = page_->resultsList();
    // An item view takes its clicks on the viewport, and visualRect() is given in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(page_->resultsModel()->index(0)).center());
    ASSERT_TRUE(waitFor([&] { return opened_ == QStringList{u"full?关键字"_s}; }));
    const auto opens = behaviors("article_open");
    ASSERT_EQ(opens.size(), 1U);
    EXPECT_EQ(opens[0]["input"]["source"], "search");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(page_->resultsModel()->index(1)).center());
    AddArticleSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = window_.findChild<AddArticleSheet*>()) != nullptr; }));
    EXPECT_EQ(sheet->mode(), AddArticleSheet::Mode::fill);
    // Two results were tapped under the same query, and the history holds it once.
    ASSERT_TRUE(waitFor([&] { return storedHistory() == QStringList{u"关键字"_s}; }));
    EXPECT_EQ(opened_.size(), 1) << "a bare link does not open the reader";
    sheet->close();
    waitForBackgroundWork();
}

TEST_F(ArticleSearchTest, HistoryChipsPickRemoveAndClearOnlyWhenConfirmed)
{
    for (const QString& keyword : {u"一"_s, u"二"_s, u"三"_s})
        runTask(history_.add(keyword));
    open(deps());
    // Added as 一, 二, 三 and shown the other way round: the latest keyword comes first.
    ASSERT_TRUE(waitFor([&] { return page_->chipKeywords() == QStringList{u"三"_s, u"二"_s, u"一"_s}; }));
    EXPECT_EQ(page_->chipButton(u"三"_s)->parentWidget()->x(), 0) << "the chips start at the left edge";

    // "取消" keeps the history.
    QTest::mouseClick(page_->clearHistoryButton(), Qt::LeftButton);
    QAbstractButton* cancel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cancel = visibleButton(u"取消"_s)) != nullptr; }));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return visibleButton(u"取消"_s) == nullptr; }));
    // A clear set off by mistake would run after the click, so its chance has to pass before the
    // counts mean anything.
    waitForBackgroundWork();
    EXPECT_EQ(storedHistory().size(), 3);
    EXPECT_EQ(page_->chipKeywords().size(), 3);

    // A chip's cross removes it; the last one gone shows the empty text.
    for (const QString& keyword : {u"一"_s, u"二"_s}) {
        QTest::mouseClick(page_->chipRemoveButton(keyword), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !page_->chipKeywords().contains(keyword); }));
    }
    EXPECT_EQ(page_->chipKeywords(), QStringList{u"三"_s});
    QTest::mouseClick(page_->chipRemoveButton(u"三"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page_->messageText() == u"输入关键词，搜索标题、摘要或正文"_s; }));
    EXPECT_TRUE(storedHistory().isEmpty());

    // A tapped chip searches its keyword; "清空" clears everything.
    runTask(history_.add(u"四"_s));
    // The keyword was added behind the page's back. Typing something and emptying the field takes
    // the page back to its history, where the new chip then turns up.
    type(u"x"_s);
    type({});
    ASSERT_TRUE(waitFor([&] { return page_->chipButton(u"四"_s) != nullptr; }));
    QTest::mouseClick(page_->chipButton(u"四"_s), Qt::LeftButton);
    // Checked right after the click with no clock advance: a chip fills the field and switches to
    // the results without the debounce.
    EXPECT_EQ(page_->field()->text(), u"四"_s);
    EXPECT_EQ(page_->search().body(), ArticleSearchDelegate::Body::results);
    // Over an empty library.
    ASSERT_TRUE(waitFor([&] { return page_->messageText() == u"未找到与「四」相关的内容"_s; }));
    type({});
    ASSERT_TRUE(waitFor([&] { return page_->chipKeywords() == QStringList{u"四"_s}; }));
    QTest::mouseClick(page_->clearHistoryButton(), Qt::LeftButton);
    QAbstractButton* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = visibleButton(u"清空"_s)) != nullptr; }));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page_->messageText() == u"输入关键词，搜索标题、摘要或正文"_s; }));
    EXPECT_TRUE(storedHistory().isEmpty());
}

TEST_F(ArticleSearchTest, TheLibrarysSearchButtonOpensThePageOverTheWindowAndBackClosesIt)
{
    insertWithBody(articleRow(u"a"_s), u"正文"_s);
    LibraryScreenDeps withSearch = libraryDeps();
    // Rises only when the awaited showArticleSearch() has returned, so it tells that the back
    // button ended the page's task.
    int closed = 0;
    withSearch.openSearch = [this, &closed](QWidget* context) -> QCoro::Task<> {
        QCoro::Task<> searching = showArticleSearch(context, deps(), u"文章"_s);
        co_await std::move(searching);
        ++closed;
    };
    makeShell({.library = withSearch});
    QTest::mouseClick(library().appBar()->searchButton(), Qt::LeftButton);
    ArticleSearchPage* page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = window_.findChild<ArticleSearchPage*>()) != nullptr; }));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->width(), kWidth);
    EXPECT_EQ(page->field()->text(), u"文章"_s);
    // settled() cannot be used here: it reads page_, which is empty in this test because
    // showArticleSearch() makes the page.
    ASSERT_TRUE(waitFor([&] { return !page->search().searching() && page->search().results().has_value(); }));
    EXPECT_EQ(page->resultsModel()->rowCount(), 1);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return closed == 1; }));
    // The task returning and the widget leaving the window are separate events, so each has its
    // own wait.
    ASSERT_TRUE(waitFor([&] { return window_.findChild<ArticleSearchPage*>() == nullptr; }));
}

TEST_F(ArticleSearchTest, AFingerFlicksTheResultsAndATapStillOpensOne)
{
    // Thirty results give the list something to scroll. The ids are padded to two digits: 7 gives
    // "a07".
    for (int i = 0; i < 30; ++i)
        insertWithBody(articleRow(u"a%1"_s.arg(i, 2, 10, QChar(u'0')), i), u"正文里有关键字"_s);
    open(deps(), u"关键字"_s);
    ASSERT_TRUE(waitFor([&] { return settled() && resultIds().size() == 30; }));
    QListView* list = page_->resultsList();
    TestFinger finger;

    ASSERT_TRUE(flickGlides(finger, list));
    EXPECT_TRUE(opened_.isEmpty());

    // Where the glide stops is not known beforehand, so the row under the centre is looked up and
    // the expected id is read from it.
    const QModelIndex index = list->indexAt(list->viewport()->rect().center());
    ASSERT_TRUE(index.isValid());
    finger.tap(list->viewport(), list->visualRect(index).center());
    ASSERT_TRUE(waitFor([&] { return opened_.size() == 1; }));
    EXPECT_EQ(opened_.first(), resultIds().at(index.row()) + u"?关键字"_s);
}

// Pictures for a person to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder.
TEST_F(ArticleSearchTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(300));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // Palette and style sheet belong to the whole application: they are kept here and put back at
    // the end for the tests that run later in this process.
    const QPalette palette = QApplication::palette();
    const QString styleSheet = qApp->styleSheet();
    ArticleRow slow = articleRow(u"slow"_s, 5);
    slow.title = u"为什么慢阅读正在回归：一份关于专注的长篇调查"_s;
    insertWithBody(slow, u"我们采访了四十位仍在坚持读长文的人，他们说**注意力**是一种需要练习的能力。"_s);
    ArticleRow calm = articleRow(u"calm"_s, 60);
    calm.title = u"注意力经济下的平静软件"_s;
    calm.excerpt = u"平静的技术只索取最少的注意力。"_s;
    calm.status = 1;
    calm.readProgress = 0.35;
    insertWithBody(calm, u"正文"_s);
    for (const QString& keyword : {u"城市"_s, u"长文"_s, u"平静软件"_s, u"注意力"_s})
        runTask(history_.add(keyword));
    for (bool night : {false, true}) {
        theme_.setTheme(night ? PaperTheme::night : PaperTheme::warmPaper);
        AppTheme::forPaperTheme(theme_.current()).applyTo(*qApp);
        const QString suffix = night ? u"_night"_s : u"_warm"_s;
        open(deps());
        // Still four in the second round: the searches of the first round opened no result, so 不存在
        // was not added to the history.
        ASSERT_TRUE(waitFor([&] { return page_->chipKeywords().size() == 4; }));
        shots.ofWidget(window_, u"phone_search_history"_s + suffix);
        type(u"注意力"_s);
        ASSERT_TRUE(waitFor([&] { return settled(); }));
        shots.ofWidget(window_, u"phone_search_results"_s + suffix);
        type(u"不存在"_s);
        clock_.advance(ArticleSearchDelegate::kDebounce);
        ASSERT_TRUE(waitFor([&] { return !page_->messageText().isEmpty(); }));
        shots.ofWidget(window_, u"phone_search_empty"_s + suffix);
        // Closed here and not by the next open(), so no page of the old theme is alive when the
        // next theme is applied.
        closePage();
    }
    QApplication::setPalette(palette);
    qApp->setStyleSheet(styleSheet);
}
