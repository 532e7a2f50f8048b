#include "app/features/shell/startup_wiring.h"

#include "account/src/log/unified_log.h"
#include "app/core/startup_ready.h"
#include "app/features/library/article_repository.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AppShell"_s;

QCoro::Task<> relocateImages(ArticleRepository* repository)
{
    co_await repository->relocateLegacyImages();
}

LogError errorOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return LogError::from(e);
    } catch (...) {
        return LogError{u"unknown"_s, QString()};
    }
}

} // namespace

StartupWiring StartupWiring::forLibrary(ArticleRepository& repository, Preferences* preferences,
                                        Step attachThoughtsBadge)
{
    ArticleRepository* library = &repository;
    StartupWiring wiring;
    wiring.librarySteps = {
        [library, preferences] { return library->seedIfNeeded(preferences); },
        [library, preferences] { return library->backfillSources(preferences); },
        [library] { return relocateImages(library); },
    };
    wiring.attachThoughtsBadge = std::move(attachThoughtsBadge);
    return wiring;
}

QCoro::Task<> runStartupWiring(StartupWiring wiring, QPointer<StartupReady> ready)
{
    std::exception_ptr failure;
    for (const StartupWiring::Step& step : wiring.librarySteps) {
        try {
            QCoro::Task<> running = step();
            co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            break;
    }
    if (failure)
        UnifiedLog::error(kTag, u"startup wiring failed"_s, errorOf(failure));

    if (wiring.attachThoughtsBadge) {
        try {
            QCoro::Task<> attaching = wiring.attachThoughtsBadge();
            co_await std::move(attaching);
        } catch (...) {
            UnifiedLog::error(kTag, u"thoughts badge attach failed"_s, errorOf(std::current_exception()));
        }
    }
    if (ready)
        ready->markReady();
}
