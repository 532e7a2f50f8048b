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
