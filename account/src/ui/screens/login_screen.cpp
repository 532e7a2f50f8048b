/*
 * Runs the three-step sign-in page: an address check that picks between signing in and
 * registering, then the request for that step. The submit button, or Enter in the address or
 * password field, starts submit(), which settles the consent first and then awaits one of
 * checkEmail(), signIn() or registerAccount() according to mode_. showMode() sets mode_ together
 * with the texts and visible fields, so the two stay in step. Requests are awaited through
 * boundTo(), whose OwnerGone must pass through untouched, because the code after it uses members
 * of a screen that is gone.
 */
#include "account/src/ui/screens/login_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/screens/auth_rules.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/forgot_password_screen.h"
#include "account/src/ui/screens/login_agreement.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kLoginTag = u"LoginScreen"_s;

// A registration refused because the address has an account already.
bool saysAlreadyRegistered(const QString& text)
{
    // Matched as plain substrings, so the words count wherever they stand in a longer text.
    return text.contains(u"已注册"_s) || text.contains(u"可以直接登录"_s) || text.contains(u"601"_s);
}

// Joins the message meant for the user and what(), so that a search finds a wording that appears
// in either of them. An exception that is not a UserFacingError gives what() alone.
QString failureText(const std::exception& failure)
{
    if (const auto* shown = dynamic_cast<const UserFacingError*>(&failure))
        return shown->message() + u' ' + QString::fromUtf8(failure.what());
    return QString::fromUtf8(failure.what());
}

} // namespace

LoginScreen::LoginScreen(ProviderContainer& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    setObjectName(u"loginScreen"_s);
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new AuthPage(this);
    outer->addWidget(page_);
    connect(page_->backButton(), &QAbstractButton::clicked, this, &LoginScreen::goBack);

    auto* column = new QVBoxLayout(page_->column());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    email_ = new AuthField(u"邮箱"_s, VaskGlyph::Mail, page_->column());
    email_->setObjectName(u"loginEmail"_s);
    email_->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(email_);

    password_ = new AuthField(u"密码"_s, VaskGlyph::Lock, page_->column());
    password_->setObjectName(u"loginPassword"_s);
    password_->setConcealed(true);
    auto* eye = new AuthEyeButton;
    eye->setObjectName(u"loginPasswordEye"_s);
    // The toggled state is passed on as it is: a checked eye conceals the password, an unchecked
    // one shows it.
    connect(eye, &QAbstractButton::toggled, password_, &AuthField::setConcealed);
    password_->addTrailing(eye);
    column->addWidget(password_);

    const VaskStyle style = VaskStyle::of(nullptr);
    forgot_ = new VaskButton(u"忘记密码？"_s, VaskButton::Kind::Text, style.primary, Qt::transparent,
                             style.onSurface, page_->column());
    forgot_->setObjectName(u"loginForgotPassword"_s);
    forgot_->setFont(vaskPixelFont(style.body(), 13));
    forgot_->setFixedHeight(28);
    connect(forgot_, &QAbstractButton::clicked, this, &LoginScreen::openForgotPassword);
    column->addWidget(forgot_, 0, Qt::AlignRight);

    nickname_ = new AuthField(u"昵称"_s, VaskGlyph::Person, page_->column());
    nickname_->setObjectName(u"loginNickname"_s);
    column->addWidget(nickname_);

    column->addSpacing(10);
    submit_ = new AuthActionButton(QString(), page_->column());
    submit_->setObjectName(u"loginSubmit"_s);
    // submit() is a coroutine and a click cannot await it, so it is started detached under the
    // screen's log tag.
    connect(submit_, &QAbstractButton::clicked, this, [this] { startDetached(submit(), kLoginTag); });
    column->addWidget(submit_);
    // Enter clicks the button instead of calling submit() directly, so a disabled button ignores
    // Enter just as it ignores the mouse.
    connect(email_->input(), &QLineEdit::returnPressed, submit_, &QAbstractButton::click);
    connect(password_->input(), &QLineEdit::returnPressed, submit_, &QAbstractButton::click);

    agreement_ = new LoginAgreementRow(config.agreementUrl(), config.privacyUrl(), page_->column());
    agreement_->setObjectName(u"loginAgreement"_s);
    column->addWidget(agreement_);

    // Must come last: showMode() uses the page, the fields, the link and the button, whose
    // pointers have no value until they are created above.
    showMode(AuthMode::Email);
}

bool LoginScreen::isAgreed() const
{
    return agreement_->isAgreed();
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears. The flag limits the focus to the first
    // one, so that a later return to this screen does not pull the cursor back to the address.
    if (!focused_) {
        focused_ = true;
        email_->input()->setFocus(Qt::OtherFocusReason);
    }
}

// The one place that changes mode_. It adjusts texts, visibility and focus but leaves typed text
// and errors alone; goBack() clears those itself where they no longer apply.
void LoginScreen::showMode(AuthMode mode)
{
    mode_ = mode;
    switch (mode) {
    case AuthMode::Email:
        page_->setHeading(u"登录或注册"_s, u"输入邮箱继续：已注册直接登录，新用户自动创建账号"_s);
        submit_->setText(u"继续"_s);
        break;
    case AuthMode::Login:
        page_->setHeading(u"欢迎回来"_s, u"登录你的Tovani账号"_s);
        submit_->setText(u"登录"_s);
        break;
    case AuthMode::Register:
        page_->setHeading(u"创建账号"_s, u"账号只用来在设备间共享云盘配置，云同步不注册也能用"_s);
        submit_->setText(u"注册"_s);
        break;
    }
    // The address is locked after the first step, because signIn() and registerAccount() read it
    // from the field again and must send the one that was checked.
    email_->setEditable(mode == AuthMode::Email);
    password_->setVisible(mode != AuthMode::Email);
    forgot_->setVisible(mode == AuthMode::Login);
    nickname_->setVisible(mode == AuthMode::Register);
    if (mode != AuthMode::Email)
        password_->input()->setFocus(Qt::OtherFocusReason);
}

// Leaves the screen from the address step. From the two later steps it returns to the address
// step, keeping the address so that it can be corrected.
void LoginScreen::goBack()
{
    if (mode_ == AuthMode::Email) {
        TovaniPageHost::close(this);
        return;
    }
    // The password and nickname were typed for the address that may now change, so they go
    // together with their errors.
    password_->setText(QString());
    nickname_->setText(QString());
    password_->setError(std::nullopt);
    nickname_->setError(std::nullopt);
    showMode(AuthMode::Email);
    // Follows showMode(), which has just made the address editable again and sets no focus of its
    // own for this step.
    email_->input()->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::openForgotPassword()
{
    TovaniPageHost::open(this, new ForgotPasswordScreen(account_));
}

void LoginScreen::setBusy(bool busy)
{
    busy_ = busy;
    submit_->setBusy(busy);
}

QCoro::Task<> LoginScreen::submit()
{
    // Repeated calls while a request runs end here, also those that do not come from the button,
    // since submit() is public.
    if (busy_)
        co_return;
    if (!agreement_->isAgreed()) {
        const TovaniAccountConfig& config = account_.read(accountConfigProvider);
        QCoro::Task<bool> asking = askLoginConsent(this, config.agreementUrl(), config.privacyUrl());
        // If the screen goes away while the sheet is open, OwnerGone leaves submit() from here,
        // and neither the box nor a request is touched.
        const bool agreed = co_await boundTo(this, std::move(asking));
        if (!agreed)
            co_return;
        // Ticking the box records the consent, so the next step's submit() does not ask again.
        // After a refusal it stays unticked and the next submit() opens the sheet once more.
        agreement_->setAgreed(true);
    }
    switch (mode_) {
    case AuthMode::Email:
        co_await checkEmail();
        break;
    case AuthMode::Login:
        co_await signIn();
        break;
    case AuthMode::Register:
        co_await registerAccount();
        break;
    }
}

// Asks the server about the address and moves to the matching step. On a failure the error shows
// under the address and mode_ stays Email, so pressing the button again repeats the check.
QCoro::Task<> LoginScreen::checkEmail()
{
    const QString email = email_->text().trimmed();
    if (!isPlausibleEmail(email)) {
        email_->setError(u"请输入有效邮箱"_s);
        co_return;
    }
    email_->setError(std::nullopt);
    setBusy(true);
    try {
        QCoro::Task<ApiResponse<Json>> checking =
            account_.read(accountServiceProvider).checkEmailStatus(email);
        const ApiResponse<Json> reply = co_await boundTo(this, std::move(checking));
        // A reply without data cannot choose a step; the server's message is shown, or a general
        // one when it is empty.
        if (!reply.data) {
            email_->setError(reply.msg.isEmpty() ? u"检查失败，请重试"_s : reply.msg);
        } else {
            // The reply's code is not looked at: its data decides.
            const qint64 value = jsonInt(jsonField(*reply.data, "value"), -1);
            // Values 2 and 3 lead to Login, and other values to Register. For example, 3 with a
            // tip opens the Login step and also shows the tip for three seconds, while 2 opens it
            // without the tip.
            const QString tip = jsonString(jsonField(*reply.data, "tip"));
            showMode(value == 2 || value == 3 ? AuthMode::Login : AuthMode::Register);
            if (value == 3 && !tip.isEmpty())
                VaskMessageBar::show(this, tip, 3s);
        }
    } catch (const OwnerGone&) {
        // Caught ahead of the general handler below, which would otherwise take it and write to
        // email_ on a screen that is gone.
        throw;
    } catch (const ApiError& error) {
        email_->setError(error.msg().isEmpty() ? u"网络错误，请重试"_s : error.msg());
    } catch (...) {
        logCaught(kLoginTag, u"account check failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        email_->setError(u"网络错误，请重试"_s);
    }
    // Reached after a reply as well as after a handled error; without it submit() would return at
    // its first check from then on.
    setBusy(false);
}

QCoro::Task<> LoginScreen::signIn()
{
    const QString email = email_->text().trimmed();
    // Unlike the address, the password is not trimmed, since blanks at its ends may belong to it.
    const QString password = password_->text();
    if (password.isEmpty()) {
        password_->setError(u"请输入密码"_s);
        co_return;
    }
    password_->setError(std::nullopt);
    setBusy(true);
    try {
        QCoro::Task<AccountSession> signingIn = account_.read(sessionProvider).login(email, password);
        co_await boundTo(this, std::move(signingIn));
        TovaniPageHost::close(this);
        // Returns with busy_ still set: the screen is closing, and a further submit() on it does
        // nothing.
        co_return;
    } catch (const OwnerGone&) {
        throw;
    } catch (const ApiError& error) {
        // Separates a connection problem from an answer of the server, whose own message is shown
        // when it has one.
        if (isTransportFailure(error))
            password_->setError(u"网络异常，请稍后再试"_s);
        else
            password_->setError(error.msg().isEmpty() ? u"登录失败，请重试"_s : error.msg());
    } catch (...) {
        // The server's own words are not shown: a refusal reads the same whatever its reason.
        logCaught(kLoginTag, u"login failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        password_->setError(u"邮箱或密码错误"_s);
    }
    // Only handled failures come this far, so the button works again for another try with the same
    // text.
    setBusy(false);
}

QCoro::Task<> LoginScreen::registerAccount()
{
    const QString email = email_->text().trimmed();
    const QString nickname = nickname_->text().trimmed();
    const QString password = password_->text();
    // Both fields are checked before either result is shown, so an empty password and a nickname
    // of blanks are marked in one go. An optional without a value clears the error of an earlier
    // try.
    std::optional<QString> passwordError;
    if (password.isEmpty())
        passwordError = u"请输入密码"_s;
    else if (isShortPassword(password))
        passwordError = u"密码至少6位"_s;
    std::optional<QString> nicknameError;
    if (nickname.isEmpty())
        nicknameError = u"请输入昵称"_s;
    password_->setError(passwordError);
    nickname_->setError(nicknameError);
    if (passwordError || nicknameError)
        co_return;
    setBusy(true);
    try {
        QCoro::Task<AccountSession> registering =
            account_.read(sessionProvider).registerAccount(email, password, nickname);
        co_await boundTo(this, std::move(registering));
        TovaniPageHost::close(this);
        co_return;
    } catch (const OwnerGone&) {
        throw;
    } catch (const ApiError& error) {
        // Here the server's message is not shown, unlike in signIn(); an ApiError also ends in
        // this handler and is not searched for the already-registered wording.
        password_->setError(isTransportFailure(error) ? u"网络异常，请稍后再试"_s : u"注册失败，请重试"_s);
    } catch (const std::exception& failure) {
        logCaught(kLoginTag, u"register failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        // A refusal whose text contains "已注册" turns the screen to the Login step, so the next
        // submit() calls signIn() with the same address and password. Other failures stay in the
        // Register step.
        if (saysAlreadyRegistered(failureText(failure))) {
            VaskMessageBar::show(this, u"该账号已注册过，请直接登录"_s, 3s);
            // The typed password stays, so "登录" signs in at once.
            showMode(AuthMode::Login);
        } else {
            password_->setError(u"注册失败，请重试"_s);
        }
    } catch (...) {
        logCaught(kLoginTag, u"register failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        password_->setError(u"注册失败，请重试"_s);
    }
    // Also needed after the change to Login: submit() would otherwise refuse the sign-in that the
    // user is asked to make.
    setBusy(false);
}
