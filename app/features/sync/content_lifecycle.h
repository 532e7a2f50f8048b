#pragma once

#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/utils/clock.h"
#include "app/core/desktop_window_bootstrap.h"
#include "app/features/sync/content_sync_runner.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The app's lifecycle hooks and the owner of content sync: it writes the start event, keeps the
// device tag, and debounces automatic sync runs while a credential's engines exist.
class ContentLifecycle : public QObject, public TovaniLifecycle, public FocusSyncTarget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAutoSyncDelay{1500};
    static inline const QString kAutoTrigger = QStringLiteral("自动");

    // The installation's device id; by default the account library's.
    using DeviceIdSource = std::function<QCoro::Task<QString>()>;

    // `clock` times the automatic runs.
    explicit ContentLifecycle(Clock& clock, DeviceIdSource deviceIds = {});

    void setVersion(QString versionName, int versionCode);

    // Starts watching the application's state, works out the device tag and writes "app_start".
    [[nodiscard]] QCoro::Task<> onAppStart() override;
    // Drops the engines' runner and any pending automatic run.
    [[nodiscard]] QCoro::Task<> onCloudCredentialCleared() override;

    bool hasArticleSyncEngine() const override { return runner_ != nullptr; }
    // Without engines nothing; else one run 1.5 s after the last call. Never fails.
    void scheduleAutoSync() override;

    // The engines' runner of the applied credential; null drops it.
    void setSyncRunner(std::shared_ptr<ContentSyncRunner> runner);

    // "linux-" and the last four characters of the device id; "linux" until worked out.
    QString deviceTag() const;

private:
    QCoro::Task<QString> ensureDeviceTag();
    void onApplicationStateChanged(Qt::ApplicationState state);

    Clock& clock_;
    DeviceIdSource deviceIds_;
    QString versionName_;
    int versionCode_ = 0;
    QString deviceTag_;
    bool watchingApplication_ = false;
    Qt::ApplicationState applicationState_ = Qt::ApplicationActive;
    std::shared_ptr<ContentSyncRunner> runner_;
    std::unique_ptr<ClockTimer> autoSyncTimer_;
};

// The device tag of a device id: dashes removed, its last four characters after "linux-".
QString contentDeviceTag(const QString& deviceId);
