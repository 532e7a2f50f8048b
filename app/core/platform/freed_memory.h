#pragma once

#include <chrono>

// Hands the heap's free memory back to the system a moment after a large free. Reading the whole
// library again replaces lists of tens of megabytes; glibc keeps what was freed for later
// allocations, so without this every reload leaves the process larger than it needs to be.
// Requests made before the release has run join it. Call on the UI thread; the release itself
// runs on the thread pool.
void releaseFreedMemorySoon(std::chrono::milliseconds delay = std::chrono::seconds(2));
