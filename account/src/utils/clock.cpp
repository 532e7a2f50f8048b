#include "account/src/utils/clock.h"

#include <QTimer>

namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(callback));
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                           std::function<void()> callback) override
    {
        return std::make_unique<QtClockTimer>(delay, std::move(callback));
    }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

ClockTicker::ClockTicker(Clock& clock, std::chrono::milliseconds interval, std::function<void()> tick)
    : clock_(clock)
    , interval_(interval)
    , tick_(std::move(tick))
{}

void ClockTicker::start()
{
    arm();
}

void ClockTicker::arm()
{
    pending_ = clock_.startTimer(interval_, [this] {
        // The firing timer is kept until the next tick: a timer must not die in its own callback.
        spent_ = std::move(pending_);
        // Armed before the tick runs, so a tick may stop the series for good.
        arm();
        tick_();
    });
}
