#pragma once

#include <chrono>
#include <functional>
#include <source_location>
#include <string_view>

// Runs the event loop (and deferred deletes) until `condition` holds. On timeout the test fails
// at the caller's line, naming `what` and the time waited; the result says whether it held, so a
// caller can stop early: `ASSERT_TRUE(waitFor(...))`.
// Use this in place of fixed sleeps: it returns as soon as the condition holds.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10),
             std::string_view what = "the condition",
             std::source_location where = std::source_location::current());

// Delivers every event posted to this thread before the call (queued signals and slots, a
// QCoro resumption, a layout request): a marker posted now arrives after them. The way to show
// that something queued did NOT happen without waiting for a time.
bool waitForPostedEvents(std::source_location where = std::source_location::current());

// Waits until Qt's global thread pool has no task running or queued, then delivers what those
// tasks posted back to this thread (a runInBackground result resumes its caller from there).
bool waitForBackgroundWork(std::source_location where = std::source_location::current());

// Runs the event loop for `span`, whatever happens. Only for showing that something does NOT
// happen where the code under test offers nothing later to wait for: a timer of its own whose
// expiry has no other effect, or a web page's own timers. Everything else waits with the helpers
// above; say at each use why none of them fits.
void runEventLoopFor(std::chrono::milliseconds span);
