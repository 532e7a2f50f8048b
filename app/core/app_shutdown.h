#pragma once

#include <chrono>

class AppDatabase;
class QMainWindow;

// The app's ordered way out, run once when the program quits and before the host lets go of its
// window: what the app built in the window goes first (an open reader saves its place and settles
// its reading session), then every database statement accepted so far completes, then the
// database closes. The event loop runs meanwhile, so the writes' own follow-up steps run too.
class AppShutdown {
public:
    // Long enough for a slow disk; a database that hangs must not keep the program alive.
    static constexpr std::chrono::milliseconds kDrainBudget{10'000};

    // False when statements were still in flight after `budget`; the database is closed anyway.
    static bool run(QMainWindow* window, AppDatabase& database,
                    std::chrono::milliseconds budget = kDrainBudget);
};
