/*
 * Checks that a coroutine awaiting through boundTo() goes on only while its owner object lives. In
 * the tests that delete an owner, a QPromise gate keeps the work suspended, the owner is deleted,
 * the gate opens, and runTask() takes the coroutine to its end. endOf() sorts the way a run ended
 * into an Ends value, and the shared Trace tells which code ran, since a deleted owner can no
 * longer be asked. The last test awaits work that has already finished and needs no gate.
 */
#include "account/src/async/owner_bound.h"
#include "tests/support/task_runner.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// What the awaited work did; it outlives the owner.
struct Trace {
    bool workDone = false;
    // Set by load() and save() after their await, so it stays false when they are stopped there.
    bool resumed = false;
    // Set in the catch block of loadShowingErrors(); refresh() sets it too, to show that it went
    // on past its await.
    bool caught = false;
};

// Starts at once and suspends at the gate. The parameters are taken by value because they must
// live in the coroutine frame after the caller has returned.
QCoro::Task<int> valueWork(QFuture<void> gate, bool fail, std::shared_ptr<Trace> trace)
{
    co_await gate;
    trace->workDone = true;
    if (fail)
        throw std::invalid_argument("bad id");
    co_return 7;
}

// The same work behind a task without a value; an exception of valueWork() passes through the
// await.
QCoro::Task<> voidWork(QFuture<void> gate, bool fail, std::shared_ptr<Trace> trace)
{
    QCoro::Task<int> running = valueWork(std::move(gate), fail, std::move(trace));
    co_await std::move(running);
}

// An owner whose coroutines write to their own members after the await: were they to resume
// after the owner is gone, the address sanitizer would see it.
class Owner : public QObject {
public:
    explicit Owner(std::shared_ptr<Trace> trace)
        : trace_(std::move(trace))
    {}

    QCoro::Task<int> load(QFuture<void> gate, bool fail)
    {
        // Copied into the frame before the await, so the trace does not depend on the owner's
        // member afterwards.
        std::shared_ptr<Trace> trace = trace_;
        QCoro::Task<int> loading = valueWork(std::move(gate), fail, trace);
        const int value = co_await boundTo(this, std::move(loading));
        loaded_ = value;
        trace->resumed = true;
        co_return value;
    }

    QCoro::Task<> save(QFuture<void> gate, bool fail)
    {
        std::shared_ptr<Trace> trace = trace_;
        QCoro::Task<> saving = voidWork(std::move(gate), fail, trace);
        co_await boundTo(this, std::move(saving));
        saved_ = true;
        trace->resumed = true;
    }

    // The usual screen: a failure the user is told about.
    QCoro::Task<> loadShowingErrors(QFuture<void> gate)
    {
        // The work is told to fail here, so the await ends in an exception whether the owner lives
        // or not. The catch block writes to a member and must therefore not run for a deleted
        // owner.
        std::shared_ptr<Trace> trace = trace_;
        try {
            QCoro::Task<int> loading = valueWork(std::move(gate), true, trace);
            const int value = co_await boundTo(this, std::move(loading));
            loaded_ = value;
        } catch (const std::exception&) {
            shownError_ = true;
            trace->caught = true;
        }
    }

    // A coroutine that awaits another one of the same owner, bound or not.
    QCoro::Task<> refresh(QFuture<void> gate, bool bound)
    {
        // Two awaits are stacked: load() is bound to the owner itself, and this one is bound only
        // on request. If both went on, load() would store 7 and this coroutine then 8.
        std::shared_ptr<Trace> trace = trace_;
        QCoro::Task<int> inner = load(std::move(gate), false);
        int value = 0;
        if (bound)
            value = co_await boundTo(this, std::move(inner));
        else
            value = co_await std::move(inner);
        loaded_ = value + 1;
        trace->caught = true;
    }

    int loaded_ = 0;
    bool saved_ = false;
    bool shownError_ = false;

private:
    std::shared_ptr<Trace> trace_;
};

// A caller with no owner of its own.
QCoro::Task<> awaitValue(QCoro::Task<int> loading)
{
    // Gives the value task the same type as save(), so one variable can hold either, and checks
    // the 7 on the way.
    const int value = co_await std::move(loading);
    EXPECT_EQ(value, 7);
}

// How a run ended: normally, with an OwnerGone that carries no failure, with one that carries the
// work's exception, or with the work's exception itself.
enum class Ends { value, ownerGone, ownerGoneAfterAFailure, taskError };

// Runs the function and maps its ending to Ends. An exception of another type is not mapped and
// leaves this function.
Ends endOf(const std::function<void()>& run)
{
    try {
        run();
        return Ends::value;
    } catch (const OwnerGone& gone) {
        if (!gone.workFailure())
            return Ends::ownerGone;
        // The carried exception is rethrown to check that its type and text are still those thrown
        // by valueWork().
        try {
            std::rethrow_exception(gone.workFailure());
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "bad id");
        }
        return Ends::ownerGoneAfterAFailure;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "bad id");
        return Ends::taskError;
    }
}

} // namespace

// Crosses value or void task, owner kept or deleted, and success or failure, eight rows in all.
TEST(OwnerBoundTest, ResumesOnlyWhileTheOwnerLives)
{
    const struct {
        const char* name;
        bool voidTask;
        bool deleteOwner;
        bool fail;
        Ends ends;
    } cases[] = {
        {"value, owner alive", false, false, false, Ends::value},
        {"void, owner alive", true, false, false, Ends::value},
        {"value, owner deleted", false, true, false, Ends::ownerGone},
        {"void, owner deleted", true, true, false, Ends::ownerGone},
        // The task's own exception passes through unchanged while the owner lives...
        {"value fails, owner alive", false, false, true, Ends::taskError},
        {"void fails, owner alive", true, false, true, Ends::taskError},
        // ...and rides in OwnerGone once the owner is gone: a catch block may use the owner too.
        {"value fails, owner deleted", false, true, true, Ends::ownerGoneAfterAFailure},
        {"void fails, owner deleted", true, true, true, Ends::ownerGoneAfterAFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto trace = std::make_shared<Trace>();
        auto* owner = new Owner(trace);
        QPromise<void> gate;
        gate.start();
        QCoro::Task<> running;
        if (c.voidTask)
            running = owner->save(gate.future(), c.fail);
        else
            running = awaitValue(owner->load(gate.future(), c.fail));
        // Shows that the work is really suspended at the gate; otherwise the owner would be
        // deleted too late to matter.
        EXPECT_FALSE(trace->workDone);
        if (c.deleteOwner)
            delete owner;
        gate.finish();

        EXPECT_EQ(endOf([&] { runTask(std::move(running)); }), c.ends);
        EXPECT_TRUE(trace->workDone) << "the task runs to its end either way";
        EXPECT_EQ(trace->resumed, c.ends == Ends::value);
        // Only a living owner may be read. When the work fails, loaded_ stays 0 and saved_ false,
        // which matches an ending other than value.
        if (!c.deleteOwner) {
            EXPECT_EQ(c.voidTask ? owner->saved_ : (owner->loaded_ == 7), c.ends == Ends::value);
            // Deleted only after the run, because the coroutine still uses the owner until then.
            delete owner;
        }
    }
}

// OwnerGone must not be caught as std::exception, or a usual error handler would touch the deleted
// owner.
TEST(OwnerBoundTest, ACatchOfStandardErrorsLetsOwnerGonePass)
{
    auto trace = std::make_shared<Trace>();
    auto* owner = new Owner(trace);
    QPromise<void> gate;
    gate.start();
    QCoro::Task<> running = owner->loadShowingErrors(gate.future());
    delete owner;
    gate.finish();

    EXPECT_EQ(endOf([&] { runTask(std::move(running)); }), Ends::ownerGoneAfterAFailure);
    // Has to come before the second half, which shares this trace and sets the flag.
    EXPECT_FALSE(trace->caught);

    // With the owner alive the same block shows the task's error.
    Owner alive(trace);
    QPromise<void> second;
    second.start();
    QCoro::Task<> showing = alive.loadShowingErrors(second.future());
    second.finish();
    runTask(std::move(showing));
    EXPECT_TRUE(alive.shownError_);
}

// The owner dies while both load() and refresh() are suspended. OwnerGone ends load() and must
// then end refresh() as well, even where refresh() awaits it without boundTo().
TEST(OwnerBoundTest, AnAwaiterOfABoundCoroutineStopsWithIt)
{
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "outer await bound too" : "outer await unbound");
        auto trace = std::make_shared<Trace>();
        auto* owner = new Owner(trace);
        QPromise<void> gate;
        gate.start();
        QCoro::Task<> running = owner->refresh(gate.future(), bound);
        delete owner;
        gate.finish();

        // The inner OwnerGone passes through as it is, not as a failure of the inner work.
        EXPECT_EQ(endOf([&] { runTask(std::move(running)); }), Ends::ownerGone);
        EXPECT_TRUE(trace->workDone);
        EXPECT_FALSE(trace->resumed);
        EXPECT_FALSE(trace->caught) << "the outer coroutine went on after the inner one stopped";
    }
}

// A finished task must not cause a suspension, and a null owner counts as gone even though the
// value is ready.
TEST(OwnerBoundTest, AFinishedTaskIsNotWaitedFor)
{
    const struct {
        const char* name;
        bool nullOwner;
        Ends ends;
    } cases[] = {{"owner alive", false, Ends::value}, {"no owner", true, Ends::ownerGone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        const QObject* bound = c.nullOwner ? nullptr : &owner;
        bool resumed = false;
        // Keeps what the coroutine caught, so that endOf() can classify it later by rethrowing.
        std::exception_ptr error;
        // Runs to its end inside this call when the awaited task has nothing left to wait for.
        QCoro::Task<> running = [](const QObject* bound, bool* resumed,
                                   std::exception_ptr* error) -> QCoro::Task<> {
            // The state comes in as parameters, which the frame keeps. Captures would belong to
            // the temporary lambda object and be gone after this statement.
            try {
                QCoro::Task<int> finished = []() -> QCoro::Task<int> {
                    co_return 3;
                }();
                const int value = co_await boundTo(bound, std::move(finished));
                *resumed = value == 3;
            } catch (...) {
                *error = std::current_exception();
            }
        }(bound, &resumed, &error);
        // No event loop has run since the call, so being ready here means the coroutine never
        // suspended.
        EXPECT_TRUE(running.isReady());
        EXPECT_EQ(endOf([&] {
                      if (error)
                          std::rethrow_exception(error);
                  }),
                  c.ends);
        EXPECT_EQ(resumed, c.ends == Ends::value);
    }
}
