/*
 * Wires one device: backends made for its engine are wrapped in the shared fault plan, and the
 * engine reports its decisions back into the device's list. The constructor makes no engine, so
 * makeEngine has to come before sync.
 */
#include "tests/account/cloud/sync_test_device.h"

#include "tests/support/task_runner.h"

using namespace Qt::StringLiterals;

SyncTestDevice::SyncTestDevice(const QString& folder, CloudContractPeer peer,
                               std::shared_ptr<CloudFaultPlan> plan, Clock& clock, int intervalMs)
    : store(folder + u"/records.sqlite"_s)
    , preferences(folder + u"/lumora.conf"_s)
    , throttle(clock, intervalMs)
    , peer_(std::move(peer))
    , clock_(clock)
{
    // Copied out of the peer, so the maker stored below does not refer back to this device.
    const CloudBackendMaker inner = peer_.makeBackend;
    const CloudBackendMaker faulty = [inner, plan] {
        return std::make_unique<FaultyCloudBackend>(inner(), plan);
    };
    // The kinds share one maker, so a credential of any of the three reaches the peer's storage.
    for (const CloudTransportKind kind :
         {CloudTransportKind::WebDav, CloudTransportKind::S3, CloudTransportKind::BaiduPan})
        makers.setMaker(kind, faulty);
}

SyncTestDevice::~SyncTestDevice() = default;

CloudSyncEngine<TestRecord>& SyncTestDevice::makeEngine(const QString& workDir,
                                                        std::optional<CloudCredential> credential)
{
    // Dropped first: a plain assignment would build the new engine while the old one still held
    // the same store.
    engine.reset();
    engine = std::make_unique<CloudSyncEngine<TestRecord>>(
        store, codec,
        CloudSyncEngineSetup{.makers = makers,
                             .credential = credential.value_or(peer_.credential),
                             .remoteDir = u"records"_s,
                             .workDir = workDir,
                             .deviceId = u"linux-test"_s,
                             .throttle = throttle,
                             .preferences = preferences,
                             .clock = clock_,
                             .onDecision =
                                 [this](const QString& id, const QString& action, const QString& reason) {
                                     decisions.append({id, action, reason});
                                 },
                             .prefsPrefix = u"records_"_s});
    return *engine;
}

// Moves no fake clock, so a run that must wait for time needs the fixture's driveSync. That one
// calls the engine directly and leaves earlier decisions in the list.
SyncResult SyncTestDevice::sync(const QString& trigger)
{
    decisions.clear();
    return runTask(engine->sync(trigger));
}

QList<SyncDecision> SyncTestDevice::takeDecisions()
{
    // Leaves the list empty, so a second call returns nothing until another run decides something.
    return std::exchange(decisions, {});
}

// GoogleTest finds this by argument lookup and prints a failed comparison as id/action/reason.
void PrintTo(const SyncDecision& decision, std::ostream* out)
{
    *out << decision.id.toStdString() << "/" << decision.action.toStdString() << "/"
         << decision.reason.toStdString();
}
