// The selection layer on the real web view: a passage selected on the page reaches the reader,
// the bubble shows over it, and "划线" draws the mark in the page.

#include "app/core/platform/reader_web_page.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs the reader screen fixture against real web views, which it takes from a pool shared by the
// whole suite.
class ReaderSelectionWebViewTest : public ReaderScreenTest {
protected:
    static void SetUpTestSuite() { pool_ = std::make_unique<ReaderWebViewPool>(); }
    // The pool is released here and not left to static destruction, since web engine objects must
    // be gone before the application object.
    static void TearDownTestSuite() { pool_.reset(); }

    std::unique_ptr<ReaderScreen> openInWebView(const Article& article)
    {
        // Only the bridge factory is replaced; the other services stay those of the fixture, so
        // the test can look into the same stores.
        ReaderScreenServices real = services();
        real.bridgeFactory = webViewReaderBridges(*pool_);
        auto screen = std::make_unique<ReaderScreen>(pushed(article), real);
        screen->resize(900, 680);
        screen->show();
        return screen;
    }

    // Turns the asynchronous runJavaScript into a blocking call by running the event loop until
    // the answer arrives. An invalid QVariant means that there is no web view or that the wait ran
    // out; toInt() reads it as 0, so polling simply goes on.
    QVariant evaluate(ReaderScreen& screen, const QString& expression)
    {
        auto* view = qobject_cast<QWebEngineView*>(screen.pageView());
        if (!view)
            return {};
        // Shared with the callback, which may still fire after the wait has run out and this
        // function has returned. A local captured by reference would then be gone.
        auto result = std::make_shared<std::optional<QVariant>>();
        view->page()->runJavaScript(expression, 0, [result](const QVariant& value) { *result = value; });
        if (!waitFor([&] { return result->has_value(); }))
            return {};
        return result->value_or(QVariant());
    }

    static inline std::unique_ptr<ReaderWebViewPool> pool_;
};

TEST_F(ReaderSelectionWebViewTest, ASelectedPassageIsMarkedInThePage)
{
    const Article saved = await(repository_.saveManual(
        u"慢读"_s, u"# 慢读\n\n第一段，讲为什么要慢一点读。\n\n第二段，讲怎么做。\n"_s));
    auto screen = openInWebView(saved);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() || screen->error(); }, 60s));
    ASSERT_FALSE(screen->error().has_value());

    // The user selects "慢一点读" in the first paragraph.
    evaluate(*screen, uR"(
        (function () {
          var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          while (walker.nextNode()) {
            var at = walker.currentNode.data.indexOf('慢一点读');
            if (at < 0) continue;
            var range = document.createRange();
            range.setStart(walker.currentNode, at);
            range.setEnd(walker.currentNode, at + 4);
            var selection = window.getSelection();
            selection.removeAllRanges();
            selection.addRange(range);
            return true;
          }
          return false;
        })())"_s);
    // The page reports its selection asynchronously, so the reader learns of it some time after
    // the script has returned.
    ASSERT_TRUE(waitFor([&] { return screen->tools().selection->selection().has_value(); }, 20s));
    EXPECT_EQ(screen->tools().selection->selection()->text, u"慢一点读"_s);
    EXPECT_GE(screen->tools().selection->selection()->startPos.block, 0);
    ReaderSelectionBubble* bubble = screen->tools().selection->bubble();
    ASSERT_TRUE(bubble->isVisible());
    // The arrow points at the passage: the column stands just above or below its rectangle.
    const QRectF rect = screen->tools().selection->selection()->rect;
    const QRect column = bubble->column()->geometry();
    EXPECT_TRUE(column.bottom() <= rect.top() || column.top() >= rect.bottom());

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(bubble->action(u"划线"_s), Qt::LeftButton);
    // Checked without waiting: the click itself must add the highlight to the list. Only the
    // drawing in the page and the write to the store come later.
    ASSERT_FALSE(screen->highlights().list().isEmpty());
    const QString id = screen->highlights().list().front().id;
    // Selects by the highlight's id, so no other mark in the page can satisfy the wait.
    const QString marks = u"document.querySelectorAll('span.orlo-hl[data-hl-id=\"%1\"]').length"_s.arg(id);
    ASSERT_TRUE(waitFor([&] { return evaluate(*screen, marks).toInt() > 0; }, 20s));
    std::cout << "[ timing ] 划线 to mark drawn: " << timer.elapsed() << " ms\n";
    // Marking the passage also clears the browser's own selection, which would otherwise lie over
    // the mark.
    EXPECT_EQ(evaluate(*screen, u"window.getSelection().toString()"_s).toString(), QString());
    // The store is read only after pending writes are done, or the count could still be 0.
    waitForWrites();
    EXPECT_EQ(await(annotationStore_.highlightsOf(saved.id)).size(), 1);
}
