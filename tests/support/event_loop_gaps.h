#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <functional>

// The longest stretch in which this thread's event loop gave no timer its turn, measured by a beat
// every 5 ms from construction on, in the processor time this thread spent between two beats. Time
// the thread was off the processor (other processes, a hypervisor lending the core elsewhere) is
// left out: a loaded machine is no blocked event loop, work on this thread is.
class EventLoopGaps {
public:
    EventLoopGaps();

    void stop() { beat_.stop(); }
    qint64 longestMs() const { return longest_.count(); }
    // The same stretch in wall time, which a loaded machine lengthens.
    qint64 longestWallMs() const { return longestWall_; }
    int beats() const { return beats_; }
    // Called whenever a stretch longer than all before it ends, to note where the work stood.
    void onLongerStretch(std::function<void()> note) { onLonger_ = std::move(note); }

private:
    void onBeat();

    QTimer beat_;
    QElapsedTimer sinceBeat_;
    std::chrono::milliseconds atBeat_{};
    std::chrono::milliseconds longest_{};
    qint64 longestWall_ = 0;
    int beats_ = 0;
    std::function<void()> onLonger_;
};
