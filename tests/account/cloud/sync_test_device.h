#pragma once

#include "account/src/cloud/engine/cloud_sync_engine.h"
#include "tests/account/cloud/cloud_backend_contract.h"
#include "tests/account/cloud/faulty_cloud_backend.h"
#include "tests/account/cloud/test_sync_record.h"

#include <QList>
#include <QString>
#include <memory>
#include <ostream>

// One decision a run handed to its callback.
struct SyncDecision {
    QString id;
    QString action;
    QString reason;

    bool operator==(const SyncDecision&) const = default;
};

void PrintTo(const SyncDecision& decision, std::ostream* out);

// One device of a sync case: its own SQLite record store, preferences and throttle, and an
// engine over the peer's storage whose every transport goes through the shared fault plan. The
// engine may be dropped and made again; the store and preferences stay.
class SyncTestDevice {
public:
    // `folder` is the device's own folder; `intervalMs` the throttle's spacing.
    SyncTestDevice(const QString& folder, CloudContractPeer peer, std::shared_ptr<CloudFaultPlan> plan,
                   Clock& clock, int intervalMs = 0);
    ~SyncTestDevice();

    SqliteTestRecordStore store;
    Preferences preferences;
    SyncThrottle throttle;
    TestRecordCodec codec;
    CloudBackendMakers makers;
    QList<SyncDecision> decisions;
    std::unique_ptr<CloudSyncEngine<TestRecord>> engine;

    // A new engine (the old one dropped) for `credential` (the peer's when absent) and `workDir`.
    CloudSyncEngine<TestRecord>& makeEngine(const QString& workDir,
                                            std::optional<CloudCredential> credential = std::nullopt);
    // One run of the current engine, driven to its end.
    SyncResult sync(const QString& trigger = QStringLiteral("手动"));
    // The decisions of the last run only (cleared by each sync call).
    QList<SyncDecision> takeDecisions();

private:
    CloudContractPeer peer_;
    Clock& clock_;
};
