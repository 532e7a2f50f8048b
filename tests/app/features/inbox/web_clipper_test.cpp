/*
 * Runs the web clipper in a real web engine against a local HTTP server that plays the sites. A
 * clip is started detached and leaves its outcome in a shared ClipRun, or in an optional Article
 * when it goes through the repository; drive() then turns the event loop and moves the clipper's
 * fake clock until that outcome appears. The repository borrows the clipper, and the clipper's
 * pages use the profile, so the fixture takes them down in that order. Tests that need the login
 * wall set loginRequired_ before the first page load.
 */
#include "account/src/async/detached_task.h"
#include "app/features/inbox/clip/clip_view.h"
#include "app/features/inbox/clip/xhs_clip_site.h"
#include "app/features/inbox/clip/zhihu_clip_site.h"
#include "app/features/inbox/web_clipper.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

// The fake sites live under sub-domains of "localhost", which the web view resolves to this machine
// by itself: its resolver rules would need spaces, which its flags from the environment cannot carry.

std::string clipPage(const std::string& title, const std::string& body)
{
    // Title and body go in unescaped, so that the script elements in a body reach the page as
    // scripts.
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
           body + "</body></html>";
}

// The answer names its question only by id, so the title has to be looked up under "questions".
// The three votes and the bold word come back in the saved Markdown as "👍 3 赞同" and "**深**".
const std::string kZhihuAnswerData =
    R"({"initialState":{"entities":{"questions":{"1":{"title":"为什么要慢读"}},"answers":{"2":{"question":{"id":"1"},)"
    R"("author":{"name":"林间"},"createdTime":1709600820,"voteupCount":3,"content":"<p>因为<b>深</b>。</p>"}}}}})";

class WebClipperTest : public RepositoryTest {
protected:
    // Runs once, before the first fixture and its profile are built; the web engine reads these
    // variables when it starts, so setting them later would have no effect.
    static void SetUpTestSuite()
    {
        // Set by CTest already; here too, so the binary also runs by hand.
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    WebClipperTest()
    {
        window_.resize(900, 700);
        window_.show();
        serveSites();
    }

    // The order matters. The repository holds a pointer to the clipper and goes first; the wait
    // then turns the event loop so that deletions deferred to it can run; the profile goes last,
    // because a web engine profile must outlive the pages that use it.
    ~WebClipperTest() override
    {
        clipping_.reset();
        clipper_.reset();
        QTest::qWait(50);
        delete profile_;
    }

    QString zhihu(const QString& path, const QString& host = u"www"_s) const
    {
        return u"http://%1.zhihu.localhost:%2%3"_s.arg(host).arg(server_.port()).arg(path);
    }
    QString xhs(const QString& path) const
    {
        return u"http://www.xhs.localhost:%1%2"_s.arg(server_.port()).arg(path);
    }

    // The real sites' adapters, on the fake sites' addresses.
    QList<ClipSiteConfig> testSites() const
    {
        ClipSiteConfig note = xhsClipSite();
        note.matches = [](const QString& url) {
            return QUrl(url).host().endsWith(u".xhs.localhost"_s);
        };
        note.homeUrl = xhs(u"/"_s);
        ClipSiteConfig answers = zhihuClipSite();
        answers.matches = [](const QString& url) {
            return QUrl(url).host().endsWith(u".zhihu.localhost"_s);
        };
        answers.homeUrl = zhihu(u"/"_s);
        answers.sameSiteDomains = QStringList{u"zhihu.localhost"_s};
        return {note, answers};
    }

    void serveSites()
    {
        // One server answers for all the host names, so routes differ by path alone and "/" is the
        // home page of both sites.
        server_.on("GET", "/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(clipPage("首页", "<p>home</p>"), "text/html; charset=utf-8");
        });
        server_.on("GET", R"(/question/1/answer/2)",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       // The wall depends on the cookie alone: once the page has set z_c0=1, the
                       // same address answers with the article.
                       if (loginRequired_ &&
                           request.get_header_value("Cookie").find("z_c0=1") == std::string::npos) {
                           response.set_redirect("/signin");
                           return;
                       }
                       response.set_content(clipPage("为什么要慢读 - 知乎",
                                                     "<script id=\"js-initialData\" type=\"text/json\">" +
                                                         kZhihuAnswerData + "</script><p>正文</p>"),
                                            "text/html; charset=utf-8");
                   });
        server_.on("GET", "/signin", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(clipPage("登录知乎", "<p>扫码登录</p>"), "text/html; charset=utf-8");
        });
        server_.on("GET", "/p/7", [](const httplib::Request&, httplib::Response& response) {
            // Here "entities" is at the top level, without the "initialState" around it that the
            // answer page has, so the two pages cover both shapes of the data.
            const std::string data =
                R"({"entities":{"articles":{"7":{"title":"专栏一篇","author":{"name":"专"},)"
                R"("created":1709600820,"voteupCount":0,"content":"<p>专栏正文</p>"}}}})";
            response.set_content(
                clipPage("专栏", "<script id=\"js-initialData\" type=\"text/json\">" + data + "</script>"),
                "text/html; charset=utf-8");
        });
        // Carries no js-initialData script, so there is never an article to extract and the clip
        // can only run into its time-out.
        server_.on("GET", "/stuck", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(clipPage("加载中", "<p>稍等</p>"), "text/html; charset=utf-8");
        });
        server_.on("GET", "/explore/n1", [this](const httplib::Request&, httplib::Response& response) {
            const std::string image = server_.url(u"/img/1.png"_s).toString().toStdString();
            // A JavaScript object rather than JSON: keys are bare and strings single-quoted, so it
            // has to be run by the page. The title is empty, which makes the note take "春日" from
            // the first line of its text. Both image entries hold the same address, and the
            // expected note shows it once.
            const std::string state =
                "{note:{firstNoteId:'n1',noteDetailMap:{n1:{note:{title:'',desc:'## 春日\\n慢走',"
                "type:'normal',time:1709600820000,user:{nickname:'小林'},imageList:[{urlDefault:'" +
                image + "'},{url:'" + image + "'}]}}}}}";
            response.set_content(clipPage("笔记", "<script>window.__INITIAL_STATE__=" + state + ";</script>"),
                                 "text/html; charset=utf-8");
        });
        // Answers with a normal success status, so the clipper has to tell from the page itself
        // that the note is gone.
        server_.on("GET", "/gone", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(clipPage("", "<p>当前笔记暂时无法浏览</p>"), "text/html; charset=utf-8");
        });
        server_.on("GET", "/img/1.png", [](const httplib::Request&, httplib::Response& response) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            response.set_content(bytes.toStdString(), "image/png");
        });
    }

    // Built on first use and then kept, so the repository and the tests look at the same active
    // clips.
    WebClipper& clipper()
    {
        if (!clipper_) {
            clipper_ = std::make_unique<WebClipper>(clipClock_, WebClipperOptions{testSites(), profile_});
            clipper_->setHostContext(&window_);
        }
        return *clipper_;
    }

    // After `done`, either `result` is set or `error` holds the message of the WebClipException.
    struct ClipRun {
        std::optional<ParseResult> result;
        QString error;
        bool done = false;
    };

    // The address and the run are held by value, so they live as long as the coroutine; the
    // clipper is a reference and must outlast it. Another kind of exception would skip the last
    // line and leave `done` false, which a waiting test sees as a time-out.
    static QCoro::Task<> runClip(WebClipper& clipper, QString url, std::shared_ptr<ClipRun> run)
    {
        try {
            QCoro::Task<ParseResult> clipping = clipper.clip(std::move(url));
            run->result = co_await std::move(clipping);
        } catch (const WebClipException& error) {
            run->error = error.msg();
        }
        run->done = true;
    }

    std::shared_ptr<ClipRun> startClip(const QString& url)
    {
        auto run = std::make_shared<ClipRun>();
        startDetached(runClip(clipper(), url, run), u"test"_s);
        return run;
    }

    // Lets the pages load for real while the clipper's own time moves `step` at each turn.
    bool drive(const std::function<bool()>& done,
               std::chrono::milliseconds step = std::chrono::milliseconds(100), int realLimitMs = 30'000)
    {
        QElapsedTimer real;
        real.start();
        while (!done()) {
            if (real.elapsed() > realLimitMs)
                return false;
            // A turn takes about 20 ms of real time, so with the default step the clipper's clock
            // runs roughly five times too fast. The limit is measured on the real clock, so a page
            // that hangs still ends the wait with false.
            QTest::qWait(20);
            clipClock_.advance(step);
        }
        return true;
    }

    // A repository over the test's database whose saves go through the clipper.
    ArticleRepository& clippingRepository()
    {
        if (!clipping_)
            clipping_ = std::make_unique<ArticleRepository>(
                *database_, std::make_unique<ParseService>(network_, ParseServiceOptions{}),
                ArticleRepositoryServices{preferences_, bus_, millis_, network_},
                ArticleRepositoryOptions{
                    .dataDirResolver = [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); },
                    .clipper = &clipper()});
        return *clipping_;
    }

    // `repository` and `out` are references: the caller has to keep both alive until the save
    // ends, which the tests do by driving until `out` has a value.
    static QCoro::Task<> saveInto(ArticleRepository& repository, QString url, std::optional<Article>& out)
    {
        QCoro::Task<Article> saving = repository.saveFromUrl(std::move(url));
        out = co_await std::move(saving);
    }

    // Null with no clip or with several, so a polling test can read it as "not yet".
    ClipView* onlyClip()
    {
        const QList<ClipView*> clips = clipper().activeClips();
        return clips.size() == 1 ? clips.first() : nullptr;
    }

    FakeHttpServer server_;
    FakeClock clipClock_;
    QWidget window_;
    // Built without a storage name, so it is off the record: a sign-in cookie set in one test is
    // gone in the next.
    QWebEngineProfile* profile_ = new QWebEngineProfile();
    std::unique_ptr<WebClipper> clipper_;
    std::unique_ptr<ArticleRepository> clipping_;
    bool loginRequired_ = false;
};

TEST_F(WebClipperTest, AZhihuAnswerIsSavedWithItsVotesAndItsMarkdown)
{
    std::optional<Article> saved;
    ArticleRepository& saving = clippingRepository();
    startDetached(saveInto(saving, zhihu(u"/question/1/answer/2"_s), saved), u"test"_s);
    ASSERT_TRUE(drive([&] { return saved.has_value(); }));
    EXPECT_EQ(saved->source, ArticleSource::Zhihu);
    EXPECT_EQ(saved->title, u"为什么要慢读"_s);
    ASSERT_TRUE(saved->contentPath);
    QFile content(*saved->contentPath);
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(content.readAll()), u"👍 3 赞同\n\n因为**深**。"_s);
    // The page's view is released once its article has been handed over.
    EXPECT_TRUE(clipper().activeClips().isEmpty());
}

TEST_F(WebClipperTest, AXiaohongshuNoteAndAColumnArticleRunSideBySide)
{
    const auto note = startClip(xhs(u"/explore/n1"_s));
    // Both clips start before the clock moves, so they overlap.
    const auto column = startClip(zhihu(u"/p/7"_s, u"zhuanlan"_s));
    ASSERT_TRUE(drive([&] { return note->done && column->done; }));
    ASSERT_TRUE(note->result) << note->error.toStdString();
    EXPECT_EQ(note->result->title, u"春日"_s);
    EXPECT_EQ(note->result->author, u"小林"_s);
    EXPECT_EQ(note->result->content,
              u"## 春日\n慢走\n\n![]("_s + server_.url(u"/img/1.png"_s).toString() + u')');
    ASSERT_TRUE(column->result) << column->error.toStdString();
    EXPECT_EQ(column->result->title, u"专栏一篇"_s);
    // With zero votes there is no line about votes ahead of the text.
    EXPECT_EQ(column->result->content, u"专栏正文"_s);
}

TEST_F(WebClipperTest, FailsAtOnceForAnUnknownSiteOrWithoutAWindow)
{
    const auto unknown = startClip(u"https://example.com/a"_s);
    // waitFor() leaves the clipper's clock alone, so the refusal cannot be the end of a time-out.
    ASSERT_TRUE(waitFor([&] { return unknown->done; }));
    EXPECT_EQ(unknown->error, u"暂不支持的剪藏站点：https://example.com/a"_s);

    // The site is known this time, but setHostContext() was not called, so there is no window to
    // load the page in.
    WebClipper early(clipClock_, WebClipperOptions{testSites(), profile_});
    auto run = std::make_shared<ClipRun>();
    startDetached(runClip(early, zhihu(u"/p/7"_s), run), u"test"_s);
    ASSERT_TRUE(waitFor([&] { return run->done; }));
    EXPECT_EQ(run->error, u"剪藏通道未就绪，请稍后重试"_s);
}

TEST_F(WebClipperTest, AGonePageFailsWithTheDefaultHint)
{
    const auto gone = startClip(xhs(u"/gone"_s));
    ASSERT_TRUE(drive([&] { return gone->done; }));
    EXPECT_EQ(gone->error, u"链接已失效或不可访问（内容可能已删除）"_s);
}

TEST_F(WebClipperTest, APageThatStaysLoadingIsReloadedOnceThenFailsWithItsDiagnosis)
{
    const auto stuck = startClip(zhihu(u"/stuck"_s));
    // Past the first time-out: the article is loaded once more.
    ASSERT_TRUE(drive([&] { return clipClock_.now() >= QDateTime(QDate(2026, 1, 15), QTime(10, 0, 26)); },
                      std::chrono::milliseconds(250)));
    // The first time-out has led to a reload, not yet to a failure.
    EXPECT_FALSE(stuck->done);
    const std::size_t loadsBefore = server_.requests().size();
    ASSERT_TRUE(drive([&] { return stuck->done; }, std::chrono::milliseconds(250)));
    EXPECT_GT(server_.requests().size(), loadsBefore - 1);
    EXPECT_TRUE(stuck->error.startsWith(u"zhihu 页面加载超时，请重试（"_s)) << stuck->error.toStdString();
    // The diagnosis comes from the page: /stuck has no data script.
    EXPECT_TRUE(stuck->error.contains(u"\"hasInitialData\":false"_s)) << stuck->error.toStdString();
    int stuckLoads = 0;
    for (const RecordedRequest& request : server_.requests())
        stuckLoads += request.path == "/stuck" ? 1 : 0;
    EXPECT_EQ(stuckLoads, 2) << "one automatic reload";
}

TEST_F(WebClipperTest, ALoginWallShowsThePanelAndASignInCarriesOn)
{
    loginRequired_ = true;
    const auto run = startClip(zhihu(u"/question/1/answer/2"_s));
    ASSERT_TRUE(drive([&] {
        ClipView* clip = onlyClip();
        return clip && clip->loginPanel();
    }));
    ClipLoginPanel* panel = onlyClip()->loginPanel();
    // It rises into place over the whole window.
    EXPECT_TRUE(waitFor([&] { return panel->geometry() == window_.rect(); }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(run->done);

    // The user signs in on the page in the panel.
    onlyClip()->webView()->page()->runJavaScript(u"document.cookie='z_c0=1; path=/'; location.href='/';"_s);
    // The script's cookie is valid for the whole host, and its move to the home page leaves the
    // sign-in page. The clip then reaches the article without another call from the test.
    ASSERT_TRUE(drive([&] { return run->done; }));
    ASSERT_TRUE(run->result) << run->error.toStdString();
    EXPECT_EQ(run->result->title, u"为什么要慢读"_s);
    // The panel may already be gone or may still be on its way out, so its removal is waited for
    // only if needed.
    EXPECT_TRUE(window_.findChildren<ClipLoginPanel*>().isEmpty() ||
                waitFor([&] { return window_.findChildren<ClipLoginPanel*>().isEmpty(); }));
}

TEST_F(WebClipperTest, ClosingTheLoginPanelCancelsAndTheSaveKeepsTheBareLink)
{
    loginRequired_ = true;
    std::optional<Article> saved;
    ArticleRepository& saving = clippingRepository();
    startDetached(saveInto(saving, zhihu(u"/question/1/answer/2"_s), saved), u"test"_s);
    ASSERT_TRUE(drive([&] {
        ClipView* clip = onlyClip();
        return clip && clip->loginPanel();
    }));
    auto* close = onlyClip()->loginPanel()->findChild<QAbstractButton*>(u"clipLoginClose"_s);
    ASSERT_NE(close, nullptr);
    close->click();
    // saveInto() catches nothing, so a value here also shows that the cancelled clip did not
    // surface as an exception from the save.
    ASSERT_TRUE(drive([&] { return saved.has_value(); }));
    EXPECT_EQ(saved->source, ArticleSource::Link);
    EXPECT_FALSE(saved->contentPath);
    EXPECT_EQ(saved->excerpt, u"正文抓取失败，点开手动补"_s);
}

} // namespace
