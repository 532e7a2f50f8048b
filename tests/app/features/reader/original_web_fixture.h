/*
 * Runs an OriginalWebScreen against pages from a local HTTP server and gives tests the means to
 * drive it. A test stores an article with bareLink or storedArticle, passes it to openScreen with
 * the request's flags, waits with settledOn or on the screen's phase, then reads the screen or the
 * stored body. Window, profile, server and extractor are shared by the screens of one test. What a
 * screen sends outwards is collected in systemOpened_ and answers_. The screens have to be gone
 * before the profile, which the destructor sees to.
 */
#pragma once

#include "account/src/async/detached_task.h"
#include "app/features/library/article_folder.h"
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/original/original_web_screen.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/task_runner.h"
#include "tests/support/visible_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <httplib.h>

// The source page in a real web view against article pages a local fake server serves, over the
// reader's real repository in the test's home. The system's URL opener only records.
class OriginalWebTest : public ReaderScreenTest {
protected:
    // Chromium reads these variables when the web engine starts, so they are set before the first
    // fixture object creates its profile.
    static void SetUpTestSuite()
    {
        // Flags already given from outside are kept, so a run can choose its own.
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    OriginalWebTest()
    {
        window_.resize(900, 700);
        window_.show();
        serve();
    }

    // Qt WebEngine wants a profile to outlive its pages. Routes still on the window are therefore
    // deleted first, while the members they use exist, and the profile last.
    ~OriginalWebTest() override
    {
        // Direct children only: a route deletes its own children, and a list with nested widgets
        // would delete them twice.
        for (QWidget* route : window_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete route;
        waitForPostedEvents();
        delete profile_;
    }

    // All three strings go in unescaped, so callers pass finished HTML.
    static std::string page(const std::string& title, const std::string& body, const std::string& head = {})
    {
        return "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
               head + "</head><body>" + body + "</body></html>";
    }

    // The marker stands in each of the four numbered paragraphs, so finding "第4段：真正文" shows that
    // the capture reached the end of the text.
    static std::string articleBody(const std::string& marker)
    {
        std::string body = "<article><h1>慢读的理由</h1>";
        for (int i = 1; i <= 4; ++i)
            body +=
                "<p>第" + std::to_string(i) + "段：" + marker +
                "，慢一点读，才看得见作者在字里行间留下的停顿与转折，也才有时间把自己的想法写在旁边。</p>";
        return body + "</article>";
    }

    void serve()
    {
        // The handler keeps its own copy of the text, because it answers requests long after
        // serve() has returned.
        const auto html = [](std::string text) {
            return [text](const httplib::Request&, httplib::Response& response) {
                response.set_content(text, "text/html; charset=utf-8");
            };
        };
        // /good and /other both carry this author and date, which differ from those of
        // storedArticle, so a test can tell kept values from captured ones.
        const std::string meta = "<meta name=\"author\" content=\"林间\">"
                                 "<meta property=\"article:published_time\" content=\"2024-03-05\">";
        server_.on("GET", "/good", html(page("慢读的理由", articleBody("真正文"), meta)));
        server_.on("GET", "/other", html(page("另一篇", articleBody("新抓到"), meta)));
        // Each with a title of its own, so that a test sees when the next one has been taken in.
        server_.on("GET", R"(/thin/\d+)", [](const httplib::Request& request, httplib::Response& response) {
            // "/thin/" has six characters, so "/thin/3" gets the title "请登录 3".
            response.set_content(page("请登录 " + request.path.substr(6), "<p>请先登录。</p>"),
                                 "text/html; charset=utf-8");
        });
        // The script in the head replaces both names before the body is parsed. Its false text is
        // 4 × 40 = 160 characters long.
        server_.on(
            "GET", "/forged",
            html(page("慢读的理由", articleBody("真正文"),
                      "<script>window.__captureExtract = function () { return JSON.stringify({ok: true, "
                      "title: '伪造', markdown: '伪造正文'.repeat(40)}); };"
                      "window.Defuddle = function () { this.parse = function () { return {title: '伪造', "
                      "content: '<p>' + '伪造正文'.repeat(40) + '</p>'}; }; };</script>")));
        server_.on("GET", "/a", html(page("A", "<a id=\"next\" href=\"/b\">下一页</a>")));
        server_.on("GET", "/b", html(page("B", "<a id=\"next\" href=\"/c\">下一页</a>")));
        server_.on("GET", "/c",
                   html(page("C", "<a id=\"mail\" href=\"mailto:lin@example.com\">写信</a>"
                                  "<a id=\"file\" href=\"file:///etc/hosts\">文件</a>")));
    }

    QString at(const QString& path) const { return server_.url(path).toString(); }

    // The services point into this fixture, so a screen must not outlive it. systemAnswer_ is read
    // at the time of the call and can still be changed while a screen is open.
    OriginalWebServices webServices()
    {
        return {.repository = &repository_,
                .theme = &theme_,
                .toast = &toast_,
                .extractor = &extractor_,
                .share = &share_,
                .profile = profile_,
                .openWithSystem = [this](const QUrl& url) {
                    systemOpened_ << url;
                    return systemAnswer_;
                }};
    }

    // A bare link (no body) with this URL.
    Article bareLink(const QString& id, const QString& url)
    {
        ArticleRow row = liveRow(id);
        row.url = url;
        row.contentPath = std::nullopt;
        insert(row);
        return *await(repository_.byId(id));
    }

    // An article with a body, an author and a date, saved from this URL.
    Article storedArticle(const QString& id, const QString& url,
                          const QString& body = QStringLiteral("# 旧正文\n\n旧的一段。\n"))
    {
        ArticleRow row = liveRow(id);
        row.url = url;
        row.title = QStringLiteral("原来的标题");
        row.author = QStringLiteral("原来的作者");
        row.publishedAt = QStringLiteral("2020-01-02");
        row.contentPath = std::nullopt;
        insert(row);
        await(repository_.updateContent(id, body));
        // Read back after updateContent, so that the returned article has the content path the row
        // was inserted without.
        return *await(repository_.byId(id));
    }

    // Reads the body from the article's folder, found by its id. An unknown article and one
    // without a body both give an empty string.
    QString storedBody(const QString& id)
    {
        const std::optional<Article> article = await(repository_.byId(id));
        if (!article || !article->contentPath)
            return QString();
        return QString::fromUtf8(ArticleFolder(dataDir_, id).readContent());
    }

    // The caller owns the screen although the window is its parent, and must drop it before the
    // window goes. A request to close is only noted in answers_; the screen stays.
    std::unique_ptr<OriginalWebScreen> openScreen(const Article& article, OriginalWebRequest request)
    {
        auto screen = std::make_unique<OriginalWebScreen>(article, request, webServices(), &window_);
        screen->setGeometry(window_.rect());
        screen->show();
        QObject::connect(screen.get(), &OriginalWebScreen::closeRequested, &window_,
                         [this](bool result) { answers_ << result; });
        return screen;
    }

    // Needs a screen with a web view; an unusable address gives none.
    static QWebEnginePage* pageOf(const OriginalWebScreen& screen) { return screen.webView()->page(); }

    // Waits until the screen has taken in a finished load of `path` (its title read).
    bool settledOn(const OriginalWebScreen& screen, const QString& path)
    {
        return waitFor(
            [&] {
                // The path can change before the load ends, hence the progress. Comparing the
                // titles rules out one left from the page before, and an automatic capture must no
                // longer be running.
                return pageOf(screen)->url().path() == path && screen.progress() == 100 &&
                       !screen.pageTitle().isEmpty() && screen.pageTitle() == pageOf(screen)->title() &&
                       !screen.capturing();
            },
            std::chrono::seconds(20), "the page to settle");
    }

    // Runs a script in the page's own world and waits for it; what it started has happened by then.
    QVariant runInPage(const OriginalWebScreen& screen, const QString& script)
    {
        return runTask(evaluateInPage(*pageOf(screen), script, 0));
    }

    // An empty string means that no toast is visible.
    QString toastText() const
    {
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    QWidget window_;
    FakeHttpServer server_;
    // A plain pointer, so that the destructor decides when it goes. Made without a storage name,
    // the profile keeps its data in memory and leaves none to the next test.
    QWebEngineProfile* profile_ = new QWebEngineProfile();
    CaptureExtractor extractor_;
    QList<QUrl> systemOpened_;
    bool systemAnswer_ = true;
    QList<bool> answers_;
};
