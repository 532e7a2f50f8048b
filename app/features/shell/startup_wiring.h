#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>

class ArticleRepository;
class Preferences;
class StartupReady;

// The library's chores of each launch, run once by the app shell while the first screens build.
struct StartupWiring {
    using Step = std::function<QCoro::Task<>()>;

    // Run one after the other; the first that fails ends them.
    QList<Step> librarySteps;
    // Runs in every case after the library steps; empty: nothing to attach.
    Step attachThoughtsBadge;

    // The guide article, the source back-fill and the move of legacy images, in this order.
    // `preferences` null: the repository's own.
    static StartupWiring forLibrary(ArticleRepository& repository, Preferences* preferences,
                                    Step attachThoughtsBadge);
};

// Runs `wiring`, then sets `ready` (when it still exists). A failure is logged; this never throws.
[[nodiscard]] QCoro::Task<> runStartupWiring(StartupWiring wiring, QPointer<StartupReady> ready);
