#include "tests/support/fake_clock.h"

#include "account/src/log/unified_log.h"

class FakeClock::Handle final : public ClockTimer {
public:
    explicit Handle(std::weak_ptr<Entry> entry)
        : entry_(std::move(entry))
    {}
    ~Handle() override
    {
        if (auto entry = entry_.lock())
            entry->callback = nullptr;
    }

private:
    std::weak_ptr<Entry> entry_;
};

FakeClock::FakeClock(QDateTime start)
    : now_(std::move(start))
{}

FakeClock::~FakeClock()
{
    // The log is process-wide and may still hold this clock from a test that is ending.
    UnifiedLog::releaseClockForTesting(*this);
}

std::unique_ptr<ClockTimer> FakeClock::startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>(Entry{std::move(callback)});
    timers_.emplace(now_.toMSecsSinceEpoch() + delay.count(), entry);
    return std::make_unique<Handle>(entry);
}

int FakeClock::liveTimers() const
{
    int live = 0;
    for (const auto& [due, entry] : timers_)
        live += entry->callback ? 1 : 0;
    return live;
}

void FakeClock::advance(std::chrono::milliseconds step)
{
    const qint64 target = now_.toMSecsSinceEpoch() + step.count();
    while (!timers_.empty() && timers_.begin()->first <= target) {
        auto [due, entry] = *timers_.begin();
        timers_.erase(timers_.begin());
        now_ = QDateTime::fromMSecsSinceEpoch(due);
        // A cancelled timer keeps its slot with no callback.
        if (auto callback = std::move(entry->callback))
            callback();
    }
    now_ = QDateTime::fromMSecsSinceEpoch(target);
}
