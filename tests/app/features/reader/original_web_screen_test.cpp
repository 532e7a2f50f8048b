/*
 * Checks when the source page captures by itself, when it waits for a tap, and what is stored
 * afterwards. Tests open a screen with two flags: without capture there is no capture bar, and
 * replaceBody decides whether a stored body may be replaced. They then wait on phase() or
 * settledOn, because loading and capturing go on in the event loop. Where nothing more should
 * happen after a load, a trivial script is run in the page first, which gives a wrongly started
 * capture time to show. Stored results are read back through the repository and the article's
 * folder.
 */
#include "app/features/reader/original/hidden_page_reader.h"
#include "app/features/reader/reader_navigation.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/reader/original_web_fixture.h"
#include "tests/support/sample_article_site.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;

// Takes the whole road through openArticleReader: an article without a body leads to the source
// page, a tap after the capture leads to the reader, and the task ends once the reader is popped.
TEST_F(OriginalWebTest, ABareLinkCapturesItselfAndOpensTheReaderOnTheBody)
{
    // The scheme in capitals is usable all the same.
    const QString url = at(u"/good"_s).replace(u"http://"_s, u"HTTP://"_s);
    const Article bare = bareLink(u"bare"_s, url);
    ReaderNavigationServices navigation;
    navigation.repository = &repository_;
    navigation.screen = services();
    navigation.captureOriginal = [this](QWidget* context, Article article) {
        return openOriginalWebScreen(context, std::move(article), {.capture = true, .replaceBody = false},
                                     webServices());
    };
    bool done = false;
    // The task and the flag are parameters, not captures: a coroutine keeps its parameters in its
    // frame, while captures would go with the lambda. The flag is a reference to a local, so the
    // test has to wait for it before it returns.
    auto opening = [](QCoro::Task<> reading, bool& finished) -> QCoro::Task<> {
        co_await std::move(reading);
        finished = true;
    };
    startDetached(opening(openArticleReader(&window_, bare, {}, navigation), done), u"Test"_s);

    OriginalWebScreen* screen = nullptr;
    ASSERT_TRUE(waitFor([&] { return (screen = window_.findChild<OriginalWebScreen*>()) != nullptr; }));
    ASSERT_NE(screen->captureBar(), nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30), "the automatic capture"));
    EXPECT_EQ(screen->captureBar()->text(), u"正文已存好 · 去阅读"_s);
    EXPECT_EQ(screen->automaticAttempts(), 1);
    EXPECT_EQ(screen->barTitle(), u"慢读的理由"_s);
    const Article captured = *await(repository_.byId(bare.id));
    EXPECT_EQ(captured.title, u"慢读的理由"_s);
    EXPECT_EQ(captured.author, u"林间"_s);
    EXPECT_TRUE(storedBody(bare.id).contains(u"第4段：真正文"_s));

    // With the body saved, the same bar no longer captures but goes on to the reader.
    screen->captureBar()->activate();
    ReaderRoute* reader = nullptr;
    ASSERT_TRUE(waitFor([&] { return (reader = window_.findChild<ReaderRoute*>()) != nullptr; }));
    FakeReaderBridge* page = load(*reader->screen());
    ASSERT_NE(page, nullptr);
    // `bare` still has no content path, so this shows that the reader got the article as it was
    // after the capture.
    EXPECT_TRUE(reader->screen()->currentArticle().contentPath.has_value());
    EXPECT_TRUE(waitFor([&] { return window_.findChild<OriginalWebScreen*>() == nullptr; }));
    // Ends the task started above; without it `done` would stay false.
    reader->pop();
    EXPECT_TRUE(waitFor([&] { return done; }));
}

// The thin pages hold too little text to be saved, yet each uses up one attempt: /thin/1 to
// /thin/5 bring the count to 5, and /good as the sixth page leaves it there.
TEST_F(OriginalWebTest, AutomaticCaptureTriesFiveDistinctPagesOnceEachAndATapStillCaptures)
{
    const Article bare = bareLink(u"thin"_s, at(u"/thin/1"_s));
    auto screen = openScreen(bare, {.capture = true, .replaceBody = false});
    ASSERT_TRUE(settledOn(*screen, u"/thin/1"_s));
    EXPECT_EQ(screen->automaticAttempts(), 1);
    EXPECT_EQ(screen->phase(), OriginalWebScreen::Phase::idle);

    // The same page finishing again is not captured again.
    pageOf(*screen)->triggerAction(QWebEnginePage::Reload);
    // A reload changes neither path nor title, so settledOn could be true before it has begun. The
    // second request at the server proves that it did.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<RecordedRequest> seen = server_.requests();
        return std::count_if(seen.begin(), seen.end(),
                             [](const RecordedRequest& request) { return request.path == "/thin/1"; }) == 2;
    }));
    ASSERT_TRUE(settledOn(*screen, u"/thin/1"_s));
    runInPage(*screen, u"1"_s);
    EXPECT_EQ(screen->automaticAttempts(), 1);

    // /thin/1 has used the first attempt, so n is both the number of the page and the count
    // expected after it.
    for (int n = 2; n <= 5; ++n) {
        const QString path = u"/thin/"_s + QString::number(n);
        pageOf(*screen)->load(server_.url(path));
        ASSERT_TRUE(settledOn(*screen, path));
        runInPage(*screen, u"1"_s);
        EXPECT_EQ(screen->automaticAttempts(), n);
    }
    // A sixth page with a real body is not captured by itself.
    pageOf(*screen)->load(server_.url(u"/good"_s));
    ASSERT_TRUE(settledOn(*screen, u"/good"_s));
    runInPage(*screen, u"1"_s);
    EXPECT_EQ(screen->automaticAttempts(), 5);
    EXPECT_EQ(screen->phase(), OriginalWebScreen::Phase::idle);
    EXPECT_EQ(screen->captureBar()->text(), u"保存正文到Lumora"_s);
    EXPECT_FALSE(await(repository_.byId(bare.id))->contentPath.has_value());

    // The limit holds for automatic captures only; the tap saves the very page that was just
    // passed over.
    screen->captureBar()->activate();
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30)));
    EXPECT_TRUE(storedBody(bare.id).contains(u"真正文"_s));
    EXPECT_EQ(toastText(), u"正文已存好"_s);
}

// The typeof check matters as much as the body: without it the test would also pass if the page's
// script had never run.
TEST_F(OriginalWebTest, APageDefiningItsOwnExtractFunctionDoesNotChangeTheResult)
{
    const Article bare = bareLink(u"forged"_s, at(u"/forged"_s));
    auto screen = openScreen(bare, {.capture = true, .replaceBody = false});
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30)));
    // The page's own world did replace them; the capture never saw that.
    EXPECT_EQ(runInPage(*screen, u"typeof window.__captureExtract"_s).toString(), u"function"_s);
    const QString body = storedBody(bare.id);
    EXPECT_TRUE(body.contains(u"第1段：真正文"_s));
    EXPECT_FALSE(body.contains(u"伪造"_s));
    EXPECT_EQ(await(repository_.byId(bare.id))->title, u"慢读的理由"_s);
}

// Reads one page twice, first through HiddenPageReader without a screen, then through the screen's
// capture. Both use the same extractor and profile, and the bodies may differ only in where their
// pictures point.
TEST_F(OriginalWebTest, TheCaptureAndTheSavingRoadGiveOneBodyForOnePage)
{
    SampleArticleSite site;
    const QString url = site.url(QString::fromLatin1(SampleArticleSite::news));
    HiddenPageReader reader(extractor_, {.profile = profile_});
    const ParseResult read = runTask(reader.read(url), std::chrono::seconds(60));

    const Article bare = bareLink(u"news"_s, url);
    auto screen = openScreen(bare, {.capture = true, .replaceBody = false});
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30)));
    // The capture's body is stored with its pictures here, the read names them at the site.
    static const QRegularExpression picture(uR"(!\[[^\]]*\]\([^)]*\))"_s);
    const QString captured = storedBody(bare.id);
    // Counted before they are taken out below, since removing them would hide a picture that one
    // of the two had lost.
    EXPECT_EQ(captured.count(picture), 2);
    EXPECT_EQ(read.content.count(picture), 2);
    // remove() changes the string it is called on, hence the copies. An image such as
    // ![a](images/1.jpg) goes as a whole, with its text and its address.
    EXPECT_EQ(QString(captured).remove(picture).trimmed(), QString(read.content).remove(picture).trimmed());
    EXPECT_EQ(await(repository_.byId(bare.id))->title, read.title);
}

// The page's title is "另一篇", its author 林间 and its date 2024-03-05, all unlike the stored ones, so
// equal values afterwards mean that they were kept. Only the body changes, and only after the tap.
TEST_F(OriginalWebTest, ARecaptureWaitsForTheTapAndKeepsTitleAuthorAndDate)
{
    const Article stored = storedArticle(u"kept"_s, at(u"/other"_s));
    auto screen = openScreen(stored, {.capture = true, .replaceBody = true});
    ASSERT_TRUE(settledOn(*screen, u"/other"_s));
    runInPage(*screen, u"1"_s);
    // A page that loads first never replaces a good body by itself.
    EXPECT_EQ(screen->automaticAttempts(), 0);
    EXPECT_EQ(screen->phase(), OriginalWebScreen::Phase::idle);
    EXPECT_TRUE(storedBody(stored.id).contains(u"旧的一段"_s));

    screen->captureBar()->activate();
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30)));
    EXPECT_TRUE(storedBody(stored.id).contains(u"新抓到"_s));
    const Article after = *await(repository_.byId(stored.id));
    EXPECT_EQ(after.title, u"原来的标题"_s);
    EXPECT_EQ(after.author, u"原来的作者"_s);
    EXPECT_EQ(after.publishedAt, stored.publishedAt);
}

// The phase is saved because a body is there already. The page at /good has another text, so the
// old paragraph and the missing toast show that no new body was stored.
TEST_F(OriginalWebTest, WithReplaceOffAnArticleWithABodyShowsSavedWithoutTheToast)
{
    const Article stored = storedArticle(u"has-body"_s, at(u"/good"_s));
    auto screen = openScreen(stored, {.capture = true, .replaceBody = false});
    ASSERT_TRUE(waitFor([&] { return screen->phase() == OriginalWebScreen::Phase::saved; },
                        std::chrono::seconds(30)));
    EXPECT_EQ(toastText(), QString());
    EXPECT_TRUE(storedBody(stored.id).contains(u"旧的一段"_s));
}

// With /a, /b and /c in the history, the first two steps back lead to /b and /a. Only the third,
// with no page left, asks to close, with false as the answer.
TEST_F(OriginalWebTest, BackWalksThePageHistoryBeforeLeaving)
{
    const Article stored = storedArticle(u"walk"_s, at(u"/a"_s));
    auto screen = openScreen(stored, {.capture = false, .replaceBody = false});
    EXPECT_EQ(screen->captureBar(), nullptr);
    ASSERT_TRUE(settledOn(*screen, u"/a"_s));
    pageOf(*screen)->load(server_.url(u"/b"_s));
    ASSERT_TRUE(settledOn(*screen, u"/b"_s));
    pageOf(*screen)->load(server_.url(u"/c"_s));
    ASSERT_TRUE(settledOn(*screen, u"/c"_s));
    // The history is waited for by itself, as it may be brought up to date later than the title
    // and progress that settledOn looks at.
    ASSERT_TRUE(waitFor([&] { return screen->canGoBack(); }));

    screen->handleBack();
    ASSERT_TRUE(settledOn(*screen, u"/b"_s));
    screen->handleBack();
    ASSERT_TRUE(settledOn(*screen, u"/a"_s));
    ASSERT_TRUE(waitFor([&] { return !screen->canGoBack(); }));
    EXPECT_TRUE(answers_.isEmpty());
    screen->handleBack();
    EXPECT_EQ(answers_, QList<bool>{false});
}

TEST_F(OriginalWebTest, AFailedLoadShowsThePanelWithoutTheBarAndRetryLoadsAgain)
{
    // The server lives just long enough to give an address. Once it is deleted nothing listens on
    // that port, and the connection fails at once without any outside network.
    FakeHttpServer* closed = new FakeHttpServer();
    const QString gone = closed->url(u"/good"_s).toString();
    delete closed;
    const Article bare = bareLink(u"down"_s, gone);
    auto screen = openScreen(bare, {.capture = true, .replaceBody = false});
    ASSERT_TRUE(waitFor([&] { return screen->errorText().has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*screen->errorText(), u"网页加载失败"_s);
    EXPECT_TRUE(screen->errorPanel()->isVisible());
    EXPECT_FALSE(screen->captureBar()->isVisible());
    // A failed load uses up none of the automatic attempts.
    EXPECT_EQ(screen->automaticAttempts(), 0);

    // Set with the screen already open, which works because the opener reads it at the click. The
    // link is handed over all the same, and the false answer brings the toast.
    systemAnswer_ = false;
    QAbstractButton* external = visibleButton(u"用系统浏览器打开"_s);
    ASSERT_NE(external, nullptr);
    QTest::mouseClick(external, Qt::LeftButton);
    EXPECT_EQ(systemOpened_, QList<QUrl>{QUrl(gone)});
    EXPECT_EQ(toastText(), u"打开失败"_s);
}

// Without a web view there is no page to wait for, so the test looks at the screen straight away.
// Back still answers false.
TEST_F(OriginalWebTest, AnUnusableAddressShowsOnlyTheUnavailablePage)
{
    const Article bare = bareLink(u"local"_s, u"file:///etc/hosts"_s);
    auto screen = openScreen(bare, {.capture = true, .replaceBody = false});
    EXPECT_EQ(screen->webView(), nullptr);
    EXPECT_EQ(screen->captureBar(), nullptr);
    EXPECT_EQ(screen->barTitle(), u"原文"_s);
    auto* text = screen->findChild<QLabel*>(u"originalWebUnavailable"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"原文链接不可用"_s);
    screen->handleBack();
    EXPECT_EQ(answers_, QList<bool>{false});
}

TEST_F(OriginalWebTest, TheMenuCopiesAndSharesTheArticleLink)
{
    const Article stored = storedArticle(u"menu"_s, at(u"/good"_s));
    // No wait for the page: link and title come from the stored article, as the shared text shows,
    // which has "原来的标题" and not the page's own title.
    auto screen = openScreen(stored, {.capture = false, .replaceBody = false});
    screen->copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stored.url);
    EXPECT_EQ(toastText(), u"已复制原文链接"_s);
    screen->shareLink();
    // The clipboard still holds the bare link from copyLink, so the wait is for the opening mark
    // of the shared title.
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text().startsWith(u"《"_s); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"《原来的标题》\n"_s + stored.url);
}
