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

private:
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};
