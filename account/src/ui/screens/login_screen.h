#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthActionButton;
class AuthField;
class AuthPage;
class LoginAgreementRow;
class ProviderContainer;
class QAbstractButton;

// The step of the sign-in screen: the address first, then the password of a known address or the
// nickname and password of a new one.
enum class AuthMode { Email, Login, Register };

// Signing in and creating an account in one screen. The account server says whether the address
// is registered; before the first request the user accepts the agreement (the box, or the consent
// sheet of the first submit). On success the screen closes; the session arrives through
// SessionNotifier, which keeps the typed password in memory for the cloud configuration. Errors
// show under the field concerned; a request that answers after the screen closed changes nothing
// on it.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    // `account` is the launched library's container; it outlives the screen.
    explicit LoginScreen(ProviderContainer& account, QWidget* parent = nullptr);

    AuthMode mode() const { return mode_; }
    bool isBusy() const { return busy_; }
    bool isAgreed() const;

    AuthPage* page() const { return page_; }
    AuthField* emailField() const { return email_; }
    AuthField* passwordField() const { return password_; }
    AuthField* nicknameField() const { return nickname_; }
    AuthActionButton* submitButton() const { return submit_; }
    LoginAgreementRow* agreementRow() const { return agreement_; }
    QAbstractButton* forgotPasswordLink() const { return forgot_; }

    // What the submit button does: the consent sheet when the box is not ticked, then the step's
    // request.
    [[nodiscard]] QCoro::Task<> submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> checkEmail();
    QCoro::Task<> signIn();
    QCoro::Task<> registerAccount();
    void showMode(AuthMode mode);
    void goBack();
    void openForgotPassword();
    void setBusy(bool busy);

    ProviderContainer& account_;
    AuthMode mode_ = AuthMode::Email;
    bool busy_ = false;
    bool focused_ = false;
    AuthPage* page_;
    AuthField* email_;
    AuthField* password_;
    AuthField* nickname_;
    QAbstractButton* forgot_;
    AuthActionButton* submit_;
    LoginAgreementRow* agreement_;
};
