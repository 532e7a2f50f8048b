#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/services/cloud_credential.h"
#include "account/src/services/shared_task.h"
#include "account/src/utils/clock.h"
#include "app/features/agent/agent_sync_config.h"
#include "app/features/agent/content_snapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class Preferences;

// Reads the storage credential the content sync uses; absent when there is none.
using CloudCredentialReader = std::function<QCoro::Task<std::optional<CloudCredential>>()>;

// The account library's current storage credential (TovaniAccount::currentCredential).
CloudCredentialReader accountCredentialReader();

// What the snapshot push works with; each outlives it.
struct ContentCloudSyncServices {
    Clock& clock;
    Preferences& preferences;
    const CloudBackendMakers& makers;
    AppDatabase& database;
    // Empty: the account library's credential.
    CloudCredentialReader currentCredential = {};
};

// Keeps the agent snapshot in the user's storage fresh: after the library changes it waits for a
// quiet moment (3 s after the last change) and uploads the whole snapshot as
// "content-snapshot.json" into the credential's cloud work folder. At most one push runs; a push
// asked for while one runs joins it. Used on the UI thread.
class ContentCloudSync : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPushDelay{3000};
    static constexpr const char* kSnapshotFile = "content-snapshot.json";

    explicit ContentCloudSync(ContentCloudSyncServices services, QObject* parent = nullptr);

    // Restarts the 3 s wait. Returns at once and never fails. When the wait ends with the switch
    // on, a push runs; a failure is dropped (the push logs its own). When a push is already
    // running then, one more push follows it, so the edits made meanwhile reach the storage.
    void schedulePush();

    // True when a snapshot was uploaded, false when there is no complete credential (nothing is
    // built or uploaded then). Fails with the error of the build or the upload, after a warn
    // record; the last push time changes only on success. Joins a push that is running.
    [[nodiscard]] QCoro::Task<bool> pushSnapshot();

    ContentAgentSyncConfigStore& config() { return config_; }

private:
    QCoro::Task<> pushAutomatically();
    QCoro::Task<bool> pushAndRelease(quint64 id);
    QCoro::Task<bool> doPush();
    QCoro::Task<> uploadWith(CloudBackend& backend, CloudCredential credential, QByteArray bytes);

    struct InFlight {
        quint64 id;
        SharedTask<bool> task;
    };

    Clock& clock_;
    const CloudBackendMakers& makers_;
    ContentAgentSyncConfigStore config_;
    ContentSnapshotBuilder builder_;
    CloudCredentialReader currentCredential_;
    std::unique_ptr<ClockTimer> timer_;
    std::optional<InFlight> inFlight_;
    quint64 nextPushId_ = 1;
    // The wait ended while a push ran: one more automatic push after it.
    bool followUpPending_ = false;
};
