/*
 * Checks that coroutines waiting on a StartupReady are told true once markReady() is called and
 * false when the object is destroyed first. The waits run through waitInto, which writes the
 * answer into an optional owned by the test, so an empty optional means that wait is still
 * pending.
 */
#include "app/core/startup_ready.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Records how the wait ended.
QCoro::Task<> waitInto(StartupReady* ready, std::optional<bool>* outcome)
{
    // Once the wait has been started, nothing here touches ready again, so the test may destroy
    // the object while this coroutine is suspended.
    QCoro::Task<bool> waiting = ready->wait();
    *outcome = co_await std::move(waiting);
}

} // namespace

TEST(StartupReadyTest, EveryWaiterLearnsWhetherStartUpCompleted)
{
    const struct {
        const char* name;
        bool markReady;
        bool outcome;
    } cases[] = {
        {"marked ready", true, true},
        // The shell closed before its start-up completed: the waits end instead of hanging.
        {"destroyed first", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ready = std::make_unique<StartupReady>();
        std::optional<bool> first;
        std::optional<bool> second;
        QCoro::Task<> waitingFirst = waitInto(ready.get(), &first);
        QCoro::Task<> waitingSecond = waitInto(ready.get(), &second);
        EXPECT_FALSE(first || second);
        if (c.markReady)
            ready->markReady();
        else
            ready.reset();
        ASSERT_TRUE(waitFor([&] { return first && second; }, 2s, "both waits to end"));
        EXPECT_EQ(*first, c.outcome);
        EXPECT_EQ(*second, c.outcome);
    }
}

TEST(StartupReadyTest, AWaitAfterTheMarkEndsAtOnce)
{
    StartupReady ready;
    ready.markReady();
    std::optional<bool> outcome;
    QCoro::Task<> waiting = waitInto(&ready, &outcome);
    // Nothing runs an event loop between the call and this check, so the answer has to be there
    // when waitInto returns.
    EXPECT_EQ(outcome, std::optional<bool>(true));
}
