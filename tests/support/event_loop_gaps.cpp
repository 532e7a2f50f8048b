/*
 * Times the distance between timer beats and keeps the longest, in processor time and in wall
 * time.
 */
#include "tests/support/event_loop_gaps.h"

#include "tests/support/cpu_time.h"

EventLoopGaps::EventLoopGaps()
{
    QObject::connect(&beat_, &QTimer::timeout, &beat_, [this] { onBeat(); });
    beat_.setInterval(5);
    // Both starting marks are set before the timer runs, giving the first beat a baseline.
    sinceBeat_.start();
    atBeat_ = threadCpuTime();
    beat_.start();
}

void EventLoopGaps::onBeat()
{
    longestWall_ = std::max(longestWall_, sinceBeat_.restart());
    const std::chrono::milliseconds now = threadCpuTime();
    if (now - atBeat_ > longest_) {
        longest_ = now - atBeat_;
        if (onLonger_)
            onLonger_();
    }
    atBeat_ = now;
    ++beats_;
}
