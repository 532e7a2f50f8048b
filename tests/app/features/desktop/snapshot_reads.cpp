/*
 * Counts the library reads a loader starts and those still running, and lets a test wait for the
 * last to end. counting() wraps the loader, and countedRead() holds the running count up for the
 * length of one read. waitUntilEnded() alternates between that count and the background work until
 * both are done.
 */
#include "tests/app/features/desktop/snapshot_reads.h"

#include "tests/support/wait_for.h"

#include <QScopeGuard>

namespace {

// A coroutine of its own: its arguments live in its frame, not in a lambda's captures.
QCoro::Task<DesktopLibrarySnapshot> countedRead(SnapshotReads::Loader load, std::shared_ptr<int> inFlight,
                                                DesktopNavSection section)
{
    ++*inFlight;
    // However the read ends.
    const auto done = qScopeGuard([inFlight] { --*inFlight; });
    QCoro::Task<DesktopLibrarySnapshot> loading = load(std::move(section));
    DesktopLibrarySnapshot snapshot = co_await std::move(loading);
    co_return snapshot;
}

} // namespace

SnapshotReads::Loader SnapshotReads::counting(Loader load) const
{
    // Captures the counters themselves, not this, so a late read still has something to count
    // down.
    return [load = std::move(load), inFlight = inFlight_, started = started_](DesktopNavSection section) {
        ++*started;
        return countedRead(load, inFlight, std::move(section));
    };
}

bool SnapshotReads::waitUntilEnded() const
{
    do {
        if (!waitFor([this] { return inFlight() == 0; }, std::chrono::seconds(10),
                     "the workspace's library reads to end"))
            return false;
        if (!waitForBackgroundWork())
            return false;
    } while (inFlight() != 0);
    return true;
}
