#pragma once

#include "account/src/utils/clock.h"

#include <map>
#include <memory>

// A clock that moves only when told. Timers fire, in due order, during advance(). It holds an
// instant, shown in the form it was given (local time, UTC, an offset): a test that moves the
// process to another time zone changes how "now" reads, never when it is.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    ~FakeClock() override;

    QDateTime now() const override;
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override;

    void set(const QDateTime& now);
    // Moves time forward, firing every timer that falls due on the way at its own due time.
    void advance(std::chrono::milliseconds step);
    int pendingTimers() const { return static_cast<int>(timers_.size()); }
    // The pending timers whose handles are still held: those that would still fire.
    int liveTimers() const;

private:
    struct Entry {
        std::function<void()> callback;
    };
    class Handle;

    qint64 nowMs_ = 0;
    // The form of the time given last, for now().
    QDateTime form_;
    // Ordered by due time, then by start order.
    std::multimap<qint64, std::shared_ptr<Entry>> timers_;
};
