#include "tests/support/event_loop_gaps.h"

#include "tests/support/cpu_time.h"

EventLoopGaps::EventLoopGaps()
{
    QObject::connect(&beat_, &QTimer::timeout, &beat_, [this] { onBeat(); });
    beat_.setInterval(5);
    atBeat_ = threadCpuTime();
    beat_.start();
}

void EventLoopGaps::onBeat()
{
    const std::chrono::milliseconds now = threadCpuTime();
    longest_ = std::max(longest_, now - atBeat_);
    atBeat_ = now;
    ++beats_;
}
