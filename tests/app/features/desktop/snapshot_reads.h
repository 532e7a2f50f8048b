#pragma once

#include "app/features/desktop/desktop_library_snapshot.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

// Counts the library reads of workspace reloads that are still running, so a test can wait until
// none is: before the library goes, or before it checks that a reload changed nothing.
class SnapshotReads {
public:
    using Loader = std::function<QCoro::Task<DesktopLibrarySnapshot>(DesktopNavSection)>;

    // `load`, counted. The reads it starts may outlive this object.
    Loader counting(Loader load) const;
    int inFlight() const { return *inFlight_; }
    // Reads started so far.
    int started() const { return *started_; }
    // Until no read runs and none was started while the pool finished the last one's view (a
    // delivery may start a reload); false when that takes longer than the waits allow.
    bool waitUntilEnded() const;

private:
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
    std::shared_ptr<int> started_ = std::make_shared<int>(0);
};
