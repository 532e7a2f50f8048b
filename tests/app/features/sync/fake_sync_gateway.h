#pragma once

#include "app/features/sync/sync_gateway.h"

#include <QStringList>

// The sync side as a screen sees it: a phase the test sets (idle until then), the triggers of the
// runs asked for, and the outcome each run answers (none: no sync target).
class FakeSyncGateway final : public SyncGateway {
public:
    Phase phase() const override { return phase_; }
    QCoro::Task<std::optional<Outcome>> syncNow(QString trigger) override;

    // Listeners hear of the change as of a real one.
    void setPhase(Phase phase);

    std::optional<Outcome> nextOutcome;
    QStringList triggers;

private:
    Phase phase_ = Phase::Idle;
};
