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
