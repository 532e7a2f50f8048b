// The QtWebEngine bridge on real pages: the channel, script calls, load errors, disposal, and the
// walls around the page (no script of the article, no network, no file outside its folders, no
// navigation away).

#include "app/core/platform/reader_web_page.h"
#include "app/features/reader/article_page_builder.h"
#include "tests/app/features/reader/reader_webview_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <gmock/gmock.h>
#include <httplib.h>
#include <iostream>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Gives these tests a suite of their own, whose set-up makes one pool for all of them. A test may
// therefore begin with a warm view left by the one before; those that need a new document clear
// the pool first.
class ReaderBridgeTest : public ReaderWebViewTest {};

TEST_F(ReaderBridgeTest, TheKernelSaysReadyAndTakesTheArticleItIsGiven)
{
    pool().clear(); // a new document, not one a warm view shows
    ReaderPageContent content;
    content.bodyHtml = u"<p>第一段。</p><p>Second paragraph.</p>"_s;
    openArticle(content, defaultOptions());

    // One load gives one finish and one "ready"; a second of either would mean that the document
    // was loaded or started again.
    EXPECT_EQ(pageFinished_, 1);
    EXPECT_THAT(errors_, IsEmpty());
    EXPECT_EQ(messages("ready").size(), 1u);
    EXPECT_EQ(evaluate(u"document.documentElement.classList.contains('orlo-ready')"_s).toBool(), true);
    EXPECT_EQ(evaluate(u"document.title"_s).toString(), u"测试文章"_s);
    // The kernel reports how many blocks it found, and the two paragraphs of the body make two.
    const Json log = waitForMessage("log");
    EXPECT_THAT(log.value("message", ""), HasSubstr("2 blocks"));
}

TEST_F(ReaderBridgeTest, ScriptArgumentsArriveIntactThroughCallAndChannel)
{
    openArticle(pageOf(u"<p>text</p>"_s), defaultOptions());
    // The probe echoes its argument, so each text makes the whole round trip: into a script call
    // as JSON, through the page, and back over the channel as JSON.
    run(u"window.__probe = function (value) { appBridge.postMessage(JSON.stringify({type: 'probe', value: value})); };"_s);

    // Each text strains a different layer: quotes and a literal backslash, a closing script tag,
    // the two Unicode line separators that older JavaScript did not allow inside string literals,
    // template syntax, and characters beyond the basic plane.
    const QStringList texts{
        u"say \"hi\" and \\n stays a backslash-n"_s, u"</script><script>window.__bad = 1</script>"_s,
        u"line\u2028separator\u2029paragraph"_s,     u"'single' `tick` ${x} \t tab"_s,
        u"中文与 emoji 😀 and a lone \\u0000"_s,
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        run(readerScriptCall(u"__probe", Json::array({texts[i].toStdString()})));
        // One probe is posted per turn, so the loop index doubles as the number of earlier probes
        // to skip.
        const Json probe = waitForMessage("probe", std::size_t(i));
        EXPECT_EQ(QString::fromStdString(probe.value("value", "")), texts[i]);
    }
    // The second text would have set this flag if it had been run as markup instead of carried as
    // a string.
    EXPECT_FALSE(evaluate(u"window.__bad === 1"_s).toBool());
}

TEST_F(ReaderBridgeTest, AScriptThatThrowsOrCallsNothingFailsItsCaller)
{
    openArticle(pageOf(u"<p>text</p>"_s), defaultOptions());
    try {
        run(u"throw new Error('boom in page');"_s);
        // FAIL raises no exception and returns from the test, so the handler below sees just what
        // run threw.
        FAIL() << "a throwing script reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("boom in page"));
    }
    // A missing function fails while the script runs, a syntax error before any of it does; the
    // caller gets the same exception type for both.
    EXPECT_THROW(run(u"window.noSuchFunction();"_s), std::runtime_error);
    EXPECT_THROW(run(u"this is not script"_s), std::runtime_error);
    // The script ends in an if statement and yields no useful value, which must not be taken for a
    // failure.
    EXPECT_NO_THROW(run(u"var el=document.querySelector(\".byline-title\");if(el)el.textContent=\"新\";"_s));
    EXPECT_EQ(evaluate(u"document.querySelector('.byline-title').textContent"_s).toString(), u"新"_s);
}

TEST_F(ReaderBridgeTest, PostsMadeBeforeTheChannelIsUpArriveAllAndInOrder)
{
    const QString folder = support_ + u"/Lumora/articles/burst"_s;
    QDir().mkpath(folder);
    QFile script(folder + u"/burst.js"_s);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The loop runs while the head is still being parsed, so its posts start long before the load
    // has finished.
    script.write("for (var i = 0; i < 300; i++) appBridge.postMessage(JSON.stringify({type: 'n', n: i}));");
    script.close();
    QFile page(folder + u"/page.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!DOCTYPE html><html><head><script src=\"burst.js\"></script></head><body>x</body></html>");
    page.close();

    open(folder + u"/page.html"_s);
    // Skipping 299 waits for the 300th message; the exact size check after it would show a
    // duplicate.
    waitForMessage("n", 299);
    const std::vector<Json> posted = messages("n");
    ASSERT_EQ(posted.size(), 300u);
    // The default of -1 matches no index, so a message without its number fails even at i = 0.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(posted[std::size_t(i)].value("n", -1), i);
}

TEST_F(ReaderBridgeTest, ADisposedBridgeHearsNothingMore)
{
    openArticle(pageOf(u"<p>text</p>"_s), defaultOptions());
    // The article has already posted messages of its own, so the test compares with this count and
    // not with zero.
    const qsizetype before = rawMessages_.size();
    // The page stays in the view, which the bridge gave back.
    QWidget* view = bridge_->buildView();
    // The view pointer had to be taken before this call, since buildView returns null afterwards.
    runTask(bridge_->dispose());
    EXPECT_EQ(bridge_->buildView(), nullptr);
    // Evaluated on the view directly, because the bridge no longer takes scripts. The comma
    // expression posts, writes to the console and then yields 1 as the answer to wait for.
    evaluate(u"(appBridge.postMessage(JSON.stringify({type: 'tap'})), console.error('late'), 1)"_s, view);
    waitForPageToCatchUp(view);
    EXPECT_EQ(rawMessages_.size(), before);
    EXPECT_FALSE(console_.join(u"\n"_s).contains(u"late"_s));
    // After disposal a script call throws, as its caller would otherwise wait for nothing, while
    // setting the background is quietly accepted.
    EXPECT_THROW(run(u"1;"_s), std::runtime_error);
    EXPECT_NO_THROW(runTask(bridge_->setBackgroundColor(Qt::black)));
}

TEST_F(ReaderBridgeTest, AMissingPageReachesTheErrorHookAndNeverFinishes)
{
    // The folder exists but render.html does not, so the path passes the read-access check and the
    // failure comes from the load itself.
    QDir().mkpath(articleDir());
    open(articleDir() + u"/render.html"_s);
    ASSERT_TRUE(waitUntil([this] { return !errors_.isEmpty(); }));
    EXPECT_TRUE(errors_.first().contains(u"render.html"_s)) << errors_.first().toStdString();
    // Chromium numbers its network errors below zero, so the leading minus shows that the text
    // starts with the error code.
    EXPECT_TRUE(errors_.first().startsWith(u"-"_s)) << errors_.first().toStdString();
    // Whatever the failed load still reports, the page reports before it answers.
    waitForPageToCatchUp();
    EXPECT_EQ(pageFinished_, 0);
    EXPECT_EQ(errors_.size(), 1);
}

TEST_F(ReaderBridgeTest, APageFileOutsideTheReadAccessFolderIsRefusedInWordsForTheUser)
{
    const QString outside = home_.makeFolder(u"elsewhere"_s) + u"/render.html"_s;
    ReaderBridgeHooks hooks;
    // The second path begins with the support folder's own text but climbs out of it:
    // "support/../x/render.html" is "x/render.html" beside it. Comparing prefixes without
    // resolving the dots would let it through.
    for (const QString& page : QStringList{outside, support_ + u"/../x/render.html"_s}) {
        try {
            // The refusal comes from creating the bridge, so there is no bridge to dispose. Its
            // message() is the wording for the user, what() the one for the log.
            runTask(createWebViewReaderBridge(pool(), hooks, support_, page));
            ADD_FAILURE() << "refused nothing: " << page.toStdString();
        } catch (const ReaderPageRefused& e) {
            EXPECT_EQ(e.message(), u"正文文件不在资料库中，请重新抓取正文"_s);
            EXPECT_STREQ(e.what(), "the page file lies outside the read-access folder");
        }
    }
}

// --- the warm view ----------------------------------------------------------------------------

TEST_F(ReaderBridgeTest, TheNextArticleIsTakenInPlaceByTheWarmView)
{
    // The two articles' pictures differ in size, 8 and 12 pixels, so the width read at the end
    // tells which one is showing.
    writePng(articleDir() + u"/images/first.png"_s, 8);
    ReaderPageContent first = pageOf(u"<p>第一篇的正文</p><p><img id='pic' src='images/first.png'></p>"_s);
    first.title = u"第一篇"_s;
    openArticle(first, defaultOptions(), Json::array({highlightJson(u"hl-old"_s, u"第一篇"_s, 0, 0, 0, 3)}));
    // Leaves search marks in the document beside the highlight, so the swap has both kinds to
    // remove.
    run(u"window.readerSearch.set('正文');"_s);
    QWidget* view = bridge_->buildView();
    const int made = pool().createdCount();
    // Counted instead of assumed: this first article may itself have been taken in place by a view
    // from an earlier test, and then posted no "ready".
    const int readyBefore = int(messages("ready").size());
    runTask(bridge_->dispose());
    bridge_.reset();
    // A view given back is hidden and has no parent, so the window that showed it can be destroyed
    // without taking it along.
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->parent(), nullptr);
    EXPECT_EQ(pool().idleCount(), 1);

    // waitForArticlePage waits for a count above zero and would return at once on the first
    // article's finish.
    pageFinished_ = 0;
    const QString secondDir = support_ + u"/Lumora/articles/a2"_s;
    writePng(secondDir + u"/images/second.png"_s, 12);
    ReaderPageContent second = pageOf(u"<p>第二篇的正文</p><p><img id='pic' src='images/second.png'></p>"_s);
    second.title = u"第二篇"_s;
    open(writePage(second, secondDir));
    // The same widget comes back and the pool has made no other, so the view was reused.
    EXPECT_EQ(bridge_->buildView(), view);
    EXPECT_EQ(pool().createdCount(), made);
    waitForArticlePage();
    EXPECT_TRUE(tookInPlace());
    run(readerScriptCall(u"loadArticle",
                         Json::array({nullptr, defaultOptions(), Json::array(), 0, Json::array()})));
    // An image loads after the article is in place, and naturalWidth is 0 until it has been
    // decoded.
    ASSERT_TRUE(
        waitUntil([this] { return evaluate(u"document.getElementById('pic').complete"_s).toBool(); }));

    // No new document: the kernel did not start again.
    EXPECT_EQ(int(messages("ready").size()), readyBefore);
    EXPECT_EQ(pageFinished_, 1);
    // The title follows once the article shows.
    EXPECT_TRUE(waitUntil([this] { return evaluate(u"document.title"_s).toString() == u"第二篇"_s; }));
    EXPECT_EQ(evaluate(u"document.getElementById('article-body').textContent.trim()"_s).toString(),
              u"第二篇的正文"_s);
    // Nothing of the first article is left: its marks, its search, its picture.
    EXPECT_EQ(evaluate(u"document.querySelectorAll('.orlo-hl, .orlo-search').length"_s).toInt(), 0);
    EXPECT_EQ(evaluate(u"document.getElementById('pic').naturalWidth"_s).toInt(), 12);
    EXPECT_EQ(evaluate(u"document.documentElement.classList.contains('orlo-ready')"_s).toBool(), true);
    // The page names its pictures as the article wrote them.
    rawMessages_.clear();
    // The tap reports the relative path from the article's markup, not the resolved address,
    // although the document was first loaded for another article.
    click(u"#pic"_s);
    const Json tap = waitForMessage("imageTap");
    EXPECT_EQ(tap.value("src", ""), "images/second.png");
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ReaderBridgeTest, TheFirstArticleIsTakenInPlaceByThePageStartedAheadOfIt)
{
    // A pool that has made no view yet, as at the program's start.
    pool_ = std::make_unique<ReaderWebViewPool>();
    const QString readerDir = support_ + u"/reader"_s;
    const QString blank = writeBlankReaderPage(support_);
    ASSERT_EQ(QFileInfo(blank).path(), readerDir);
    // Warming twice must leave one view, since a pool that already has one ready needs no other.
    pool().warm(readerDir, blank);
    pool().warm(readerDir, blank);
    EXPECT_EQ(pool().createdCount(), 1);
    EXPECT_EQ(pool().idleCount(), 1);

    // Opened at once, while that page may still load: it is waited for, not replaced.
    writePng(articleDir() + u"/images/pic.png"_s, 10);
    ReaderPageContent first = pageOf(u"<p>第一篇的正文</p><p><img id='pic' src='images/pic.png'></p>"_s);
    first.title = u"第一篇"_s;
    openArticle(first, defaultOptions(), Json::array({highlightJson(u"hl-1"_s, u"第一篇"_s, 0, 0, 0, 3)}));
    EXPECT_TRUE(tookInPlace());
    EXPECT_EQ(pool().createdCount(), 1);
    // Taking an article in place does not navigate, so the address is still that of the blank
    // page.
    EXPECT_TRUE(evaluate(u"location.pathname"_s).toString().endsWith(u"/reader/blank.html"_s));
    // The page's own "ready" went out under a key no bridge has.
    EXPECT_TRUE(messages("ready").empty());
    // An article taken in place is reported through the same hook as a load, so callers need not
    // tell the two apart.
    EXPECT_EQ(pageFinished_, 1);

    ASSERT_TRUE(
        waitUntil([this] { return evaluate(u"document.getElementById('pic').complete"_s).toBool(); }));
    EXPECT_EQ(evaluate(u"document.getElementById('pic').naturalWidth"_s).toInt(), 10);
    // The title follows once the article shows.
    EXPECT_TRUE(waitUntil([this] { return evaluate(u"document.title"_s).toString() == u"第一篇"_s; }));
    EXPECT_EQ(evaluate(u"document.querySelector('.byline-title').textContent"_s).toString(), u"第一篇"_s);
    EXPECT_EQ(evaluate(u"document.getElementById('article-body').textContent.trim()"_s).toString(),
              u"第一篇的正文"_s);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('.orlo-hl').length"_s).toInt(), 1);
    EXPECT_EQ(evaluate(u"document.documentElement.classList.contains('orlo-ready')"_s).toBool(), true);
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ReaderBridgeTest, TheFifthArticleInARowShowsOnlyItsOwnTextAndPicture)
{
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::darkYellow};
    // Five articles pass through the fixture in turn, each with a highlight and a picture under
    // the same relative name, so anything carried over from an earlier one shows in the checks
    // after the loop.
    for (int n = 1; n <= 5; ++n) {
        const QString folder = support_ + u"/Lumora/articles/row%1"_s.arg(n);
        // Sizes grow from 120 to 200 pixels, one per article, so the width names the article: 100
        // + 5 * 20 = 200 for the last.
        writePng(folder + u"/images/pic.png"_s, 100 + n * 20, colors[n - 1]);
        ReaderPageContent content = pageOf(
            u"<p>第 %1 篇的正文</p><p><img id='pic' src='images/pic.png'></p><p>第 %1 篇的结尾</p>"_s.arg(n));
        content.title = u"第 %1 篇"_s.arg(n);
        // The first turn has no bridge yet. Later ones must dispose theirs before opening, or the
        // view would still be in use and the pool could not hand it out again.
        if (bridge_) {
            runTask(bridge_->dispose());
            bridge_.reset();
        }
        pageFinished_ = 0;
        open(writePage(content, folder));
        waitForArticlePage();
        run(readerScriptCall(
            u"loadArticle",
            Json::array({nullptr, defaultOptions(),
                         Json::array({highlightJson(u"hl-%1"_s.arg(n), u"第 %1 篇"_s.arg(n), 0, 0, 0, 4)}), 0,
                         Json::array()})));
    }
    EXPECT_TRUE(tookInPlace());
    ASSERT_TRUE(
        waitUntil([this] { return evaluate(u"document.getElementById('pic').complete"_s).toBool(); }));
    EXPECT_EQ(evaluate(u"document.getElementById('pic').naturalWidth"_s).toInt(), 200);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('img').length"_s).toInt(), 1);
    // Runs of white space are folded to one space, so the comparison covers the text and its order
    // but not the layout. The header's pieces come first, then the body, then the page's own
    // closing line.
    EXPECT_EQ(
        evaluate(u"document.getElementById('orlo-page').innerText.replace(/\\s+/g, ' ').trim()"_s).toString(),
        u"第 5 篇 网页 AI导读 · 翻译全文 第 5 篇的正文 第 5 篇的结尾 写读后记"_s);
    // join puts a comma between marks, so a highlight left over from an earlier article would
    // change the string.
    EXPECT_EQ(evaluate(u"Array.from(document.querySelectorAll('.orlo-hl')).map(m => m.textContent).join()"_s)
                  .toString(),
              u"第 5 篇"_s);
    EXPECT_THAT(errors_, IsEmpty());
    snapshot(u"fifth-article-in-a-row"_s);
}

TEST_F(ReaderBridgeTest, ScriptsOfTheArticleTakenOverNeverRunOnTheNextOne)
{
    openArticle(pageOf(u"<p>一</p>"_s), defaultOptions());
    // The key marks which article the page's messages belong to; it is kept to compare with the
    // one in force after the swap.
    const QString earlierKey = evaluate(u"appBridge.loadKey"_s).toString();
    // Moved out instead of reset, so the old bridge stays alive beside the new one and its late
    // call can still be awaited.
    std::unique_ptr<ReaderWebViewBridge> earlier = std::move(bridge_);
    // The reader disposes the earlier article's bridge with a script call still on its way.
    QCoro::Task<> late = earlier->runJavaScript(u"window.__late = true;"_s);
    runTask(earlier->dispose());
    pageFinished_ = 0;
    open(writePage(pageOf(u"<p>二</p>"_s), support_ + u"/Lumora/articles/a2"_s));
    waitForArticlePage();
    ASSERT_TRUE(tookInPlace());
    // The pending call and one made after disposal end the same way, in ReaderScriptCancelled and
    // not in silence.
    EXPECT_THROW(runTask(std::move(late)), ReaderScriptCancelled);
    EXPECT_THROW(runTask(earlier->runJavaScript(u"1;"_s)), ReaderScriptCancelled);
    // The page speaks under the new article's key from now on.
    EXPECT_NE(evaluate(u"appBridge.loadKey"_s).toString(), earlierKey);
    // What the page posts now belongs to the new article.
    rawMessages_.clear();
    run(u"appBridge.postMessage(JSON.stringify({type: 'tap'}));"_s);
    waitForMessage("tap");
}

TEST_F(ReaderBridgeTest, APageThatHasNotTakenItsArticleIsNotKept)
{
    openArticle(pageOf(u"<p>一</p>"_s), defaultOptions());
    // QPointer turns null when the widget is deleted, which is how the test later sees that the
    // pool let this view go.
    QPointer<QWidget> hungView = bridge_->buildView();
    runTask(bridge_->dispose());
    bridge_.reset();
    ASSERT_EQ(pool().idleCount(), 1);
    const int made = pool().createdCount();

    // The page hangs before it can take the next article: the bridge goes unanswered for longer
    // than a page that is merely slow would leave it.
    qobject_cast<QWebEngineView*>(hungView.data())
        ->page()
        ->runJavaScript(u"var t = Date.now(); while (Date.now() - t < 3000) {}"_s);
    pageFinished_ = 0;
    open(writePage(pageOf(u"<p>二</p>"_s), support_ + u"/Lumora/articles/a2"_s));
    // The pool cannot know yet that the page hangs, so it hands out the same view; the verdict
    // falls when this bridge is disposed.
    ASSERT_EQ(bridge_->buildView(), hungView.data());
    QElapsedTimer unanswered;
    unanswered.start();
    // Waits by spinning the event loop, so the bridge's own timers can run. The 1100 ms end well
    // inside the 3000 ms for which the page is busy, so it cannot have answered by then.
    ASSERT_TRUE(waitUntil([&] { return unanswered.hasExpired(1100); }));
    ASSERT_EQ(pageFinished_, 0);
    runTask(bridge_->dispose());
    bridge_.reset();
    // Views are deleted through deleteLater, so the event has to be delivered before the pointer
    // can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pool().idleCount(), 0);
    EXPECT_TRUE(hungView.isNull());

    pageFinished_ = 0;
    openArticle(pageOf(u"<p>三</p>"_s), defaultOptions());
    // With the hung view dropped the pool is empty, so exactly one new view is made and its page
    // loaded as a new document.
    EXPECT_EQ(pool().createdCount(), made + 1);
    EXPECT_FALSE(tookInPlace());
}

TEST_F(ReaderBridgeTest, APageWhoseRendererEndsSaysSoAndTheNextIsLoadedAfresh)
{
    openArticle(pageOf(u"<p>一</p>"_s), defaultOptions());
    const qint64 pid = qobject_cast<QWebEngineView*>(bridge_->buildView())->page()->renderProcessPid();
    // Guards the kill below: a pid of 0 would signal this process's own group, and -1 every
    // process it may signal.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([this] { return pageGone_ > 0; }));
    // The end of the renderer is reported once, not once for each thing that was under way.
    EXPECT_EQ(pageGone_, 1);
    runTask(bridge_->dispose());

    pageFinished_ = 0;
    rawMessages_.clear();
    openArticle(pageOf(u"<p>二</p>"_s), defaultOptions());
    // A view whose renderer has ended holds no document that could take an article, so the page
    // file is loaded.
    EXPECT_FALSE(tookInPlace());
    EXPECT_EQ(evaluate(u"document.getElementById('article-body').textContent.trim()"_s).toString(), u"二"_s);
}

TEST_F(ReaderBridgeTest, ADocumentThatCannotTakeAnArticleIsReplacedByALoad)
{
    // The warm view shows a page without the reader's script.
    const QString folder = support_ + u"/Lumora/articles/plain"_s;
    QDir().mkpath(folder);
    QFile plain(folder + u"/page.html"_s);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("<!DOCTYPE html><html><body>plain</body></html>");
    plain.close();
    open(folder + u"/page.html"_s);
    // Waits for the finish alone, as this page has no kernel and will never say "ready".
    ASSERT_TRUE(waitUntil([this] { return pageFinished_ > 0; }));
    runTask(bridge_->dispose());
    bridge_.reset();

    pageFinished_ = 0;
    rawMessages_.clear();
    openArticle(pageOf(u"<p>正文</p>"_s), defaultOptions());
    // "ready" arriving once confirms it: a new document started the kernel instead of the plain
    // one being reused.
    EXPECT_FALSE(tookInPlace());
    EXPECT_EQ(messages("ready").size(), 1u);
    EXPECT_EQ(pageFinished_, 1);
    EXPECT_EQ(evaluate(u"document.getElementById('article-body').textContent.trim()"_s).toString(),
              u"正文"_s);
}

TEST_F(ReaderBridgeTest, AnArticleSentBehindAHandOverThatFailsHalfwayNeverReachesTheHalfSwappedPage)
{
    openArticle(pageOf(u"<p>第一篇</p>"_s), defaultOptions());
    // The document takes the new key, then fails while swapping.
    run(u"window.swapArticle = function () { throw new Error('swap broke'); };"_s);
    runTask(bridge_->dispose());
    bridge_.reset();

    pageFinished_ = 0;
    rawMessages_.clear();
    open(writePage(pageOf(u"<p>第二篇</p>"_s), support_ + u"/Lumora/articles/a2"_s));
    // At this point the bridge still expects the document to take the article, which is what makes
    // the load call below travel behind the hand-over.
    ASSERT_TRUE(bridge_->takesInPlace());
    const QString load = readerScriptCall(
        u"loadArticle", Json::array({nullptr, defaultOptions(), Json::array(), 0, Json::array()}));
    // The call is cancelled and not kept for the reloaded page, so the caller has to send the
    // article again once waitForArticlePage returns.
    EXPECT_THROW(run(load), ReaderScriptCancelled);

    // The page file is loaded instead, and takes the article as a first page does.
    waitForArticlePage();
    // The answer changed from true to false when the hand-over failed; a caller that asked earlier
    // must not rely on it.
    EXPECT_FALSE(bridge_->takesInPlace());
    EXPECT_EQ(pageFinished_, 1);
    run(load);
    EXPECT_EQ(evaluate(u"document.getElementById('article-body').textContent.trim()"_s).toString(),
              u"第二篇"_s);
    EXPECT_EQ(evaluate(u"document.documentElement.classList.contains('orlo-ready')"_s).toBool(), true);
}

TEST_F(ReaderBridgeTest, TwoPagesOpenAtOnceHaveAViewEachAndOneIsKept)
{
    open(writePage(pageOf(u"<p>一</p>"_s)));
    // The second bridge is opened with empty hooks, so nothing from its page lands in this test's
    // lists or counters.
    std::unique_ptr<ReaderWebViewBridge> second = runTask(createWebViewReaderBridge(
        pool(), {}, support_, writePage(pageOf(u"<p>二</p>"_s), support_ + u"/Lumora/articles/a2"_s)));
    QPointer<QWidget> firstView = bridge_->buildView();
    QPointer<QWidget> secondView = second->buildView();
    EXPECT_NE(firstView, secondView);

    runTask(bridge_->dispose());
    runTask(second->dispose());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both views are given back, but the pool keeps a single idle one and lets the other be
    // deleted.
    EXPECT_EQ(pool().idleCount(), 1);
    // For two booleans "not equal" is an exclusive or, true when one pointer is null and the other
    // is not. Which view survives is left open.
    EXPECT_TRUE(firstView.isNull() != secondView.isNull()) << "exactly one view is kept";
}

TEST_F(ReaderBridgeTest, WhatAReplacedPageStillSendsNeverReachesTheNextBridge)
{
    // The first page keeps posting and writing, and says goodbye as it is replaced.
    const QString folder = support_ + u"/Lumora/articles/chatty"_s;
    QDir().mkpath(folder);
    QFile script(folder + u"/chatty.js"_s);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Posting every 2 ms makes it likely that something is in flight at the moment of the change,
    // and the pagehide handler sends at the last possible moment.
    script.write("setInterval(function () { appBridge.postMessage(JSON.stringify({type: 'tick'}));"
                 " console.error('tick'); }, 2);"
                 "window.addEventListener('pagehide', function () {"
                 " appBridge.postMessage(JSON.stringify({type: 'stale'})); console.error('stale'); });");
    script.close();
    QFile page(folder + u"/page.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!DOCTYPE html><html><head><script src=\"chatty.js\"></script></head><body>x</body></html>");
    page.close();
    open(folder + u"/page.html"_s);
    // Six ticks have to arrive first, which proves that the page is talking before its bridge is
    // taken away.
    waitForMessage("tick", 5);
    runTask(bridge_->dispose());
    bridge_.reset();

    // Cleared after disposal, so whatever is in the lists later came through the next bridge's
    // hooks.
    rawMessages_.clear();
    console_.clear();
    pageFinished_ = 0;
    openArticle(pageOf(u"<p>下一篇</p>"_s), defaultOptions());
    // A round trip through the new page gives leftovers of the old one time to arrive before their
    // absence is checked.
    waitForPageTasks();
    EXPECT_TRUE(messages("tick").empty());
    EXPECT_TRUE(messages("stale").empty());
    EXPECT_FALSE(console_.join(u"\n"_s).contains(u"tick"_s)) << console_.join(u"\n"_s).toStdString();
    EXPECT_FALSE(console_.join(u"\n"_s).contains(u"stale"_s)) << console_.join(u"\n"_s).toStdString();
    EXPECT_EQ(messages("ready").size(), 1u);
    EXPECT_EQ(pageFinished_, 1);
    EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(ReaderBridgeTest, AScriptStillWaitingWhenItsBridgeGoesEndsCancelled)
{
    openArticle(pageOf(u"<p>text</p>"_s), defaultOptions());
    // The script keeps the page busy for 400 ms, so its answer cannot be there when dispose runs.
    QCoro::Task<> busy = bridge_->runJavaScript(u"var t = Date.now(); while (Date.now() - t < 400) {}"_s);
    runTask(bridge_->dispose());
    // The waiting caller is released with an exception of its own type, so it can tell an article
    // being closed from a script that failed.
    EXPECT_THROW(runTask(std::move(busy)), ReaderScriptCancelled);
    EXPECT_THROW(run(u"1;"_s), ReaderScriptCancelled);
}

TEST_F(ReaderBridgeTest, BackgroundIsPaintedAtOnce)
{
    openArticle(pageOf(u"<p>text</p>"_s), defaultOptions());
    // The browser gives colours back in decimal: 0xF7 is 247, 0xF1 is 241 and 0xE3 is 227. Both
    // the root element and the body must carry it.
    runTask(bridge_->setBackgroundColor(QColor(0xF7, 0xF1, 0xE3)));
    EXPECT_EQ(evaluate(u"document.documentElement.style.background"_s).toString(), u"rgb(247, 241, 227)"_s);
    EXPECT_EQ(evaluate(u"document.body.style.background"_s).toString(), u"rgb(247, 241, 227)"_s);
}

TEST_F(ReaderBridgeTest, ArticleMarkupRunsNoScriptEvenUnfiltered)
{
    // Each way in reports itself through the channel, which would outlive a replaced document.
    const QString report = u"appBridge.postMessage(JSON.stringify({type: 'pwned', via: '%1'}))"_s;
    ReaderPageContent content;
    // Seven routes are tried: a script element, an image's error handler, an svg's load handler, a
    // javascript link, a script inside an iframe, a click handler and a form action.
    content.bodyHtml = u"<p>before</p>\n<script>"_s + report.arg(u"script"_s) +
                       u"</script>\n"
                       u"<img id=\"bad-img\" src=\"missing.png\" onerror=\""_s +
                       report.arg(u"onerror"_s) +
                       u"\">\n"
                       u"<svg onload=\""_s +
                       report.arg(u"svg"_s) +
                       u"\"><circle r=\"2\"></circle></svg>\n"
                       u"<p><a id=\"js-link\" href=\"javascript:"_s +
                       report.arg(u"link"_s) +
                       u"\">click me</a></p>\n"
                       u"<iframe srcdoc=\"<script>parent."_s +
                       report.arg(u"iframe"_s) +
                       u"</script>\"></iframe>\n"
                       u"<p onclick=\""_s +
                       report.arg(u"onclick"_s) +
                       u"\" id=\"clicky\">tap</p>\n"
                       u"<form action=\"javascript:"_s +
                       report.arg(u"form"_s) + u"\"><button id=\"submit\">go</button></form>"_s;
    // Loaded as a new document, then taken in place by it as the next article.
    pool().clear();
    // On the second turn the warm document takes the same markup as a new article, so insertion
    // into a live page is covered as well as parsing on load.
    for (const QString& folder : QStringList{articleDir(), support_ + u"/Lumora/articles/a2"_s}) {
        SCOPED_TRACE(folder.toStdString());
        if (bridge_)
            runTask(bridge_->dispose());
        pageFinished_ = 0;
        open(writePage(content, folder));
        waitForArticlePage();
        run(readerScriptCall(u"loadArticle",
                             Json::array({nullptr, defaultOptions(), Json::array(), 0, Json::array()})));

        // These three routes need a user action; the others would have fired while the article was
        // loading.
        click(u"#js-link"_s);
        click(u"#clicky"_s);
        click(u"#submit"_s);
        waitForPageTasks();

        // The streamed text is evaluated just when the check fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(messages("pwned").empty()) << messages("pwned").front().dump();
        EXPECT_TRUE(
            evaluate(u"!!document.getElementById('orlo-page') && !!document.getElementById('clicky')"_s)
                .toBool())
            << "the page was replaced";
        // Expects the first folder in both turns, because taking an article in place leaves the
        // document's address alone. The query is cut off before comparing.
        EXPECT_EQ(evaluate(u"location.href.split('?')[0]"_s).toString(),
                  QUrl::fromLocalFile(articleDir() + u"/render.html"_s).toString());
        EXPECT_THAT(openedLinks_, IsEmpty());
        EXPECT_THAT(errors_, IsEmpty());
        // The kernel itself ran, once: the policy lets the page script through and nothing else.
        EXPECT_EQ(messages("ready").size(), 1u);
    }
    EXPECT_TRUE(tookInPlace());
}

TEST_F(ReaderBridgeTest, ThePageReadsItsOwnFolderAndTheReaderFolderOnly)
{
    // The server would answer any path with success, so a remote picture that stays missing was
    // stopped before the request went out.
    FakeHttpServer server;
    server.on("GET", "/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "image/png");
    });
    writePng(articleDir() + u"/images/inside.png"_s);
    writePng(support_ + u"/reader/fonts/shared.png"_s);
    writePng(support_ + u"/Lumora/articles/other/images/neighbour.png"_s);
    writePng(home_.makeFolder(u"private"_s) + u"/secret.png"_s);
    // The link's own path lies inside the article folder, but its target does not, so a check on
    // the name alone would allow it.
    QFile::link(home_.path() + u"/private/secret.png"_s, articleDir() + u"/images/link.png"_s);

    ReaderPageContent content;
    // From "support/Lumora/articles/a1" three steps up lead to the support folder, so the shared
    // picture resolves to "support/reader/fonts/shared.png". The neighbour lies under the support
    // folder too, but in another article's folder.
    content.bodyHtml = u"<p><img id='inside' src='images/inside.png'></p>"
                       u"<p><img id='shared' src='../../../reader/fonts/shared.png'></p>"
                       u"<p><img id='neighbour' src='../other/images/neighbour.png'></p>"
                       u"<p><img id='secret' src='"_s +
                       QUrl::fromLocalFile(home_.path() + u"/private/secret.png"_s).toString() +
                       u"'></p><p><img id='link' src='images/link.png'></p>"
                       u"<p><img id='remote' src='"_s +
                       server.url(u"/pixel.png"_s).toString() + u"'></p>"_s;
    openArticle(content, defaultOptions());
    // The flag is set whether fetch succeeds or fails; it says that the attempt is over, and the
    // server's request list says how it went.
    run(u"window.__fetched = false; fetch('"_s + server.url(u"/fetch"_s).toString() +
        u"').catch(function () {}).then(function () { window.__fetched = true; });"_s);
    ASSERT_TRUE(waitUntil([this] {
        // complete turns true for a failed image as well, so this waits for all six to be settled
        // without saying which ones loaded.
        return evaluate(u"window.__fetched && Array.prototype.every.call(document.images, function (i) { "
                        u"return i.complete; })"_s)
            .toBool();
    }));
    // The page marks a refused image once it has heard of the refusal.
    ASSERT_TRUE(waitUntil([this] {
        return evaluate(u"document.getElementById('remote').classList.contains('orlo-img-missing')"_s)
            .toBool();
    }));

    // naturalWidth is 0 for an image that could not be loaded and 8 for those writePng made at its
    // default size.
    const auto width = [this](const QString& id) {
        return evaluate(u"document.getElementById('"_s + id + u"').naturalWidth"_s).toInt();
    };
    EXPECT_EQ(width(u"inside"_s), 8);
    EXPECT_EQ(width(u"shared"_s), 8);
    EXPECT_EQ(width(u"neighbour"_s), 0);
    EXPECT_EQ(width(u"secret"_s), 0);
    EXPECT_EQ(width(u"link"_s), 0);
    EXPECT_EQ(width(u"remote"_s), 0);
    EXPECT_THAT(server.requests(), IsEmpty());
    EXPECT_TRUE(
        evaluate(u"document.getElementById('remote').classList.contains('orlo-img-missing')"_s).toBool());
}

TEST_F(ReaderBridgeTest, LinksOpenInTheBrowserAndThePageStays)
{
    ReaderPageContent content;
    // The links cover each kind of target: web addresses, mail, a relative page, a local file, a
    // new window and an anchor within the page.
    content.bodyHtml = uR"(<p><a id="web" href="https://example.org/post?id=7#top">web</a>
<a id="plain" href="http://example.org/">plain</a>
<a id="mail" href="mailto:a@example.org">mail</a>
<a id="relative" href="other.html">relative</a>
<a id="file" href="file:///etc/hostname">file</a>
<a id="blank" href="https://example.org/new" target="_blank">new window</a></p>
<h2 id="section">Section</h2>
<p><a id="anchor" href="#section">jump</a> <a id="last" href="https://example.org/last">last</a></p>)"_s;
    openArticle(content, defaultOptions());
    const QString page = evaluate(u"location.href"_s).toString();

    // The links are taken in the order they were clicked: once the last one has reached the
    // browser, every earlier one has been opened or refused.
    for (const QString& id : {u"#web"_s, u"#mail"_s, u"#relative"_s, u"#file"_s, u"#blank"_s, u"#plain"_s,
                              u"#anchor"_s, u"#last"_s})
        click(id);
    // The last link is a web address that must be opened, so its arrival marks the end even though
    // some earlier clicks leave no trace.
    ASSERT_TRUE(waitUntil([this] {
        return !openedLinks_.isEmpty() && openedLinks_.last() == QUrl(u"https://example.org/last"_s);
    }));
    waitForPageToCatchUp();

    // Of eight clicks four reach the browser, in click order: web, blank, plain, last. Mail,
    // relative and file links are refused, and the anchor is handled within the page.
    EXPECT_THAT(openedLinks_,
                ElementsAre(QUrl(u"https://example.org/post?id=7#top"_s), QUrl(u"https://example.org/new"_s),
                            QUrl(u"http://example.org/"_s), QUrl(u"https://example.org/last"_s)));
    // Even the jump to the section leaves the address unchanged, without a fragment.
    EXPECT_EQ(evaluate(u"location.href"_s).toString(), page);
    EXPECT_THAT(errors_, IsEmpty());
    EXPECT_TRUE(messages("tap").empty()) << "a link is not a tap";
    // Qualified, because the fixture's own messages, which reads the page's posts, hides the one
    // that reads the log.
    const std::vector<std::string> logged = LoggedTest::messages("ReaderWeb", "debug");
    EXPECT_THAT(logged, ::testing::Contains("open link in browser: https://example.org/post"));
    for (const std::string& line : logged)
        EXPECT_THAT(line, ::testing::Not(HasSubstr("id=7"))) << "links are logged without their query";
}

TEST_F(ReaderBridgeTest, RefusedRequestsAreLoggedOncePerPageWithTheirCount)
{
    // An article whose images were never saved: their folder is missing, so every one is refused.
    ReaderPageContent content;
    for (int i = 0; i < 300; ++i)
        content.bodyHtml += u"<p><img src='images/%1.png?token=t0psecret'></p>"_s.arg(i);
    content.bodyHtml +=
        u"<p><img src='"_s + QUrl::fromLocalFile(home_.path() + u"/outside.png"_s).toString() + u"'></p>"_s;
    openArticle(content, defaultOptions());
    ASSERT_TRUE(waitUntil([this] {
        return evaluate(u"Array.prototype.every.call(document.images, function (i) { return i.complete; })"_s)
            .toBool();
    }));
    // The page's own requests are counted when it has loaded; a later one is counted apart.
    const auto blockedLines = [] {
        // Read anew on each call, so the wait below can watch for the line to appear.
        std::vector<std::string> blocked;
        for (const std::string& line : LoggedTest::messages("ReaderWeb", "debug")) {
            if (line.find("blocked") != std::string::npos)
                blocked.push_back(line);
        }
        return blocked;
    };
    // The 301 refusals of the load end up in a single line, since one line each would flood the
    // log.
    ASSERT_TRUE(waitUntil([&] { return blockedLines().size() == 1; }));
    // Refused (and counted) before the page hears of it.
    run(u"var late = new Image(); late.onerror = function () { window.__lateRefused = true; };"
        u" late.src = '../other/x.png?sid=1';"_s);
    // Seeing the image's error first makes sure that the late refusal has been counted before the
    // bridge is disposed.
    ASSERT_TRUE(waitUntil([this] { return evaluate(u"window.__lateRefused === true"_s).toBool(); }));
    runTask(bridge_->dispose());
    bridge_.reset();
    // The late refusal is looked for after the bridge is gone and pending deletions are done, so
    // that a count written at the end of the page is in the log.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::vector<std::string> blocked;
    for (const std::string& line : LoggedTest::messages("ReaderWeb", "debug")) {
        // Checked on each line and not just the blocked ones: an image's query must not reach the
        // log at all.
        EXPECT_THAT(line, ::testing::Not(HasSubstr("t0psecret")));
        if (line.find("blocked") != std::string::npos)
            blocked.push_back(line);
    }
    const std::string folder = QUrl::fromLocalFile(articleDir()).toString().toStdString();
    // One line for the load and one for the late request; a third would mean that a refusal was
    // logged on its own.
    ASSERT_EQ(blocked.size(), 2u);
    // 300 pictures in the missing folder and one outside it make 301. Just the start of the
    // address is compared, as any of the 300 may be refused first.
    EXPECT_THAT(blocked[0], ::testing::StartsWith("blocked 301 requests, first: " + folder + "/images/"));
    // From the article's folder, "../other/x.png?sid=1" resolves to "articles/other/x.png", logged
    // without its query. The count starts again at 1 after the first line.
    EXPECT_EQ(blocked[1],
              "blocked 1 requests, first: " +
                  QUrl::fromLocalFile(support_ + u"/Lumora/articles/other/x.png"_s).toString().toStdString());
}

} // namespace
