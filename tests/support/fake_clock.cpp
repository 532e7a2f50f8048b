/*
 * Keeps time as a millisecond count that moves only in set() and advance(), and runs timer
 * callbacks on the thread that calls advance(). startTimer() files an entry under its due time and
 * returns a handle that refers to it weakly. Dropping the handle empties the callback but leaves
 * the slot, which advance() discards when it comes due.
 */
#include "tests/support/fake_clock.h"

#include "account/src/log/unified_log.h"

#include <QTimeZone>

class FakeClock::Handle final : public ClockTimer {
public:
    explicit Handle(std::weak_ptr<Entry> entry)
        : entry_(std::move(entry))
    {}
    ~Handle() override
    {
        // The lock fails once advance() has finished with the entry, so a handle may outlive its
        // timer.
        if (auto entry = entry_.lock())
            entry->callback = nullptr;
    }

private:
    std::weak_ptr<Entry> entry_;
};

FakeClock::FakeClock(QDateTime start)
{
    set(start);
}

FakeClock::~FakeClock()
{
    // The log is process-wide and may still hold this clock from a test that is ending.
    UnifiedLog::releaseClockForTesting(*this);
}

QDateTime FakeClock::now() const
{
    switch (form_.timeSpec()) {
    case Qt::LocalTime:
        return QDateTime::fromMSecsSinceEpoch(nowMs_);
    case Qt::TimeZone:
        return QDateTime::fromMSecsSinceEpoch(nowMs_, form_.timeZone());
    case Qt::UTC:
        return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC);
    case Qt::OffsetFromUTC:
        break;
    }
    return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::OffsetFromUTC, form_.offsetFromUtc());
}

void FakeClock::set(const QDateTime& now)
{
    nowMs_ = now.toMSecsSinceEpoch();
    form_ = now;
}

std::unique_ptr<ClockTimer> FakeClock::startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>(Entry{std::move(callback)});
    timers_.emplace(nowMs_ + delay.count(), entry);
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
    const qint64 target = nowMs_ + step.count();
    while (!timers_.empty() && timers_.begin()->first <= target) {
        // The entry is copied out and erased first, so its callback may start timers or drop its
        // own handle. At 1000, advance(500) fires a timer due at 1200; if that starts one of 100
        // ms, it fires too, at 1300.
        auto [due, entry] = *timers_.begin();
        timers_.erase(timers_.begin());
        nowMs_ = due;
        // A cancelled timer keeps its slot with no callback.
        if (auto callback = std::move(entry->callback))
            callback();
    }
    nowMs_ = target;
}
