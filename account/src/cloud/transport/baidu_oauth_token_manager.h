#pragma once

#include "account/src/network/http_client.h"
#include "account/src/services/cloud_credential.h"
#include "account/src/utils/user_facing_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QNetworkAccessManager;

// A missing, refused or unusable Baidu authorisation; its message is Chinese and the user's.
class BaiduTokenInvalidException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Receives every refreshed credential, or none when the refresh token was refused; awaited.
using BaiduCredentialChanged = std::function<QCoro::Task<>(std::optional<CloudCredential>)>;

// Keeps the tokens of one Baidu credential fresh for every transport of it: refreshes the access
// token through the maker's server ("/oauth/baidu/refresh") when it expires within a day, hands
// each new credential to `onCredentialChanged`, and clears the credential when the server refuses
// the refresh token (401). One refresh runs at a time: callers that need one meanwhile wait for
// it, and each refresh starts from the newest credential, so a refresh token is never spent twice.
class BaiduOAuthTokenManager final : public QObject {
    Q_OBJECT

public:
    // `serverBase` is the maker's server without a trailing "/".
    BaiduOAuthTokenManager(QNetworkAccessManager& network, const Clock& clock,
                           BaiduCredentialChanged onCredentialChanged, QString serverBase);
    ~BaiduOAuthTokenManager() override;

    // The credential a transport was initialised with. A copy older than what this manager holds
    // (its refresh token already replaced or refused) is ignored, so it cannot bring a spent
    // token back.
    void adopt(const CloudCredential& credential);
    const std::optional<CloudCredential>& credential() const { return credential_; }

    // A valid access token, refreshed first when it expires within a day. Throws
    // BaiduTokenInvalidException without a credential or access token.
    [[nodiscard]] QCoro::Task<QString> accessToken();
    // Replaces the credential by a refreshed one or throws; joins a refresh under way.
    [[nodiscard]] QCoro::Task<> refresh();
    // After the service refused `usedAccessToken`: refreshes unless the credential was replaced
    // meanwhile (then the caller simply repeats with the newer token).
    [[nodiscard]] QCoro::Task<> refreshAfterRefusal(QString usedAccessToken);

Q_SIGNALS:
    void refreshSettled();

private:
    bool isExpiring(const CloudCredential& credential) const;
    QCoro::Task<> runRefresh();
    QCoro::Task<Json> callApi(QString pathAndQuery, QString refreshToken);
    CloudCredential credentialFromTokens(const Json& reply, const CloudCredential& old) const;
    QCoro::Task<> swap(std::optional<CloudCredential> credential);

    const Clock& clock_;
    BaiduCredentialChanged onCredentialChanged_;
    QString serverBase_;
    std::unique_ptr<HttpClient> client_;
    std::optional<CloudCredential> credential_;
    // Refresh tokens replaced by a refresh or refused by the server.
    QSet<QString> spentRefreshTokens_;
    bool refreshing_ = false;
    std::exception_ptr lastRefreshError_;
};
