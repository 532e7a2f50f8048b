/*
 * Spaces requests by the last start time and the current run of rate limits, which pace reads and
 * the two note methods change.
 */
#include "account/src/cloud/transport/sync_throttle.h"

#include "account/src/cloud/transport/clock_sleep.h"

SyncThrottle::SyncThrottle(Clock& clock, int intervalMs, int maxConsecutiveRateLimits)
    : clock_(clock)
    , intervalMs_(intervalMs)
    , maxConsecutiveRateLimits_(maxConsecutiveRateLimits)
{}

QCoro::Task<> SyncThrottle::pace()
{
    if (intervalMs_ <= 0)
        co_return;
    // With 700 ms and a preceding rate limit the gap is 1400 ms, so 500 ms elapsed leaves a 900 ms
    // sleep.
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
    // The count survives the throw, so another rate limit throws again until a success resets it.
    if (consecutiveRateLimits_ >= maxConsecutiveRateLimits_)
        throw CloudRateLimitedException(consecutiveRateLimits_);
}
