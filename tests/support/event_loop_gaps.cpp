#include "tests/support/event_loop_gaps.h"

#include <QFile>
#include <QList>

namespace {

// Nanoseconds this thread has spent runnable but waiting for a processor (Linux schedstat); 0
// where the kernel does not say, which leaves the gaps uncorrected.
qint64 runQueueWaitNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

} // namespace

EventLoopGaps::EventLoopGaps()
{
    QObject::connect(&beat_, &QTimer::timeout, &beat_, [this] { onBeat(); });
    beat_.setInterval(5);
    waitedAtBeatNs_ = runQueueWaitNs();
    sinceBeat_.start();
    beat_.start();
}

void EventLoopGaps::onBeat()
{
    const qint64 waitedNs = runQueueWaitNs();
    const qint64 gapMs = sinceBeat_.restart() - (waitedNs - waitedAtBeatNs_) / 1'000'000;
    waitedAtBeatNs_ = waitedNs;
    longestMs_ = qMax(longestMs_, gapMs);
    ++beats_;
}
