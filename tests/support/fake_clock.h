#pragma once

#include "account/src/utils/clock.h"

#include <map>
#include <memory>

// A clock that moves only when told. Timers fire, in due order, during advance().
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return now_; }
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override;

    void set(const QDateTime& now) { now_ = now; }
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

    QDateTime now_;
    // Ordered by due time, then by start order.
    std::multimap<qint64, std::shared_ptr<Entry>> timers_;
};
