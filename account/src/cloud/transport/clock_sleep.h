#pragma once

#include "account/src/utils/clock.h"

#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

// Suspends a coroutine until `delay` has passed on `clock`: `co_await ClockSleep(clock, delay)`
// with a named local. The resumption is posted to the event loop, so the coroutine never runs on
// inside the timer's own callback (which would destroy the timer while it is firing).
class ClockSleep {
public:
    ClockSleep(Clock& clock, std::chrono::milliseconds delay)
        : clock_(clock)
        , delay_(delay)
    {}

    bool await_ready() const noexcept { return delay_.count() <= 0; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        timer_ = clock_.startTimer(delay_, [waiting] {
            QTimer::singleShot(std::chrono::milliseconds(0), [waiting] { waiting.resume(); });
        });
    }
    void await_resume() noexcept {}

private:
    Clock& clock_;
    std::chrono::milliseconds delay_;
    std::unique_ptr<ClockTimer> timer_;
};
