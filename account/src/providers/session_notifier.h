#pragma once

#include "account/src/models/account_session.h"
#include "account/src/network/api_response.h"
#include "account/src/providers/async_value.h"
#include "account/src/providers/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AccountService;

using SessionState = AsyncValue<std::optional<AccountSession>>;

// The signed-in state of the whole system, and its only writer. Starts loading and then holds the
// stored session (or none). A successful sign-in or registration keeps its password in memory
// (never stored) until sign-out, for the encrypted cloud configuration.
class SessionNotifier : public StateNotifier<SessionState> {
public:
    explicit SessionNotifier(AccountService& service);

    // The session of the current state, when it holds one.
    std::optional<AccountSession> session() const;
    const std::optional<QString>& lastPassword() const { return lastPassword_; }

    // Fails with the server's message, else "登录失败"; the state then holds the failure.
    [[nodiscard]] QCoro::Task<AccountSession> login(QString email, QString password);
    // Fails with the server's message, else "注册失败"; the state then holds the failure.
    [[nodiscard]] QCoro::Task<AccountSession> registerAccount(QString email, QString password,
                                                              QString nickname);
    [[nodiscard]] QCoro::Task<bool> sendCaptcha(QString email);
    [[nodiscard]] QCoro::Task<bool> modifyPassword(QString email, QString password, QString captcha);
    [[nodiscard]] QCoro::Task<std::optional<AccountSession>> updateNickname(QString nickname);
    // Signs out on the server when it can; the stored session goes in any case.
    [[nodiscard]] QCoro::Task<> logout();
    // False without a session that has an e-mail. Fails with the server's message, else
    // "注销失败", leaving the session as it was.
    [[nodiscard]] QCoro::Task<bool> deleteAccount();
    [[nodiscard]] QCoro::Task<> setSession(AccountSession session);
    [[nodiscard]] QCoro::Task<std::optional<AccountSession>> refreshSession();

private:
    QCoro::Task<> loadStored();
    QCoro::Task<AccountSession> signIn(QCoro::Task<ApiResponse<AccountSession>> reply, QString password,
                                       QString fallback);
    void publish(std::optional<AccountSession> session);
    void publishFailure();

    AccountService& service_;
    std::optional<QString> lastPassword_;
};
