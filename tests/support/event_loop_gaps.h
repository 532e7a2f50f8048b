#pragma once

#include <QTimer>
#include <QtGlobal>
#include <chrono>

// The longest stretch in which this thread's event loop gave no timer its turn, measured by a beat
// every 5 ms from construction on, in the processor time this thread spent between two beats. Time
// the thread was off the processor (other processes, a hypervisor lending the core elsewhere) is
// left out: a loaded machine is no blocked event loop, work on this thread is.
class EventLoopGaps {
public:
    EventLoopGaps();

    void stop() { beat_.stop(); }
    qint64 longestMs() const { return longest_.count(); }
    int beats() const { return beats_; }

private:
    void onBeat();

    QTimer beat_;
    std::chrono::milliseconds atBeat_{};
    std::chrono::milliseconds longest_{};
    int beats_ = 0;
};
