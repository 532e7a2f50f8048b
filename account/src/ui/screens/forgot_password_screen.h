#pragma once

#include "account/src/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class AuthActionButton;
class AuthField;
class AuthPage;
class ProviderContainer;
class ResendControl;

// The step of the reset screen: send the code to the address, then the code and the new password.
enum class ResetStep { SendCaptcha, Reset };

// Sets a new password with a code the account server mails. The local session is not touched:
// after a reset the screen closes with the message to sign in again. A code may be sent again 60 s
// after the last one, counted on the container's clock by one repeating timer. The server's own
// words are never shown here.
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT

public:
    // `initialEmail` fills the address (from the account details); it stays editable until the
    // code is sent.
    explicit ForgotPasswordScreen(ProviderContainer& account,
                                  std::optional<QString> initialEmail = std::nullopt,
                                  QWidget* parent = nullptr);

    ResetStep step() const { return step_; }
    bool isBusy() const { return busy_; }
    int secondsLeft() const { return secondsLeft_; }

    AuthPage* page() const { return page_; }
    AuthField* emailField() const { return email_; }
    AuthField* codeField() const { return code_; }
    AuthField* newPasswordField() const { return password_; }
    AuthField* confirmationField() const { return confirmation_; }
    AuthActionButton* sendButton() const { return send_; }
    AuthActionButton* resetButton() const { return reset_; }
    // "Ns" while counting (not clickable), "重发" at 0.
    ResendControl* resendControl() const { return resend_; }

    // "发送验证码" and "重发".
    [[nodiscard]] QCoro::Task<> sendCode();
    // "重置密码".
    [[nodiscard]] QCoro::Task<> resetPassword();

private:
    void showStep(ResetStep step);
    void startCountdown();
    void countDown();
    void setBusy(bool busy);

    ProviderContainer& account_;
    ResetStep step_ = ResetStep::SendCaptcha;
    bool busy_ = false;
    int secondsLeft_ = 0;
    ClockTicker countdown_;
    AuthPage* page_;
    AuthField* email_;
    AuthField* code_;
    AuthField* password_;
    AuthField* confirmation_;
    AuthActionButton* send_;
    AuthActionButton* reset_;
    ResendControl* resend_;
};
