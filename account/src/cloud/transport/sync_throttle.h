#pragma once

#include "account/src/cloud/transport/cloud_rate_limit.h"
#include "account/src/utils/clock.h"

#include <QCoro/QCoroTask>
#include <functional>

// Spaces the storage requests of the sync runs of one credential: request starts at least
// `intervalMs` apart, twice that after a rate-limit answer until a request succeeds, and the run
// ends with CloudRateLimitedException when `maxConsecutiveRateLimits` answers in a row were rate
// limits. Shared by every engine of the credential (they run one after the other), so the
// pacing and the count span all of them and carry from one run to the next. UI thread only.
class SyncThrottle {
public:
    static constexpr int kDefaultIntervalMs = 700;
    static constexpr int kDefaultMaxConsecutiveRateLimits = 3;

    // `intervalMs` 0 switches pacing off. `clock` gives "now" and the waits.
    explicit SyncThrottle(Clock& clock, int intervalMs = kDefaultIntervalMs,
                          int maxConsecutiveRateLimits = kDefaultMaxConsecutiveRateLimits);
    SyncThrottle(const SyncThrottle&) = delete;
    SyncThrottle& operator=(const SyncThrottle&) = delete;

    // Completes when the caller may start its request; the request's start is taken as now.
    [[nodiscard]] QCoro::Task<> pace();
    // The request succeeded: the rate-limit count starts again.
    void noteSuccess();
    // The request got a rate-limit answer; throws CloudRateLimitedException when this one makes
    // the count reach the maximum.
    void noteRateLimit();

    // One paced request: pace, run it, note its outcome; its value, or its own error (unless the
    // rate-limit count ran out: then CloudRateLimitedException).
    template <typename T>
    [[nodiscard]] QCoro::Task<T> paced(std::function<QCoro::Task<T>()> request);

    int intervalMs() const { return intervalMs_; }
    int consecutiveRateLimits() const { return consecutiveRateLimits_; }
    // When the last paced request started, in ms since the epoch (0 before the first).
    qint64 lastRequestAtMs() const { return lastRequestAtMs_; }

private:
    Clock& clock_;
    int intervalMs_;
    int maxConsecutiveRateLimits_;
    qint64 lastRequestAtMs_ = 0;
    int consecutiveRateLimits_ = 0;
};

template <typename T>
QCoro::Task<T> SyncThrottle::paced(std::function<QCoro::Task<T>()> request)
{
    co_await pace();
    std::exception_ptr failure;
    try {
        T value = co_await request();
        noteSuccess();
        co_return value;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isRateLimitError(failure))
        noteRateLimit();
    std::rethrow_exception(failure);
}
