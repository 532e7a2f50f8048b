#include "account/src/cloud/transport/sync_throttle.h"

#include <QTimer>
#include <coroutine>
#include <memory>

namespace {

// Suspends until `delay` has passed on `clock`. The resumption is posted to the event loop, so
// the coroutine never runs on inside the timer's own callback (which would destroy the timer
// while it is firing).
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

} // namespace

SyncThrottle::SyncThrottle(Clock& clock, int intervalMs, int maxConsecutiveRateLimits)
    : clock_(clock)
    , intervalMs_(intervalMs)
    , maxConsecutiveRateLimits_(maxConsecutiveRateLimits)
{}

QCoro::Task<> SyncThrottle::pace()
{
    if (intervalMs_ <= 0)
        co_return;
    const qint64 wait = consecutiveRateLimits_ > 0 ? 2 * qint64(intervalMs_) : qint64(intervalMs_);
    const qint64 elapsed = clock_.nowMs() - lastRequestAtMs_;
    if (elapsed < wait) {
        ClockSleep sleep(clock_, std::chrono::milliseconds(wait - elapsed));
        co_await std::move(sleep);
    }
    lastRequestAtMs_ = clock_.nowMs();
}

void SyncThrottle::noteSuccess()
{
    consecutiveRateLimits_ = 0;
}

void SyncThrottle::noteRateLimit()
{
    ++consecutiveRateLimits_;
    if (consecutiveRateLimits_ >= maxConsecutiveRateLimits_)
        throw CloudRateLimitedException(consecutiveRateLimits_);
}
