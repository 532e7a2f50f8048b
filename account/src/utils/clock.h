#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

// A pending single-shot timer; destroying the handle cancels it.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// The one source of "now" and of delays for every service, so tests of debounces, expiry and
// day keys move time by hand instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // Local time.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Runs `callback` once on this thread's event loop after `delay`, unless the handle is gone.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                                 std::function<void()> callback) = 0;

    // The wall clock with Qt timers.
    static Clock& system();
};

// One repeating timer on a Clock: `tick` runs every `interval` from start() until stop() or the
// ticker goes. Starting again replaces the running series, so there is never more than one.
class ClockTicker {
public:
    ClockTicker(Clock& clock, std::chrono::milliseconds interval, std::function<void()> tick);

    void start();
    void stop() { pending_.reset(); }
    bool isActive() const { return pending_ != nullptr; }

private:
    void arm();

    Clock& clock_;
    std::chrono::milliseconds interval_;
    std::function<void()> tick_;
    std::unique_ptr<ClockTimer> pending_;
    std::unique_ptr<ClockTimer> spent_;
};
