/*
 * Builds the launch chores as callables and runs them one after another. Failures are logged and
 * do not stop the later stages, so the badge step and the ready mark still get their turn.
 */
#include "app/features/shell/startup_wiring.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/startup_ready.h"
#include "app/features/library/article_repository.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AppShell"_s;

// Drops any result of the awaited call, giving the step the QCoro::Task<> type that Step asks for.
QCoro::Task<> relocateImages(ArticleRepository* repository)
{
    co_await repository->relocateLegacyImages();
}

} // namespace

StartupWiring StartupWiring::forLibrary(ArticleRepository& repository, Preferences* preferences,
                                        Step attachThoughtsBadge)
{
    ArticleRepository* library = &repository;
    StartupWiring wiring;
    // The steps hold plain pointers and run after this function has returned, so the repository
    // and the preferences must outlive the run.
    wiring.librarySteps = {
        [library, preferences] { return library->seedIfNeeded(preferences); },
        [library, preferences] { return library->backfillSources(preferences); },
        [library] { return relocateImages(library); },
    };
    wiring.attachThoughtsBadge = std::move(attachThoughtsBadge);
    return wiring;
}

// `wiring` is taken by value so that the steps and their captures live in the coroutine across its
// suspensions.
QCoro::Task<> runStartupWiring(StartupWiring wiring, QPointer<StartupReady> ready)
{
    std::exception_ptr failure;
    for (const StartupWiring::Step& step : wiring.librarySteps) {
        try {
            QCoro::Task<> running = step();
            co_await std::move(running);
        } catch (...) {
            // Keeps the exception for the log and ends the loop: if the first step throws, the
            // other two do not run.
            failure = std::current_exception();
        }
        if (failure)
            break;
    }
    if (failure)
        logCaught(failure, kTag, u"startup wiring failed"_s);

    if (wiring.attachThoughtsBadge) {
        try {
            QCoro::Task<> attaching = wiring.attachThoughtsBadge();
            co_await std::move(attaching);
        } catch (...) {
            logCaught(kTag, u"thoughts badge attach failed"_s);
        }
    }
    // The object may have gone during the awaits, so the pointer is checked only now.
    if (ready)
        ready->markReady();
}
