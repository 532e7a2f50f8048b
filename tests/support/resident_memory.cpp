/*
 * Measures memory growth by resetting the kernel's peak, reading the current size, running the
 * work and subtracting that size from the new peak.
 */
#include "tests/support/resident_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <optional>

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
std::optional<qint64> statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives the number in kB: "VmRSS:   2048 kB" is trimmed to "2048 kB", and 2048
        // * 1024 gives 2097152 bytes.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return std::nullopt;
}

bool resetPeak()
{
    // Writing 5 here sets the peak back to the current resident size.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

std::optional<qint64> residentGrowthDuring(const std::function<void()>& work)
{
    // Without a reset the work is not run at all.
    if (!resetPeak())
        return std::nullopt;
    const std::optional<qint64> before = statusBytes("VmRSS");
    work();
    const std::optional<qint64> peak = statusBytes("VmHWM");
    if (!before || !peak)
        return std::nullopt;
    return *peak - *before;
}
