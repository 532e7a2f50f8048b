/*
 * Reports once that reading has begun, from a dwell timer that ran its full time or from a direct
 * call to engage. Pausing discards the time already dwelt, so resuming starts the whole dwell
 * again.
 */
#include "app/features/reader/reading_engagement.h"

#include "account/src/utils/clock.h"

using namespace Qt::StringLiterals;

QString readingEngagementSignalName(ReadingEngagementSignal signal)
{
    switch (signal) {
    case ReadingEngagementSignal::dwell:
        return u"dwell"_s;
    case ReadingEngagementSignal::scroll:
        return u"scroll"_s;
    case ReadingEngagementSignal::interact:
        return u"interact"_s;
    }
    // Reached only by a value outside the enum.
    return {};
}

ReadingEngagement::ReadingEngagement(std::chrono::milliseconds dwellTime, OnEngaged onEngaged, Clock& clock)
    : dwellTime_(dwellTime)
    , onEngaged_(std::move(onEngaged))
    , clock_(clock)
{}

ReadingEngagement::~ReadingEngagement() = default;

void ReadingEngagement::resumeDwell()
{
    if (isEngaged() || dwellTimer_)
        return;
    const quint64 generation = ++generation_;
    dwellTimer_ = clock_.startTimer(dwellTime_, [this, generation] {
        if (generation != generation_)
            return;
        // The handle of the timer that is firing goes in engage(); nothing below touches it.
        engage(ReadingEngagementSignal::dwell);
    });
}

void ReadingEngagement::pauseDwell()
{
    dwellTimer_.reset();
    ++generation_;
}

void ReadingEngagement::engage(ReadingEngagementSignal signal)
{
    if (isEngaged())
        return;
    // Recorded before the callback runs, so that a call to engage or resumeDwell from inside it
    // returns at once.
    engagedBy_ = signal;
    pauseDwell();
    if (onEngaged_)
        onEngaged_(signal);
}
