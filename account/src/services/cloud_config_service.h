#pragma once

#include "account/src/network/json_kit.h"
#include "account/src/services/cloud_config_api.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <utility>

class CloudCryptoService;

enum class CloudPullStatus { ok, empty, failed };

struct CloudPullResult {
    CloudPullStatus status = CloudPullStatus::failed;
    // The decoded root map; only with `ok`.
    std::optional<Json> config;
    // The user-id store's salt with `ok`; "" otherwise.
    QString userSalt;
};

// Carries the encrypted root map to and from the account server. Nothing here throws: a failed
// pull is `failed` with a warning (tag "CloudConfigService"), a failed push is false with a
// console line. A blob that does not open is `failed`, never `empty`, so it is not overwritten.
class CloudConfigService {
public:
    CloudConfigService(HttpClient& client, const CloudCryptoService& crypto);

    [[nodiscard]] QCoro::Task<CloudPullResult> pullFromCloudDetailed(QString password, QString sessionId);
    [[nodiscard]] QCoro::Task<CloudPullResult> pullFromCloudByUserDetailed(QString password, QString userid);
    // The root map and the user salt when a root came back.
    [[nodiscard]] QCoro::Task<std::optional<std::pair<Json, QString>>> pullFromCloudByUser(QString password,
                                                                                           QString userid);
    [[nodiscard]] QCoro::Task<bool> pushToCloud(Json root, QString password, QString sessionSalt,
                                                QString sessionId);
    [[nodiscard]] QCoro::Task<bool> pushToCloudByUser(Json root, QString password, QString userSalt,
                                                      QString userid);

private:
    QCoro::Task<CloudPullResult> pull(QString operation, bool byUser, QString password, QString id);
    QCoro::Task<bool> push(QString operation, bool byUser, Json root, QString password, QString salt,
                           QString id);

    CloudConfigApi api_;
    const CloudCryptoService& crypto_;
};
