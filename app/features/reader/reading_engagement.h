#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// What made an embedded reader count as being read.
enum class ReadingEngagementSignal { dwell, scroll, interact };

// "dwell", "scroll" or "interact", as logs carry them.
QString readingEngagementSignalName(ReadingEngagementSignal signal);

// Decides when the embedded desktop reader is really being read: after an uninterrupted dwell, or
// at the first scroll or interaction. Engages once; engaged is final for its life.
class ReadingEngagement {
public:
    using OnEngaged = std::function<void(ReadingEngagementSignal)>;

    ReadingEngagement(std::chrono::milliseconds dwellTime, OnEngaged onEngaged, Clock& clock);
    ~ReadingEngagement();
    ReadingEngagement(const ReadingEngagement&) = delete;
    ReadingEngagement& operator=(const ReadingEngagement&) = delete;

    // Starts the dwell timer unless engaged already or a dwell is running.
    void resumeDwell();
    // Stops a running dwell; a timer that was due already does nothing.
    void pauseDwell();
    // Engages with `signal` unless engaged already: the dwell stops, then onEngaged runs.
    void engage(ReadingEngagementSignal signal);

    std::chrono::milliseconds dwellTime() const { return dwellTime_; }
    // The signal that engaged; never reset.
    std::optional<ReadingEngagementSignal> engagedBy() const { return engagedBy_; }
    bool isEngaged() const { return engagedBy_.has_value(); }
    bool isDwelling() const { return dwellTimer_ != nullptr; }

private:
    std::chrono::milliseconds dwellTime_;
    OnEngaged onEngaged_;
    Clock& clock_;
    std::optional<ReadingEngagementSignal> engagedBy_;
    std::unique_ptr<ClockTimer> dwellTimer_;
    // Raised on every start and pause, so that a stale timer does nothing.
    quint64 generation_ = 0;
};
