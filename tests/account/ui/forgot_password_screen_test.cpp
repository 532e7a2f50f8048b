// Resetting a password with the code the fake account server mails, the 60 s countdown on the fake
// clock, and the way there from the sign-in screen.

#include "tests/account/ui/auth_screens_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const char kEmail[] = "reader@lumora.test";

// The constructor registers one user whose old password is known and launches the library, so each
// test can compare the fake's password before and after.
class ForgotPasswordScreenTest : public AuthScreensFixture {
protected:
    ForgotPasswordScreenTest()
    {
        server_.addUser(kEmail, "old-password");
        launchAccount();
    }

    // A screen in step `reset` after the code went to the address.
    ForgotPasswordScreen* codeSent()
    {
        ForgotPasswordScreen* screen = openReset();
        type(screen->emailField(), u" reader@lumora.test "_s);
        press(screen->sendButton());
        // Both conditions are needed: the step can change while the request is still being wound
        // up, and callers go on to press controls of the new step.
        EXPECT_TRUE(waitFor([&] { return screen->step() == ResetStep::Reset && !screen->isBusy(); }));
        return screen;
    }

    // Reads the fake's current code at the time of the call, so after a resend it gives the new
    // one. It is empty if no code went out.
    QString mailedCode() const { return QString::fromStdString(server_.captchaOf(kEmail).value_or("")); }
};

TEST_F(ForgotPasswordScreenTest, ANewPasswordWithTheMailedCodeLeavesTheSessionAlone)
{
    // Signed in before the reset, so that the end of the test can show the same session still in
    // place.
    const AccountSession signedIn = runTask(sessions().login(QString::fromLatin1(kEmail), u"old-password"_s));
    ForgotPasswordScreen* screen = openReset();
    EXPECT_EQ(screen->page()->heading(), u"忘记密码"_s);
    EXPECT_FALSE(screen->codeField()->isVisible());
    shoot(u"reset-send-warm"_s);
    // The address is still empty. The error must come from the screen itself, without a request.
    press(screen->sendButton());
    EXPECT_EQ(screen->emailField()->error(), u"请输入有效邮箱"_s);
    EXPECT_TRUE(server_.requestsTo("/captcha/send").empty());
    shoot(u"reset-send-error-warm"_s);
    setPaper(true);
    shoot(u"reset-send-error-night"_s);
    setPaper(false);

    type(screen->emailField(), u" reader@lumora.test "_s);
    press(screen->sendButton());
    ASSERT_TRUE(waitFor([&] { return screen->step() == ResetStep::Reset; }));
    EXPECT_EQ(server_.requestsTo("/captcha/send").at(0).field(u"email"_s), u"reader@lumora.test"_s);
    EXPECT_EQ(screen->page()->heading(), u"重置密码"_s);
    // The code belongs to the address it was mailed to, so the address can no longer be edited in
    // this step.
    EXPECT_TRUE(screen->emailField()->input()->isReadOnly());
    EXPECT_EQ(screen->resendControl()->text(), u"60s"_s);

    // Both errors at once, and nothing is sent.
    type(screen->newPasswordField(), u"12345"_s);
    // The code is empty and the password has five characters, one short of the minimum.
    press(screen->resetButton());
    EXPECT_EQ(screen->codeField()->error(), u"请输入验证码"_s);
    EXPECT_EQ(screen->newPasswordField()->error(), u"密码至少6位"_s);
    shoot(u"reset-errors-warm"_s);
    setPaper(true);
    shoot(u"reset-errors-night"_s);
    setPaper(false);
    type(screen->codeField(), mailedCode());
    type(screen->newPasswordField(), u"new-pass"_s);
    type(screen->confirmationField(), u"new-pass "_s);
    // The confirmation ends in a blank. Passwords are compared as typed, so "new-pass " does not
    // match "new-pass", and the reset stops before any request.
    press(screen->resetButton());
    EXPECT_EQ(screen->codeField()->error(), std::nullopt);
    EXPECT_EQ(screen->newPasswordField()->error(), u"两次密码不一致"_s);
    EXPECT_TRUE(server_.requestsTo("/account/modify").empty());

    // A wrong code keeps every input as typed.
    type(screen->codeField(), u"000000"_s);
    type(screen->confirmationField(), u"new-pass"_s);
    press(screen->resetButton());
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->codeField()->error(), u"验证码错误或已过期"_s);
    EXPECT_EQ(screen->newPasswordField()->text(), u"new-pass"_s);
    EXPECT_EQ(server_.passwordOf(kEmail), "old-password");

    // Blanks around the right code, as a paste may bring them, must not make the reset fail.
    type(screen->codeField(), u" "_s + mailedCode() + u" "_s);
    // The screen is deleted once the reset succeeds. QPointer turns null then, where a plain
    // pointer would dangle inside the wait.
    QPointer<ForgotPasswordScreen> watched(screen);
    press(screen->resetButton());
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 5s, "the screen to close"));
    EXPECT_EQ(server_.passwordOf(kEmail), "new-pass");
    // The bar belongs to the window, so it can still be read after its screen is gone.
    EXPECT_EQ(barText(), u"密码重置成功，请重新登录"_s);
    EXPECT_EQ(VaskMessageBar::current(&window_)->duration(), 4s);
    shoot(u"reset-done-warm"_s);
    EXPECT_EQ(VaskMessageBar::current(&window_)->fill(), account().read(accountConfigProvider).theme.success);
    EXPECT_EQ(sessions().session(), signedIn) << "still signed in";
    // The fake clock never moved in this test, so the 60 s had not run out. No timer is left only
    // because closing the screen ended it.
    EXPECT_EQ(clock_.liveTimers(), 0) << "the countdown went with the screen";
}

TEST_F(ForgotPasswordScreenTest, SixtySecondsCountDownToResendWhichStartsAgain)
{
    ForgotPasswordScreen* screen = codeSent();
    shoot(u"reset-code-warm"_s);
    setPaper(true);
    shoot(u"reset-code-night"_s);
    EXPECT_FALSE(screen->resendControl()->isEnabled());
    // The fake clock makes the seconds exact: 1 s leaves 59, another 58 s leave 1, and the last
    // one brings 0 and the resend label.
    clock_.advance(1s);
    EXPECT_EQ(screen->resendControl()->text(), u"59s"_s);
    clock_.advance(58s);
    EXPECT_EQ(screen->resendControl()->text(), u"1s"_s);
    clock_.advance(1s);
    EXPECT_EQ(screen->resendControl()->text(), u"重发"_s);
    EXPECT_TRUE(screen->resendControl()->isEnabled());
    EXPECT_EQ(clock_.liveTimers(), 0) << "the timer stops at 0";
    // Kept for the comparison below: only a code that differs from it proves that a second mail
    // went out.
    const std::string firstCode = server_.captchaOf(kEmail).value();

    press(screen->resendControl());
    ASSERT_TRUE(waitFor([&] { return server_.captchaOf(kEmail) != firstCode && !screen->isBusy(); }));
    EXPECT_EQ(screen->resendControl()->text(), u"60s"_s);
    // A single timer: the new countdown replaced the finished one and does not run beside another.
    EXPECT_EQ(clock_.liveTimers(), 1);
    // Runs the second countdown down, since the control can be pressed only when it is over.
    clock_.advance(60s);

    // A failed resend keeps the step and leaves "重发" in place.
    server_.scriptOnce("POST", "/captcha/send", FakeAccountReply::envelope(500, "发送太频繁"));
    press(screen->resendControl());
    ASSERT_TRUE(waitFor([&] { return screen->emailField()->error().has_value(); }));
    EXPECT_EQ(screen->emailField()->error(), u"发送失败，请重试"_s);
    EXPECT_EQ(screen->step(), ResetStep::Reset);
    EXPECT_EQ(screen->resendControl()->text(), u"重发"_s);
    // A refused resend starts no countdown, so the user can press again at once.
    EXPECT_EQ(clock_.liveTimers(), 0);
    shoot(u"reset-resend-failed-night"_s);
}

TEST_F(ForgotPasswordScreenTest, ARefusedCodeRequestStaysAndNothingCounts)
{
    // Code 600 alone would be a success; the dropped connection is what turns this reply into a
    // failure.
    FakeAccountReply dropped = FakeAccountReply::envelope(600);
    dropped.dropConnection = true;
    // A refusal by the server and a broken connection end in the same text. The server's own 邮箱未注册
    // is not shown.
    for (const FakeAccountReply& reply : {FakeAccountReply::envelope(603, "邮箱未注册"), dropped}) {
        ForgotPasswordScreen* screen = openReset(QString::fromLatin1(kEmail));
        EXPECT_FALSE(screen->emailField()->input()->isReadOnly()) << "a given address may still change";
        server_.scriptOnce("POST", "/captcha/send", reply);
        press(screen->sendButton());
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
        EXPECT_EQ(screen->emailField()->error(), u"发送失败，请重试"_s);
        EXPECT_EQ(screen->step(), ResetStep::SendCaptcha);
        EXPECT_EQ(clock_.liveTimers(), 0);
        // Each reply gets a screen of its own, so the error of the first cannot satisfy the checks
        // of the second.
        stack_->removePage(screen);
    }
}

TEST_F(ForgotPasswordScreenTest, TheSignInScreensLinkOpensItOnTheSamePlace)
{
    LoginScreen* login = openLogin();
    type(login->emailField(), QString::fromLatin1(kEmail));
    press(login->agreementRow()->checkBox());
    press(login->submitButton());
    // The address is registered, which leads to the sign-in step, the one that offers the link.
    ASSERT_TRUE(waitFor([&] { return login->mode() == AuthMode::Login; }));
    press(login->forgotPasswordLink());
    ForgotPasswordScreen* reset = shown<ForgotPasswordScreen>();
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->emailField()->text().isEmpty()) << "opened without the address";
    press(reset->page()->backButton());
    // The very same sign-in screen must come back, not a new one.
    ASSERT_TRUE(waitFor([&] { return shown<LoginScreen>() == login; }));
}

} // namespace
