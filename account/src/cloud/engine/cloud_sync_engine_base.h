#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/cloud/transport/sync_result.h"
#include "account/src/cloud/transport/sync_throttle.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The text a failed run shows: the Chinese message of a user-facing error; for a storage reply
// or anything else a fixed Chinese text (the technical text goes to the log).
QString syncFailureMessage(const std::exception_ptr& error);

// Called for every per-record decision of a run: (record id, action, reason).
using SyncDecisionCallback =
    std::function<void(const QString& id, const QString& action, const QString& reason)>;

// What every record engine is built from; all but `prefsPrefix` are required. The referenced
// objects outlive the engine.
struct CloudSyncEngineSetup {
    // The transports; the engine makes its own at construction with createCloudBackend.
    const CloudBackendMakers& makers;
    CloudCredential credential;
    // The record folder below the work folder, without slashes ("articles").
    QString remoteDir;
    // The base folder handed to the transport's init ("/TvContent"; "" for Baidu Pan).
    QString workDir;
    // The device tag written into decision logs and the run's event.
    QString deviceId;
    // Shared by every engine of the credential.
    SyncThrottle& throttle;
    Preferences& preferences;
    Clock& clock;
    SyncDecisionCallback onDecision;
    // Prefix of the two preference keys ("" for articles, "collections_" for collections).
    QString prefsPrefix = {};
};

// The part of the record sync engine that does not depend on the record type: one run at a time
// with one follow-up run for calls made while busy, the transport's init, the storage check,
// paced storage requests, the outcome, the log and the two preference keys. CloudSyncEngine<R>
// adds the steps over the records. Destroying the engine during a run ends the run where it waits
// (OwnerGone, see owner_bound.h): nothing after that point is written.
class CloudSyncEngineBase : public QObject {
public:
    static constexpr std::chrono::milliseconds kRerunDelay{300};
    static inline const QString kRerunTrigger = QStringLiteral("自动");
    static inline const QString kLogTag = QStringLiteral("Sync");
    static inline const QString kEmptyFolderMessage =
        QStringLiteral("云端目录为空，已中止同步（防误删保护）");

    ~CloudSyncEngineBase() override;

    // One run; never fails: every error becomes a result with `error` set. While a run is in
    // progress, answers SyncResult::busy() at once and runs once more ("自动") 300 ms after it.
    [[nodiscard]] QCoro::Task<SyncResult> sync(QString trigger);
    // Cancels a pending follow-up run and disposes the transport; the engine is not used after.
    [[nodiscard]] QCoro::Task<> dispose();

    MissingRemotePolicy missingRemotePolicy() const { return MissingRemotePolicy::selfHeal; }
    bool isBusy() const { return busy_; }
    // type|host|account|bucket|sandboxRoot|workDir: a change means another storage.
    QString backendFingerprint() const;

    QString backendFingerprintKey() const { return prefsPrefix_ + QStringLiteral("sync_backend_fp"); }
    QString lastSyncAtKey() const { return prefsPrefix_ + QStringLiteral("last_sync_at"); }

protected:
    explicit CloudSyncEngineBase(CloudSyncEngineSetup setup);

    // What the record steps of one run did.
    struct RecordRun {
        int pulled = 0;
        int pushed = 0;
        int skipped = 0;
        // Records whose download, decoding or upload failed (the run went on).
        int failedRecords = 0;
        int remoteFiles = 0;
        int localRecords = 0;
        // Set when the listing was empty while this many local records had an ETag: the run
        // stopped before writing anything.
        std::optional<int> guardedSyncedRecords;
    };

    // Every local record becomes pending and never synced (after a change of storage).
    [[nodiscard]] virtual QCoro::Task<> clearLocalSyncState() = 0;
    // The run's steps over the records, after init and the storage check.
    [[nodiscard]] virtual QCoro::Task<RecordRun> syncRecords() = 0;

    // Paced storage requests of the record folder; a rate-limit answer that ends the run throws
    // CloudRateLimitedException, any other failure its own error.
    [[nodiscard]] QCoro::Task<QList<CloudFile>> listRemote();
    [[nodiscard]] QCoro::Task<QByteArray> downloadRecord(QString id);
    [[nodiscard]] QCoro::Task<std::optional<QString>> uploadRecord(QString id, QByteArray bytes);
    // The record's file as the storage answers for it alone; none when it is not there.
    [[nodiscard]] QCoro::Task<std::optional<CloudFile>> recordFileInfo(QString id);

    // Logs a decision and hands it to the callback.
    void decide(const QString& id, const QString& action, const QString& reason) const;
    // A record's failure that the run goes on after: a warning and the decision named after the
    // error's type. Call it inside the catch block.
    void skipFailedRecord(const QString& id, const QString& logPrefix, const QString& action) const;
    void warn(const QString& message) const;
    QString recordPath(const QString& id) const;

private:
    [[nodiscard]] QCoro::Task<SyncResult> runSteps(QString trigger, qint64 startedMs);
    [[nodiscard]] QCoro::Task<> ensureInit();
    [[nodiscard]] QCoro::Task<> checkBackendFingerprint();
    SyncResult completedResult(const QString& trigger, qint64 startedMs, const RecordRun& run);
    SyncResult failedResult(const QString& trigger, qint64 startedMs, const std::exception_ptr& error) const;
    void endRun();
    [[nodiscard]] QCoro::Task<> runAgain();
    template <typename T>
    [[nodiscard]] QCoro::Task<T> pacedRequest(std::function<QCoro::Task<T>(CloudBackend&)> request);

    CloudCredential credential_;
    QString remoteDir_;
    QString workDir_;
    QString deviceId_;
    SyncThrottle& throttle_;
    Preferences& preferences_;
    Clock& clock_;
    SyncDecisionCallback onDecision_;
    QString prefsPrefix_;
    std::unique_ptr<CloudBackend> backend_;
    std::unique_ptr<ClockTimer> rerunTimer_;
    bool busy_ = false;
    bool rerun_ = false;
    bool initDone_ = false;
};
