#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/cloud/transport/sync_result.h"
#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/providers/notifier.h"
#include "account/src/utils/clock.h"
#include "app/core/desktop_window_bootstrap.h"
#include "app/features/library/library_change.h"
#include "app/features/sync/content_sync_stages.h"
#include "app/features/sync/sync_diagnostics.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class Preferences;
struct ContentSyncMachinery;

// What the screens show of content sync; listeners hear of every different value.
using SyncStateNotifier = ValueNotifier<SyncUiState>;

// The app's lifecycle hooks and the owner of content sync: while a complete storage credential is
// applied it holds the sync engines built for it, runs them in order as one sync run (articles,
// collections, annotations, content files), debounces automatic runs, keeps the sync state the
// screens show, writes a history row per run and feeds the sync diagnostics. The rows a run pulls
// reach the screens through the library's change announcement, like every other write.
class ContentLifecycle : public QObject, public TovaniLifecycle, public FocusSyncTarget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAutoSyncDelay{1500};
    static constexpr std::chrono::milliseconds kRerunDelay{300};
    // Follow-up runs in a row after runs that moved nothing new; each waits twice as long as the
    // one before, and past the last none follows until something else starts a run.
    static constexpr int kMaxIdleFollowUps = 3;
    static inline const QString kAutoTrigger = QStringLiteral("自动");
    static inline const QString kLogTag = QStringLiteral("ContentLifecycle");

    // The installation's device id: the root hands in the account library's.
    using DeviceIdSource = std::function<QCoro::Task<QString>()>;

    struct Services {
        // "Now", every timer and the engines' pacing.
        Clock& clock;
        // The engines' keys, the collections' covers and the auto-sync switch.
        Preferences& preferences;
        // The transports of the storage types.
        const CloudBackendMakers& makers;
        // Required; asked once, when the tag is first needed. A failure tags the device with the
        // platform alone.
        DeviceIdSource deviceIds;
        // Spacing of the storage requests; 0 switches pacing off (tests and the bench).
        int throttleIntervalMs = SyncThrottle::kDefaultIntervalMs;
        // The library's change announcement, made once after the stages of a run that wrote
        // library rows, before the state turns; empty: nobody hears of them.
        std::function<void(const LibraryChange&)> announceChange = {};
    };

    // Throws std::invalid_argument without a device id source.
    explicit ContentLifecycle(Services services);
    ~ContentLifecycle() override;

    void setVersion(QString versionName, int versionCode);
    // The library database the engines write; a new one also re-applies the cached credential
    // and clears the old shared test credential once the account library runs.
    void bindDatabase(AppDatabase& database);
    // The stages of the annotation and content file sync; applied with the next credential.
    void setStageMakers(ContentSyncStageMakers makers);

    // Starts watching the application's state, works out the device tag, writes "app_start" and
    // clears the old shared test credential.
    [[nodiscard]] QCoro::Task<> onAppStart() override;
    // Builds the engines of a complete credential (an incomplete one changes nothing) and
    // schedules a run.
    void onCloudCredentialApplied(CloudCredential credential) override;
    // Drops the engines and any pending run; the state goes idle.
    [[nodiscard]] QCoro::Task<> onCloudCredentialCleared() override;

    bool hasArticleSyncEngine() const override { return machinery_ != nullptr; }
    // Without engines, or with automatic sync switched off, nothing; else one run 1.5 s after the
    // last call. Never fails.
    void scheduleAutoSync() override;

    // One run: none without engines; the busy answer (and a follow-up run after this one) while a
    // run is in progress; else the run's totals. An error thrown inside the run ends it as failed
    // with its text. A follow-up starts 300 ms after a run that moved something new; after one
    // that did not, it waits twice as long each time and stops after kMaxIdleFollowUps. None
    // follows a run that met no storage (a network's sign-in page in its place, or a pause it
    // asked for): the stages after the one that met it are left out too.
    [[nodiscard]] QCoro::Task<std::optional<SyncResult>> syncNow(QString trigger);

    SyncStateNotifier& syncState() { return syncState_; }
    bool isBusy() const { return busy_; }

    // "linux-" and the last four characters of the device id; "linux" until worked out.
    QString deviceTag() const;

private:
    QCoro::Task<QString> ensureDeviceTag();
    QCoro::Task<SyncResult> runStages(std::shared_ptr<ContentSyncMachinery> machinery, QString trigger,
                                      QDateTime startedAt);
    QCoro::Task<> clearLegacySharedTestCredential();
    QCoro::Task<> rebindCredential();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void retire(std::shared_ptr<ContentSyncMachinery> machinery);
    void finishRun();
    // A stage's call for another run (files it sent have records to send): during a run, that
    // run's follow-up; else an automatic run.
    void requestFollowUp();
    // Starts the follow-up run the run that ended asked for, if it may have one.
    void scheduleFollowUp();
    // Tells the library once of the rows the run wrote, if it wrote any.
    void announceWrittenRows();
    void forwardDecision(const QString& stage, const QString& entity, const QString& id,
                         const QString& action, const QString& reason) const;

    Services services_;
    AppDatabase* database_ = nullptr;
    ContentSyncStageMakers stageMakers_;
    QString versionName_;
    int versionCode_ = 0;
    QString deviceTag_;
    bool watchingApplication_ = false;
    Qt::ApplicationState applicationState_ = Qt::ApplicationActive;
    std::shared_ptr<ContentSyncMachinery> machinery_;
    // The machinery the run in progress works on, and older ones replaced during it.
    std::shared_ptr<ContentSyncMachinery> running_;
    std::vector<std::shared_ptr<ContentSyncMachinery>> retired_;
    std::unique_ptr<ClockTimer> autoSyncTimer_;
    bool busy_ = false;
    bool pending_ = false;
    // The next run is the follow-up of the one before.
    bool followUpStarting_ = false;
    // Follow-ups in a row after runs that moved nothing new.
    int idleFollowUps_ = 0;
    // What the run in progress (or the last) did: pulled or pushed anything but texts sent again;
    // met no storage.
    bool runMovedNew_ = false;
    bool storageUnavailable_ = false;
    // The run in progress wrote library rows that the library has not yet announced.
    bool rowsWritten_ = false;
    std::optional<SyncRunContext> currentRun_;
    SyncStateNotifier syncState_{SyncUiState::idle()};
};

// The device tag of a device id: dashes removed, its last four characters after "linux-".
QString contentDeviceTag(const QString& deviceId);
