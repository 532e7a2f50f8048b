/*
 * Passes the content lifecycle's sync state and runs on to the screens in the gateway's own terms,
 * so they need not know the lifecycle's types. The lifecycle is held by reference and must outlive
 * the gateway.
 */
#include "app/features/sync/sync_gateway.h"

#include "account/src/async/owner_bound.h"
#include "app/features/sync/content_lifecycle.h"

ContentLifecycleSyncGateway::ContentLifecycleSyncGateway(ContentLifecycle& lifecycle, QObject* parent)
    : SyncGateway(parent)
    , lifecycle_(lifecycle)
{
    connect(&lifecycle_.syncState(), &Notifier::changed, this, &SyncGateway::stateChanged);
}

SyncGateway::Phase ContentLifecycleSyncGateway::phase() const
{
    // Idle leaves the switch and meets the final return, which also answers for a value outside
    // the four cases.
    switch (lifecycle_.syncState().state().phase) {
    case SyncPhase::idle:
        break;
    case SyncPhase::syncing:
        return Phase::Syncing;
    case SyncPhase::ok:
        return Phase::Ok;
    case SyncPhase::failed:
        return Phase::Failed;
    }
    return Phase::Idle;
}

QCoro::Task<std::optional<SyncGateway::Outcome>> ContentLifecycleSyncGateway::syncNow(QString trigger)
{
    QCoro::Task<std::optional<SyncResult>> running = lifecycle_.syncNow(std::move(trigger));
    const std::optional<SyncResult> result = co_await boundTo(this, std::move(running));
    // None is passed on as none, so callers can tell "nothing configured" from a run that failed.
    if (!result)
        co_return std::nullopt;
    // A refused run is recognised by its trigger, which equals the one SyncResult::busy() carries.
    co_return Outcome{.pulled = result->pulled,
                      .pushed = result->pushed,
                      .error = result->error,
                      .busy = result->trigger == SyncResult::busy().trigger};
}
