/*
 * Resets a password in two steps on one set of widgets. sendCode() asks the session provider to
 * mail a code, and on success showStep() swaps the visible fields and the resend countdown starts.
 * resetPassword() then checks the input locally, submits address, password and code, and closes
 * the page if they are accepted. Both coroutines are started detached from button clicks and wait
 * through boundTo(this, ...). An OwnerGone passes straight out of them, so no member is used after
 * it.
 */
#include "account/src/ui/screens/forgot_password_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/screens/auth_rules.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/resend_control.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kResetTag = u"ForgotPasswordScreen"_s;
constexpr int kResendSeconds = 60;

// A password field with its own eye.
AuthField* concealedField(const QString& label, const QString& name, QWidget* parent)
{
    // Starts concealed. The eye's checked state is handed on unchanged, so toggled(true) conceals
    // the text and toggled(false) reveals it.
    auto* field = new AuthField(label, VaskGlyph::Lock, parent);
    field->setObjectName(name);
    field->setConcealed(true);
    auto* eye = new AuthEyeButton;
    eye->setObjectName(name + u"Eye"_s);
    QObject::connect(eye, &QAbstractButton::toggled, field, &AuthField::setConcealed);
    field->addTrailing(eye);
    return field;
}

} // namespace

// The ticker's callback reaches resend_, which is created further down in the body. It is started
// by startCountdown(), after a code has been sent, when the widgets exist.
ForgotPasswordScreen::ForgotPasswordScreen(ProviderContainer& account, std::optional<QString> initialEmail,
                                           QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , countdown_(account.read(clockProvider), 1s, [this] { countDown(); })
{
    setObjectName(u"forgotPasswordScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new AuthPage(this);
    outer->addWidget(page_);
    connect(page_->backButton(), &QAbstractButton::clicked, this, [this] { TovaniPageHost::close(this); });

    auto* column = new QVBoxLayout(page_->column());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    email_ = new AuthField(u"邮箱"_s, VaskGlyph::Mail, page_->column());
    email_->setObjectName(u"resetEmail"_s);
    email_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    email_->setText(initialEmail.value_or(QString()));
    column->addWidget(email_);

    code_ = new AuthField(u"验证码"_s, VaskGlyph::Badge, page_->column());
    code_->setObjectName(u"resetCode"_s);
    code_->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    resend_ = new ResendControl;
    resend_->setObjectName(u"resetResend"_s);
    // Resending runs the same coroutine as the first send. It reads the address again from the
    // field, which is locked by then.
    connect(resend_, &QAbstractButton::clicked, this, [this] { startDetached(sendCode(), kResetTag); });
    code_->addTrailing(resend_);
    column->addWidget(code_);
    password_ = concealedField(u"新密码"_s, u"resetNewPassword"_s, page_->column());
    column->addWidget(password_);
    confirmation_ = concealedField(u"确认密码"_s, u"resetConfirmation"_s, page_->column());
    column->addWidget(confirmation_);

    column->addSpacing(10);
    send_ = new AuthActionButton(u"发送验证码"_s, page_->column());
    send_->setObjectName(u"resetSend"_s);
    connect(send_, &QAbstractButton::clicked, this, [this] { startDetached(sendCode(), kResetTag); });
    column->addWidget(send_);
    reset_ = new AuthActionButton(u"重置密码"_s, page_->column());
    reset_->setObjectName(u"resetSubmit"_s);
    connect(reset_, &QAbstractButton::clicked, this, [this] { startDetached(resetPassword(), kResetTag); });
    column->addWidget(reset_);

    // Comes last because it touches the page and all the fields and buttons created above.
    showStep(ResetStep::SendCaptcha);
}

// Shows or hides existing widgets and clears none, so a code or password already typed stays when
// a resend calls this again for the same step.
void ForgotPasswordScreen::showStep(ResetStep step)
{
    step_ = step;
    const bool sending = step == ResetStep::SendCaptcha;
    if (sending)
        page_->setHeading(u"忘记密码"_s, u"输入注册邮箱，发送验证码"_s);
    else
        page_->setHeading(u"重置密码"_s, u"输入验证码和新密码"_s);
    // Locked in the second step, because resetPassword() reads the address from this field again
    // and it has to be the one the code was mailed to.
    email_->setEditable(sending);
    send_->setVisible(sending);
    code_->setVisible(!sending);
    password_->setVisible(!sending);
    confirmation_->setVisible(!sending);
    reset_->setVisible(!sending);
    // Focus moves to the code field once it has been made visible; the first step leaves focus
    // where it is.
    if (!sending)
        code_->input()->setFocus(Qt::OtherFocusReason);
}

// Sets both buttons although one of them is hidden, so the state is right whichever step is shown
// afterwards.
void ForgotPasswordScreen::setBusy(bool busy)
{
    busy_ = busy;
    send_->setBusy(busy);
    reset_->setBusy(busy);
}

// Shows the full 60 at once rather than after the first tick. A successful resend comes here again
// and restarts the count from 60.
void ForgotPasswordScreen::startCountdown()
{
    secondsLeft_ = kResendSeconds;
    resend_->setSecondsLeft(secondsLeft_);
    countdown_.start();
}

// One tick a second. At 1 left the count becomes 0, the ticker stops and the resend control gets
// 0, which makes it clickable again.
void ForgotPasswordScreen::countDown()
{
    --secondsLeft_;
    if (secondsLeft_ <= 0) {
        secondsLeft_ = 0;
        countdown_.stop();
    }
    resend_->setSecondsLeft(secondsLeft_);
}

// An implausible address ends here with an error and no request. A failed send changes neither the
// step nor the countdown, so the user can try again at once.
QCoro::Task<> ForgotPasswordScreen::sendCode()
{
    const QString email = email_->text().trimmed();
    if (!isPlausibleEmail(email)) {
        email_->setError(u"请输入有效邮箱"_s);
        co_return;
    }
    email_->setError(std::nullopt);
    setBusy(true);
    bool sent = false;
    try {
        QCoro::Task<bool> sending = account_.read(sessionProvider).sendCaptcha(email);
        sent = co_await boundTo(this, std::move(sending));
    } catch (const OwnerGone&) {
        // Has to stand before the general handler, which would swallow it and go on to setError()
        // and setBusy() on a screen that is gone.
        throw;
    } catch (...) {
        logCaught(kResetTag, u"sending the code failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        sent = false;
    }
    // A refusal by the server and an exception end in the same message; the exception is logged as
    // well.
    if (sent) {
        showStep(ResetStep::Reset);
        startCountdown();
    } else {
        email_->setError(u"发送失败，请重试"_s);
    }
    setBusy(false);
}

// The address and the code are trimmed, but the password is not, so leading and trailing spaces
// are part of it.
QCoro::Task<> ForgotPasswordScreen::resetPassword()
{
    const QString email = email_->text().trimmed();
    const QString code = code_->text().trimmed();
    const QString password = password_->text();
    const QString confirmation = confirmation_->text();
    // Code and password are checked separately, so both fields can show an error after one click.
    std::optional<QString> codeError;
    if (code.isEmpty())
        codeError = u"请输入验证码"_s;
    std::optional<QString> passwordError;
    // The first matching rule wins: a password that is both too short and different from its
    // confirmation gets the length message.
    if (password.isEmpty())
        passwordError = u"请输入新密码"_s;
    else if (isShortPassword(password))
        passwordError = u"密码至少6位"_s;
    else if (password != confirmation)
        passwordError = u"两次密码不一致"_s;
    // Set even when there is no error, so that messages from an earlier attempt do not remain.
    code_->setError(codeError);
    password_->setError(passwordError);
    if (codeError || passwordError)
        co_return;
    setBusy(true);
    try {
        QCoro::Task<bool> modifying = account_.read(sessionProvider).modifyPassword(email, password, code);
        const bool accepted = co_await boundTo(this, std::move(modifying));
        if (accepted) {
            const QColor green = vaskAccountTheme().success;
            // Shown before the page closes, since this screen is the context the bar is given.
            VaskMessageBar::show(this, u"密码重置成功，请重新登录"_s, 4s, green);
            TovaniPageHost::close(this);
            // Leaves without setBusy(false): the page is closing, and its buttons stay busy so
            // that the reset is not sent twice.
            co_return;
        }
        code_->setError(u"验证码错误或已过期"_s);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kResetTag, u"password reset failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        code_->setError(u"重置失败，请重试"_s);
    }
    // Reached after a refusal or a failure; the screen stays open with its input for another try.
    setBusy(false);
}
