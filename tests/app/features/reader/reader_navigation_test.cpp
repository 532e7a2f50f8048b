/*
 * Runs openArticleReader against a shown window and the fixture's repository, and checks when a
 * reader page appears, what it was given and when the call ends. The openings are started detached
 * and wrapped by follow, which raises a shared flag once the awaited call has returned, so a test
 * can tell a closed reader from one still open. The services passed in carry a scripted capture
 * step: two flags decide its answer and whether it stores a body, and it logs the ids it was asked
 * for. A test sets those flags before it starts the opening.
 */
#include "account/src/async/detached_task.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_navigation.h"
#include "app/features/reader/reader_screen_layers.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QPointer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Follows one openArticleReader call to its end.
struct Opening {
    bool done = false;
};

// Both parameters are taken by value, so the coroutine frame owns them after the caller has
// returned. done is set only when the awaited task returns normally; an exception leaves it false.
QCoro::Task<> follow(QCoro::Task<> opening, std::shared_ptr<Opening> state)
{
    co_await std::move(opening);
    state->done = true;
}

} // namespace

class ReaderNavigationTest : public ReaderScreenTest {
protected:
    ReaderNavigationTest()
    {
        window_.resize(1000, 720);
        window_.show();
    }

    ReaderNavigationServices navigation()
    {
        ReaderNavigationServices services;
        services.repository = &repository_;
        services.screen = this->services();
        services.captureOriginal = [this](QWidget*, Article article) -> QCoro::Task<bool> {
            // Logged before the first co_await, so a request counts even when nothing is stored
            // and the answer is false.
            captureRequests_.append(article.id);
            // Storing a body and answering true are separate, so a test can script a capture that
            // claims success and still leaves the article without a body.
            if (captureFills_) {
                const QString body = u"# 抓到了\n\n正文。\n"_s;
                co_await repository_.updateContent(article.id, body);
            }
            const bool answer = captureAnswer_;
            co_return answer;
        };
        return services;
    }

    // Starts openArticleReader and lets it run as far as it goes at once.
    std::shared_ptr<Opening> openReader(const Article& article, ArticleReaderRequest request = {})
    {
        auto state = std::make_shared<Opening>();
        startDetached(follow(openArticleReader(&window_, article, std::move(request), navigation()), state),
                      u"Test"_s);
        waitForWrites();
        // done may still be false here: with a reader open, the call ends only after its page has
        // gone.
        return state;
    }

    // Searches the window afresh on each call, so it gives null before a reader opens and again
    // once its page is destroyed.
    ReaderRoute* route() const { return window_.findChild<ReaderRoute*>(); }

    Article bareArticle(const QString& id, const QString& url)
    {
        ArticleRow row = liveRow(id);
        row.url = url;
        // No content path is what makes the article bare; the url then decides whether there is a
        // page to capture from.
        row.contentPath = std::nullopt;
        insert(row);
        // Read back through the repository, so the tests pass an article as it is stored. The
        // dereference relies on the insert having stored this id.
        return *await(repository_.byId(id));
    }

    QWidget window_;
    QStringList captureRequests_;
    bool captureAnswer_ = false;
    bool captureFills_ = false;
};

TEST_F(ReaderNavigationTest, ThePushedReaderCoversTheWindowAndEscapeClosesIt)
{
    const Article article = saveArticle();
    const auto opening =
        openReader(article, {.initialScrollPercent = 0.3, .initialSearchQuery = std::nullopt});
    // QPointer turns null when the page is destroyed, so the wait below can watch for the close
    // without touching a deleted object.
    QPointer<ReaderRoute> page = route();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->geometry(), window_.rect());
    window_.resize(1100, 760);
    EXPECT_TRUE(waitFor([&] { return page->geometry() == window_.rect(); }, std::chrono::seconds(10),
                        "the reader to follow the window's size"));
    EXPECT_EQ(page->screen()->config().anchorPercent, 0.3);
    EXPECT_FALSE(page->screen()->config().embedded);

    load(*page->screen());
    // 0.5 differs from the 0.3 the reader opened at, so the value checked at the end can't be the
    // starting position. Going back right after the message checks that closing doesn't lose it.
    post(*pageOf(*page->screen()), {{"type", "progress"}, {"percent", 0.5}});
    page->systemBack();
    ASSERT_TRUE(waitFor([&] { return page.isNull() && opening->done; }));
    waitForWrites();
    EXPECT_DOUBLE_EQ(stored(article.id)->readProgress, 0.5);
}

TEST_F(ReaderNavigationTest, TheBackButtonClosesThePushedReader)
{
    const auto opening = openReader(saveArticle());
    QPointer<ReaderRoute> page = route();
    ASSERT_NE(page, nullptr);
    load(*page->screen());
    page->screen()->layers().topBar->button(ReaderTopBar::Button::back)->click();
    EXPECT_TRUE(waitFor([&] { return page.isNull() && opening->done; }));
}

struct CaptureCase {
    const char* name;
    friend void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }
    bool answer;
    bool fills;
    // Needs a true answer and a stored body together; a true answer with fills false opens
    // nothing.
    bool opens;
};

class ReaderNavigationCapture : public ReaderNavigationTest,
                                public testing::WithParamInterface<CaptureCase> {};

TEST_P(ReaderNavigationCapture, AnArticleWithoutBodyGoesToTheSourcePageFirst)
{
    const CaptureCase& c = GetParam();
    captureAnswer_ = c.answer;
    captureFills_ = c.fills;
    const Article article = bareArticle(u"bare-http"_s, u"https://example.com/post"_s);
    const auto opening = openReader(article);
    // Stops at whichever comes first, the end of the call or a page. Waiting for done alone would
    // time out in the case that opens a reader.
    ASSERT_TRUE(waitFor([&] { return opening->done || route() != nullptr; }));
    EXPECT_EQ(captureRequests_, QStringList{article.id});
    if (!c.opens) {
        EXPECT_TRUE(opening->done);
        EXPECT_EQ(route(), nullptr);
        return;
    }
    ReaderRoute* page = route();
    ASSERT_NE(page, nullptr);
    // The reader gets the article as read again, with its new body.
    EXPECT_TRUE(page->screen()->config().article.contentPath.has_value());
    EXPECT_NE(load(*page->screen()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderNavigationCapture,
                         testing::Values(CaptureCase{"notCaptured", false, false, false},
                                         CaptureCase{"capturedButStillWithoutBody", true, false, false},
                                         CaptureCase{"captured", true, true, true}),
                         [](const testing::TestParamInfo<CaptureCase>& info) {
                             // gtest builds the test name from this, so it must be unique in the
                             // suite and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(ReaderNavigationTest, WithoutACaptureScreenNothingIsCapturedAndNoReaderOpens)
{
    const Article article = bareArticle(u"bare-web"_s, u"https://example.com/a"_s);
    // openReader always passes the services with a capture step, so this test builds its own and
    // clears that step before starting the call.
    ReaderNavigationServices services = navigation();
    services.captureOriginal = nullptr;
    auto state = std::make_shared<Opening>();
    startDetached(follow(openArticleReader(&window_, article, {}, services), state), u"Test"_s);
    waitForWrites();
    EXPECT_TRUE(state->done);
    EXPECT_EQ(route(), nullptr);
}

TEST_F(ReaderNavigationTest, AnArticleWithoutBodyOrWebAddressOpensWithTheReason)
{
    // With no url there is nothing to capture, so the capture step must be skipped and the reader
    // opened anyway, to show the error with a way back.
    const auto opening = openReader(bareArticle(u"bare-local"_s, QString()));
    EXPECT_TRUE(captureRequests_.isEmpty());
    ReaderRoute* page = route();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->screen()->error().has_value(); }));
    EXPECT_EQ(page->screen()->layers().errorView->message(), ReaderScreen::kBodyMissingMessage);
    EXPECT_TRUE(page->screen()->layers().errorView->backButton()->isVisible());
}
