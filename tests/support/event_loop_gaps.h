#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

// The longest stretch in which this thread's event loop gave no timer its turn, measured by a beat
// every 5 ms from construction on. Time the thread spent waiting for a processor that other
// processes had is left out: a loaded machine is no blocked event loop, work on this thread is.
class EventLoopGaps {
public:
    EventLoopGaps();

    void stop() { beat_.stop(); }
    qint64 longestMs() const { return longestMs_; }
    int beats() const { return beats_; }

private:
    void onBeat();

    QTimer beat_;
    QElapsedTimer sinceBeat_;
    qint64 waitedAtBeatNs_ = 0;
    qint64 longestMs_ = 0;
    int beats_ = 0;
};
