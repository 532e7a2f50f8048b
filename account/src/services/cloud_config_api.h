#pragma once

#include "account/src/network/json_kit.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

class HttpClient;

// A reply of the cloud configuration calls; each field absent when its key was missing.
struct CloudConfigResponse {
    std::optional<QString> encryptedConfig;
    std::optional<qint64> updatedAt;
    std::optional<QString> userSalt;

    static CloudConfigResponse fromJson(const Json& data);
};

// The server refused (code set) or the call failed (no code).
class CloudConfigApiException : public std::runtime_error {
public:
    CloudConfigApiException(const QString& message, std::optional<qint64> code);

    QString message() const { return message_; }
    std::optional<qint64> code() const { return code_; }

private:
    QString message_;
    std::optional<qint64> code_;
};

// The four calls of the encrypted cloud configuration on the account server's client: the copy
// under the user id and the copy under the session id. Success is code 600 or 0; everything else
// throws CloudConfigApiException.
class CloudConfigApi {
public:
    explicit CloudConfigApi(HttpClient& client)
        : client_(client)
    {}

    [[nodiscard]] QCoro::Task<CloudConfigResponse> getConfig(QString sessionId);
    [[nodiscard]] QCoro::Task<CloudConfigResponse> getConfigByUser(QString userid);
    [[nodiscard]] QCoro::Task<> saveConfig(QString sessionId, QString encryptedConfig);
    [[nodiscard]] QCoro::Task<> saveConfigByUser(QString userid, QString encryptedConfig);

private:
    QCoro::Task<CloudConfigResponse> fetch(QString path, QString idName, QString id);
    QCoro::Task<> save(QString path, QString idName, QString id, QString encryptedConfig);

    HttpClient& client_;
};
