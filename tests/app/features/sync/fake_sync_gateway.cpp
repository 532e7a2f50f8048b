/*
 * A requested run never suspends, so its trigger is recorded and its answer ready immediately.
 */
#include "tests/app/features/sync/fake_sync_gateway.h"

QCoro::Task<std::optional<SyncGateway::Outcome>> FakeSyncGateway::syncNow(QString trigger)
{
    triggers.append(trigger);
    co_return nextOutcome;
}

void FakeSyncGateway::setPhase(Phase phase)
{
    phase_ = phase;
    Q_EMIT stateChanged();
}
