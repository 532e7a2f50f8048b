/*
 * Checks the controller through which outside code scrolls and refreshes whichever reader is
 * attached to it. A fake reader attaches a scroll hook and a refresh hook when constructed; scroll
 * requests end up as scripts recorded by its fake page, and refreshes as a counter. The tests
 * cover out-of-range fractions, a controller with no reader, a newer reader taking over from an
 * older one, and a reader destroyed without detaching. The controller is declared before its
 * readers, so it outlives them.
 */
#include "account/src/async/detached_task.h"
#include "app/features/reader/reader_embed_controller.h"
#include "tests/app/features/reader/fake_reader_bridge.h"
#include "tests/support/task_runner.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The reader's side as the screen binds it: a scroll hook that clamps and scripts the page while
// a page exists, and a refresh that takes a turn of the event loop.
class FakeReader : public QObject {
public:
    // Passes itself as the identity that detach and attachedReader later compare, and both hooks
    // capture this, so they may run only while the object lives.
    explicit FakeReader(ReaderEmbedController& controller)
    {
        controller.attach(
            this,
            [this](double fraction) {
                // The hook is synchronous but running a script is a coroutine, so it is started
                // detached. With the page gone the request is dropped.
                if (bridge)
                    startDetached(bridge->runJavaScript(readerScrollToPercentScript(fraction)), u"Test"_s);
            },
            [this]() { return refresh(); });
    }

    QCoro::Task<> refresh()
    {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(1ms);
        co_await turn;
        // Counted after the suspension, so the number rises only if the caller awaits the task to
        // its end and does not merely start it.
        ++refreshes;
    }

    // Held by pointer so a test can take the page away while the reader stays attached.
    std::unique_ptr<FakeReaderBridge> bridge = std::make_unique<FakeReaderBridge>();
    int refreshes = 0;
};

} // namespace

TEST(ReaderEmbedController, ScrollRequestsReachThePageClamped)
{
    ReaderEmbedController controller;
    FakeReader reader(controller);
    const struct {
        double asked;
        const char* script;
    } cases[] = {{1.7, "window.scrollToPercent(1.0);"},
                 {-0.3, "window.scrollToPercent(0.0);"},
                 {0.25, "window.scrollToPercent(0.25);"}};
    for (const auto& c : cases) {
        // Cleared per case, so the comparison also proves that one request yields exactly one
        // script: 1.7 gives only the call with 1.0.
        reader.bridge->clearScripts();
        controller.scrollToPercent(c.asked);
        EXPECT_EQ(reader.bridge->scripts(), QStringList{QString::fromUtf8(c.script)}) << c.asked;
    }

    reader.bridge.reset();
    controller.scrollToPercent(0.5);
    SUCCEED() << "a reader without a page ignores the request";
}

TEST(ReaderEmbedController, WithoutAReaderRequestsDoNothing)
{
    ReaderEmbedController controller;
    controller.scrollToPercent(0.5);
    // The short limit tells a task that finishes without a reader from one that waits for a reader
    // to appear.
    EXPECT_NO_THROW(runTask(controller.refreshAnnotations(), 100ms)) << "completes at once";
    EXPECT_EQ(controller.attachedReader(), nullptr);
}

TEST(ReaderEmbedController, RefreshRunsTheAttachedReadersReload)
{
    ReaderEmbedController controller;
    FakeReader reader(controller);
    runTask(controller.refreshAnnotations());
    EXPECT_EQ(reader.refreshes, 1);
}

TEST(ReaderEmbedController, OlderReaderGoingAwayLeavesTheNewerOne)
{
    ReaderEmbedController controller;
    auto older = std::make_unique<FakeReader>(controller);
    FakeReader newer(controller);
    // The older reader was already replaced when the newer one attached, so its late detach must
    // not clear the current attachment.
    controller.detach(older.get());
    older.reset();
    EXPECT_EQ(controller.attachedReader(), &newer);

    controller.scrollToPercent(0.5);
    EXPECT_EQ(newer.bridge->scripts().size(), 1);
    runTask(controller.refreshAnnotations());
    EXPECT_EQ(newer.refreshes, 1);

    controller.detach(&newer);
    controller.scrollToPercent(0.5);
    // Still 1, from the request made before the detach: the newer reader and its page are alive
    // but no longer reached.
    EXPECT_EQ(newer.bridge->scripts().size(), 1);
}

TEST(ReaderEmbedController, ReaderDestroyedWithoutDetachIsNoLongerCalled)
{
    ReaderEmbedController controller;
    auto reader = std::make_unique<FakeReader>(controller);
    // No detach comes first, so the controller itself has to notice that the object is gone before
    // calling hooks that captured it.
    reader.reset();
    controller.scrollToPercent(0.5);
    EXPECT_NO_THROW(runTask(controller.refreshAnnotations(), 100ms));
    EXPECT_EQ(controller.attachedReader(), nullptr);
}
