#pragma once

#include "account/src/models/app_server_config.h"
#include "account/src/services/device_policy.h"
#include "account/src/services/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class Clock;
class HttpClient;
class Preferences;

// The app configuration of the account server: fetched, kept in memory and in the preferences
// (without the session), and never fetched twice at once for the same device.
class ConfigService {
public:
    ConfigService(QString appId, int requestVersion, HttpClient& client, Preferences& preferences,
                  Clock& clock, DeviceReportPolicy deviceReportPolicy = defaultDeviceReportPolicy());

    // Without `forceRefresh` a cached configuration is answered without a request. Fails when
    // the request fails (HttpFailure passes on unchanged) or its reply cannot be used.
    [[nodiscard]] QCoro::Task<AppServerConfig> getConfig(std::optional<QString> deviceId = std::nullopt,
                                                         std::optional<QString> email = std::nullopt,
                                                         bool forceRefresh = false);
    [[nodiscard]] QCoro::Task<AppServerConfig> refresh(std::optional<QString> deviceId = std::nullopt,
                                                       std::optional<QString> email = std::nullopt);
    // The configuration in memory, else the stored one; none when neither exists.
    [[nodiscard]] QCoro::Task<std::optional<AppServerConfig>> getCachedConfig();

    QString cacheKey() const;

private:
    QCoro::Task<AppServerConfig> fetchAndRelease(quint64 id, std::optional<QString> deviceId,
                                                 std::optional<QString> email, QString requestKey);
    QCoro::Task<AppServerConfig> fetch(std::optional<QString> deviceId, std::optional<QString> email,
                                       QString requestKey);
    void storeCache(Json data);
    std::optional<AppServerConfig> readStoredConfig();

    struct InFlight {
        quint64 id;
        QString key;
        SharedTask<AppServerConfig> task;
    };
    struct LastFetch {
        qint64 atMs;
        QString key;
    };

    QString appId_;
    int requestVersion_;
    HttpClient& client_;
    Preferences& preferences_;
    Clock& clock_;
    DeviceReportPolicy deviceReportPolicy_;
    std::optional<AppServerConfig> memory_;
    std::optional<InFlight> inFlight_;
    std::optional<LastFetch> lastFetch_;
    quint64 nextFetchId_ = 1;
};
