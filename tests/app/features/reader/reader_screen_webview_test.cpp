// The reader screen over the real web view and the real page: a thin end-to-end check that the
// page the reader builds loads, reports its reading and is saved.

#include "app/core/platform/reader_web_page.h"
#include "tests/app/features/reader/hostile_markdown.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <QWebEngineView>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString longMarkdown()
{
    QString markdown = u"# 一篇要读完的文章\n\n"_s;
    for (int i = 1; i <= 60; ++i)
        markdown += u"第 %1 段。慢慢读，读到最后一段，这篇文章就算读完了。\n\n"_s.arg(i);
    return markdown;
}

} // namespace

class ReaderScreenWebViewTest : public ReaderScreenTest {
protected:
    // The suite's warm views, kept from one test to the next as the app keeps them.
    static void SetUpTestSuite() { pool_ = std::make_unique<ReaderWebViewPool>(); }
    // The warm view goes before the web engine does.
    static void TearDownTestSuite() { pool_.reset(); }

    std::unique_ptr<ReaderScreen> openInWebView(const Article& article)
    {
        ReaderScreenServices real = services();
        real.bridgeFactory = webViewReaderBridges(*pool_);
        auto screen = std::make_unique<ReaderScreen>(pushed(article), real);
        screen->resize(900, 680);
        screen->show();
        return screen;
    }

    // The value of `expression` in the screen's page.
    QVariant evaluate(ReaderScreen& screen, const QString& expression)
    {
        auto* view = qobject_cast<QWebEngineView*>(screen.pageView());
        if (!view)
            return {};
        auto result = std::make_shared<std::optional<QVariant>>();
        view->page()->runJavaScript(expression, 0, [result](const QVariant& value) { *result = value; });
        if (!waitFor([&] { return result->has_value(); }))
            return {};
        return result->value_or(QVariant());
    }

    void runScript(ReaderScreen& screen, const QString& script)
    {
        ASSERT_NE(screen.bridge(), nullptr);
        await(screen.bridge()->runJavaScript(script));
    }

    static inline std::unique_ptr<ReaderWebViewPool> pool_;
};

TEST_F(ReaderScreenWebViewTest, ReadingToTheEndMarksTheArticleReadAndRecordsTheSession)
{
    const Article saved = await(repository_.saveManual(u"读完它"_s, longMarkdown()));
    auto screen = openInWebView(saved);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(screen->error().has_value()) << screen->error()->toStdString();
    ASSERT_NE(screen->pageView(), nullptr);
    EXPECT_TRUE(screen->pageView()->isVisible());

    runScript(*screen, u"window.scrollTo(0, document.documentElement.scrollHeight);"_s);
    ASSERT_TRUE(waitFor([&] { return screen->progress().progress() >= 0.98; }, std::chrono::seconds(20)));
    clock_.advance(1s);
    waitForWrites();
    EXPECT_EQ(stored(saved.id)->status, 2);
    EXPECT_GE(stored(saved.id)->readProgress, 0.98);

    clock_.advance(2min);
    screen.reset();
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleId, saved.id);
    EXPECT_EQ(rows[0].durationMs, 121'000);
}

TEST_F(ReaderScreenWebViewTest, ReopeningPutsThePageBackAtTheSavedPlace)
{
    const Article saved = await(repository_.saveManual(u"读一半"_s, longMarkdown()));
    await(repository_.updateReadProgress(saved.id, 1, 0.5));
    auto screen = openInWebView(*await(repository_.byId(saved.id)));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(screen->error().has_value());

    // The page holds its place while late layout (the fonts) settles, until the user moves it; it
    // reports where it stands once moved. With the fonts in, a turn of the wheel and a nudge of one
    // pixel show it opened half way down.
    ASSERT_TRUE(
        waitFor([&] { return evaluate(*screen, u"document.fonts.status"_s).toString() == u"loaded"_s; }));
    runScript(*screen, u"window.dispatchEvent(new WheelEvent('wheel')); window.scrollBy(0, 1);"_s);
    ASSERT_TRUE(waitFor([&] { return screen->progress().progressSeen(); }));
    EXPECT_NEAR(screen->progress().progress(), 0.5, 0.02);
}

TEST_F(ReaderScreenWebViewTest, AThreeMegabyteTableOpensAsPlainTextInThePage)
{
    // Unbounded, its page took minutes to build and then ran the page's renderer out of memory.
    const Article saved =
        await(repository_.saveManual(u"宽表"_s, u"前言。\n\n"_s + hostile_markdown::wideTable3m()));
    QElapsedTimer timer;
    timer.start();
    auto screen = openInWebView(saved);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, std::chrono::seconds(60)));
    std::cout << "[ timing ] 3 MB table article open in the web view: " << timer.elapsed() << " ms\n";
    ASSERT_FALSE(screen->error().has_value()) << screen->error()->toStdString();
    EXPECT_TRUE(screen->pageView()->isVisible());
    QFile page(screen->preparedPage().renderHtmlPath);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_EQ(html.count(u"已按纯文本显示"_s), 1);
    EXPECT_FALSE(html.contains(u"<td>"_s));
}

TEST_F(ReaderScreenWebViewTest, ArticlesOpenedInQuickSuccessionShareOneViewAndEndQuietly)
{
    std::vector<Article> articles;
    for (int i = 1; i <= 5; ++i)
        articles.push_back(await(repository_.saveManual(u"第 %1 篇"_s.arg(i), longMarkdown())));
    const int made = pool_->createdCount();

    // Each reader is left at another moment of its opening, as the next article is clicked: as
    // soon as it has a page, once the page has finished loading, once the page is being handed
    // the article (the reader logs the opening as it does), and after it shows.
    const auto handedOver = [this](ReaderScreen& s) {
        const std::string id = s.currentArticle().id.toStdString();
        for (const auto& opened : behaviors("reader_open")) {
            if (opened["input"]["articleId"] == id)
                return true;
        }
        return false;
    };
    const std::vector<std::function<bool(ReaderScreen&)>> leaveWhen = {
        [](ReaderScreen& s) { return s.bridge() != nullptr; },
        [](ReaderScreen& s) { return s.progress().articleStarted(); },
        [&](ReaderScreen& s) { return s.progress().articleStarted() && handedOver(s); },
        [](ReaderScreen& s) { return !s.isLoading(); },
    };
    std::unique_ptr<ReaderScreen> screen;
    for (std::size_t i = 0; i < leaveWhen.size(); ++i) {
        SCOPED_TRACE(i);
        // The column drops the reader before it makes the next.
        screen.reset();
        screen = openInWebView(articles[i]);
        ASSERT_TRUE(
            waitFor([&] { return leaveWhen[i](*screen) || screen->error(); }, std::chrono::seconds(60)));
        ASSERT_FALSE(screen->error().has_value()) << screen->error()->toStdString();
    }
    screen.reset();
    screen = openInWebView(articles.back());
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(screen->error().has_value());
    EXPECT_TRUE(waitFor([&] { return evaluate(*screen, u"document.title"_s).toString() == u"第 5 篇"_s; }));
    EXPECT_LE(pool_->createdCount() - made, 1);

    screen.reset();
    waitForWrites();
    for (const auto& record : records())
        EXPECT_NE(record.value("type", ""), "error") << record.dump();
}

TEST_F(ReaderScreenWebViewTest, APageThatCannotTakeTheNextArticleInPlaceStillShowsIt)
{
    const Article first = await(repository_.saveManual(u"第一篇"_s, longMarkdown()));
    const Article second = await(repository_.saveManual(u"第二篇"_s, u"# 第二篇\n\n另一篇文章的正文。\n"_s));
    auto screen = openInWebView(first);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(screen->error().has_value());
    // The page fails while swapping, after it has taken the next article's key.
    runScript(*screen, u"window.swapArticle = function () { throw new Error('swap broke'); };"_s);

    screen.reset();
    screen = openInWebView(second);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(screen->error().has_value()) << screen->error()->toStdString();
    EXPECT_EQ(evaluate(*screen, u"document.title"_s).toString(), u"第二篇"_s);
    EXPECT_TRUE(evaluate(*screen, u"document.getElementById('article-body').textContent"_s)
                    .toString()
                    .contains(u"另一篇文章的正文"_s));
    EXPECT_TRUE(evaluate(*screen, u"document.documentElement.classList.contains('orlo-ready')"_s).toBool());
}
