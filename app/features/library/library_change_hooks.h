#pragma once

#include <functional>

// The two timers that every committed change of the library restarts before the change listeners
// hear of it. They belong to the sync side of the app, which the bootstrap wires in here; a slot
// left empty is skipped.
struct LibraryChangeHooks {
    // Restarts the agent-snapshot push timer.
    std::function<void()> scheduleAgentPush = {};
    // Restarts the auto-sync timer; not for the rows a sync run pulled.
    std::function<void()> scheduleAutoSync = {};
};
