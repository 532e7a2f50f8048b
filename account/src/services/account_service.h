#pragma once

#include "account/src/models/account_session.h"
#include "account/src/network/api_response.h"
#include "account/src/network/form_encoding.h"
#include "account/src/network/json_kit.h"
#include "account/src/services/device_policy.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class HttpClient;
class SessionStorage;

// The platform name the account server receives.
inline QString accountDeviceType()
{
    return QStringLiteral("linux");
}

// The client of the account server's user operations. Failures of sign-in, registration,
// deletion and the e-mail check are thrown (ApiError for the transport); the others answer with
// their result and log what went wrong.
class AccountService {
public:
    AccountService(QString appId, HttpClient& client, SessionStorage& storage,
                   DeviceReportPolicy deviceReportPolicy = defaultDeviceReportPolicy());

    // A successful reply's session is stored before it is returned.
    [[nodiscard]] QCoro::Task<ApiResponse<AccountSession>> login(QString email, QString password);
    [[nodiscard]] QCoro::Task<ApiResponse<AccountSession>> registerAccount(QString email, QString password,
                                                                           QString nickname);
    [[nodiscard]] QCoro::Task<bool> sendCaptcha(QString email);
    [[nodiscard]] QCoro::Task<bool> modifyPassword(QString email, QString password, QString captcha);
    // The renamed session (stored), or none without a stored session or on any failure.
    [[nodiscard]] QCoro::Task<std::optional<AccountSession>> updateNickname(QString nickname);
    [[nodiscard]] QCoro::Task<bool> signout(QString sessionId);
    // `token` is the session's token: the server deletes only the account of a live session.
    [[nodiscard]] QCoro::Task<ApiResponse<Json>> deleteAccount(QString email, QString token);
    [[nodiscard]] QCoro::Task<ApiResponse<Json>> checkEmailStatus(QString email);
    // Asks the server for the stored session's current form. Answers the stored session when the
    // server has none, when the request fails, or when its session names another user.
    [[nodiscard]] QCoro::Task<std::optional<AccountSession>> refreshSession();

    [[nodiscard]] QCoro::Task<> logout();
    [[nodiscard]] QCoro::Task<std::optional<AccountSession>> getLocalSession();
    [[nodiscard]] QCoro::Task<> saveSession(AccountSession session);

    const QString& appId() const { return appId_; }

private:
    QCoro::Task<ApiResponse<AccountSession>> sessionRequest(QString path, FormFields fields);
    QCoro::Task<ApiResponse<Json>> mapRequest(QByteArray method, QString path, FormFields fields);

    QString appId_;
    HttpClient& client_;
    SessionStorage& storage_;
    DeviceReportPolicy deviceReportPolicy_;
};
