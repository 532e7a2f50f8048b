#include "app/core/startup_ready.h"

#include <QPointer>
#include <coroutine>
#include <utility>

// One open wait, in the frame of the coroutine that waits.
struct StartupReady::Waiter {
    StartupReady* owner;
    std::coroutine_handle<> caller = {};
    bool ready = false;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        caller = waiting;
        owner->waiters_.push_back(this);
    }
    bool await_resume() const noexcept { return ready; }
};

StartupReady::StartupReady(QObject* parent)
    : QObject(parent)
{}

StartupReady::~StartupReady()
{
    settle(false);
}

QCoro::Task<bool> StartupReady::wait()
{
    if (ready_)
        co_return true;
    Waiter waiter{this};
    const bool ready = co_await waiter;
    co_return ready;
}

void StartupReady::markReady()
{
    if (ready_)
        return;
    ready_ = true;
    QPointer<StartupReady> self(this);
    settle(true);
    // A waiter may have closed the shell.
    if (self)
        Q_EMIT ready();
}

void StartupReady::settle(bool ready)
{
    // Taken first: a waiter resumed here may destroy this.
    const std::vector<Waiter*> waiting = std::exchange(waiters_, {});
    for (Waiter* waiter : waiting)
        waiter->ready = ready;
    for (Waiter* waiter : waiting)
        waiter->caller.resume();
}
