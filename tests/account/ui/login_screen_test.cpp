// Signing in and registering on the sign-in screen against the fake account server, with the
// library launched as the app launches it.

#include "account/src/network/network_presence.h"
#include "account/src/services/cloud_crypto_service.h"
#include "tests/account/ui/auth_screens_fixture.h"
#include "tests/support/fake_chat_server.h"

#include <QDir>
#include <QDirIterator>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const char kKnownEmail[] = "reader@lumora.test";
// Blanks at both ends and in the middle, and characters beyond ASCII: trimming or a wrong encoding
// anywhere on the way would make the sign-in fail.
const QString kKnownPassword = u" 旧书 pw1 "_s;

// One registered user is on the fake server before the library starts, so kKnownEmail leads to the
// sign-in step and other addresses to registration, unless a test scripts another reply.
class LoginScreenTest : public AuthScreensFixture {
protected:
    LoginScreenTest()
    {
        // The id returned here is needed later to look up the user's salt and to store the cloud
        // copy under the right user.
        userid_ = server_.addUser(kKnownEmail, kKnownPassword.toStdString(), "读者");
        launchAccount();
    }

    // The copy of the cloud configuration another device left for the user, under the password.
    void seedCloudCopy()
    {
        // The copy is encrypted with the user's salt from the server and the account password. The
        // app can open it only if it holds exactly the same password after signing in.
        const QString salt = QString::fromStdString(server_.userSaltOf(userid_));
        const QString plain = QString::fromStdString(Json{{"cloud", webdav().toJson()}}.dump());
        server_.setUserCloudBlob(userid_,
                                 runTask(crypto_.encrypt(plain, kKnownPassword, salt)).toStdString());
    }

    // Types the address, ticks the box and continues to the step the server decides.
    LoginScreen* atStep(const QString& email, AuthMode step)
    {
        // The box is ticked before submitting, so the consent sheet does not come up and the
        // address check goes straight out. Which step follows depends on the server's reply, and
        // step names the one the test expects.
        LoginScreen* screen = openLogin();
        type(screen->emailField(), email);
        press(screen->agreementRow()->checkBox());
        press(screen->submitButton());
        EXPECT_TRUE(waitFor([&] { return screen->mode() == step && !screen->isBusy(); }));
        return screen;
    }

    std::string userid_;
    const CloudCryptoService crypto_{};
};

TEST_F(LoginScreenTest, ANewDeviceSignsInAndTheStorageCredentialArrives)
{
    // The copy must be on the server before the sign-in, because signing in is what sets off the
    // cloud configuration.
    seedCloudCopy();
    LoginScreen* screen = openLogin();
    EXPECT_EQ(window_.focusWidget(), screen->emailField()->input());
    EXPECT_FALSE(screen->isAgreed()) << "every opening starts unticked";
    shoot(u"login-email-warm"_s);

    type(screen->emailField(), u"  reader@lumora.test "_s);
    // The box is still unticked, so this press opens the consent sheet instead of sending the
    // check.
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"已阅读并同意"_s) != nullptr; }));
    EXPECT_EQ(emailChecks(), 0) << "nothing is sent before the agreement";
    shoot(u"login-consent-warm"_s);
    // Accepting in the sheet continues the submission that opened it; the button is not pressed a
    // second time.
    answerConsent(u"已阅读并同意"_s);

    ASSERT_TRUE(waitFor([&] { return screen->mode() == AuthMode::Login; }));
    EXPECT_TRUE(screen->isAgreed()) << "accepting ticks the box";
    EXPECT_EQ(screen->page()->heading(), u"欢迎回来"_s);
    EXPECT_EQ(server_.requests().back().target, "/account/reader@lumora.test/1011") << "sent trimmed";
    EXPECT_TRUE(screen->emailField()->input()->isReadOnly()) << "the address is fixed now";
    EXPECT_TRUE(screen->forgotPasswordLink()->isVisible());
    EXPECT_EQ(window_.focusWidget(), screen->passwordField()->input());

    type(screen->passwordField(), kKnownPassword);
    // A successful sign-in closes and deletes the screen, so the wait watches a QPointer, which
    // turns null, and not a pointer that would dangle.
    QPointer<LoginScreen> watched(screen);
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 5s, "the screen to close"));

    const std::optional<AccountSession> session = sessions().session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->email, u"reader@lumora.test"_s);
    const std::vector<FakeAccountRequest> logins = server_.requestsTo("/account/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].field(u"email"_s), u"reader@lumora.test"_s);
    // The address was sent trimmed, but a blank in a password is part of it.
    EXPECT_EQ(logins[0].field(u"password"_s), kKnownPassword) << "the password goes as typed, blanks and all";
    EXPECT_EQ(sessions().lastPassword(), kKnownPassword);

    // The dispatcher hands the password to the cloud configuration, which brings the credential
    // this device has never confirmed to the confirm gate.
    CloudConfigSync* cloud = TovaniAccount::cloudConfigSync();
    ASSERT_TRUE(
        waitFor([&] { return cloud->pendingCredential().state().has_value(); }, 10s, "the credential"));
    // Getting the same credential back shows that the typed password opened the encrypted copy. It
    // waits as pending and is not yet taken over.
    EXPECT_EQ(cloud->pendingCredential().state(), webdav());

    // The password is in memory only: not in the log, not in any file under the home.
    UnifiedLog::flush();
    // The log must be on disk before the search, or a record still on its way would be missed.
    UnifiedLog::waitForWritesForTesting();
    // Hidden files and all subfolders are included, so settings and databases under the home are
    // searched as well as the log.
    QDirIterator files(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Looks for the password's UTF-8 bytes as they stand, blanks included, in the raw content
        // of each file.
        EXPECT_FALSE(file.readAll().contains(kKnownPassword.toUtf8())) << file.fileName().toStdString();
    }
}

TEST_F(LoginScreenTest, AnUnknownAddressRegistersWithTrimmedNicknameAndThePasswordAsTyped)
{
    LoginScreen* screen = atStep(u"new@lumora.test"_s, AuthMode::Register);
    EXPECT_EQ(screen->page()->heading(), u"创建账号"_s);
    EXPECT_TRUE(screen->nicknameField()->isVisible());
    EXPECT_FALSE(screen->forgotPasswordLink()->isVisible());

    // Five characters, one short, with the nickname left empty: both fields have to complain after
    // a single press.
    type(screen->passwordField(), u"12345"_s);
    press(screen->submitButton());
    EXPECT_EQ(screen->passwordField()->error(), u"密码至少6位"_s);
    EXPECT_EQ(screen->nicknameField()->error(), u"请输入昵称"_s) << "both errors at once";
    shoot(u"login-register-errors-warm"_s);
    setPaper(true);
    shoot(u"login-register-errors-night"_s);
    setPaper(false);
    EXPECT_TRUE(server_.requestsTo("/account/register").empty());

    // The leading blank counts. " 12345" has six characters and passes, where a trimmed copy would
    // have five and fail.
    type(screen->passwordField(), u" 12345"_s);
    type(screen->nicknameField(), u"  小鹿  "_s);
    QPointer<LoginScreen> watched(screen);
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 5s, "the screen to close"));
    // The nickname loses the blanks around it, while the password below keeps its own.
    EXPECT_EQ(server_.nicknameOf("new@lumora.test"), "小鹿");
    EXPECT_EQ(server_.passwordOf("new@lumora.test"), " 12345") << "six characters with the blank";
    // Registering also signs the user in, with no separate sign-in step.
    EXPECT_EQ(sessions().session()->email, u"new@lumora.test"_s);
    EXPECT_EQ(sessions().lastPassword(), u" 12345"_s);
}

TEST_F(LoginScreenTest, AddressesWithoutAnAtNeverReachTheServer)
{
    LoginScreen* screen = openLogin();
    press(screen->agreementRow()->checkBox());
    // Nothing at all, blanks only, and a text with a dot but no at sign.
    for (const QString& typed : {u""_s, u"   "_s, u"a.b"_s}) {
        SCOPED_TRACE(typed.toStdString());
        // Removes the error of the round before, so that each round has to produce its own.
        screen->emailField()->setError(std::nullopt);
        type(screen->emailField(), typed);
        press(screen->submitButton());
        EXPECT_EQ(screen->emailField()->error(), u"请输入有效邮箱"_s);
        EXPECT_EQ(screen->mode(), AuthMode::Email);
    }
    // A request started by mistake could still be waiting in the event loop. It gets its chance to
    // go out before the count is read.
    waitForPostedEvents();
    EXPECT_EQ(emailChecks(), 0);
    shoot(u"login-email-error-warm"_s);
    setPaper(true);
    shoot(u"login-email-error-night"_s);
}

TEST_F(LoginScreenTest, TheCheckReplysDataDecidesTheStep)
{
    using Json = nlohmann::ordered_json;
    // One scripted reply and what the screen must make of it. An empty error or bar means that
    // none may be shown.
    struct Case {
        const char* name;
        FakeAccountReply reply;
        AuthMode step;
        QString error = {};
        QString bar = {};
    };
    // The data decides, not the code. A value of 2 or 3 leads to sign-in, even as the text "2" or
    // beside code 500. Values 1 and 0, a missing one and an unreadable one lead to registration.
    // Only a reply without data, or one that is not JSON, keeps the address step and shows an
    // error.
    const std::vector<Case> cases = {
        {"3 with a tip",
         FakeAccountReply::envelope(600, "", Json{{"value", 3}, {"tip", "已在其他应用注册"}}),
         AuthMode::Login,
         {},
         u"已在其他应用注册"_s},
        {"3 without a tip", FakeAccountReply::envelope(600, "", Json{{"value", 3}, {"tip", ""}}),
         AuthMode::Login},
        {"2 as text", FakeAccountReply::envelope(600, "", Json{{"value", "2"}}), AuthMode::Login},
        {"another code with data", FakeAccountReply::envelope(500, "服务繁忙", Json{{"value", 2}}),
         AuthMode::Login},
        {"1", FakeAccountReply::envelope(600, "", Json{{"value", 1}}), AuthMode::Register},
        {"0", FakeAccountReply::envelope(600, "", Json{{"value", 0}}), AuthMode::Register},
        {"absent", FakeAccountReply::envelope(600, "", Json::object()), AuthMode::Register},
        {"unreadable", FakeAccountReply::envelope(600, "", Json{{"value", "多"}}), AuthMode::Register},
        {"no data, a message", FakeAccountReply::envelope(600, "邮箱格式不对"), AuthMode::Email,
         u"邮箱格式不对"_s},
        {"no data", FakeAccountReply::envelope(600, ""), AuthMode::Email, u"检查失败，请重试"_s},
        {"no JSON", FakeAccountReply::text("<html>"), AuthMode::Email, u"响应格式异常"_s},
    };
    LoginScreen* screen = openLogin();
    press(screen->agreementRow()->checkBox());
    type(screen->emailField(), u"someone@lumora.test"_s);
    for (const Case& check : cases) {
        SCOPED_TRACE(check.name);
        // The bar of an earlier case would otherwise still be there when a case expects none.
        VaskMessageBar::hideCurrent(&window_);
        // The reply serves one request, so each round scripts its own before pressing.
        server_.scriptOnce("GET", "/account/someone@lumora.test/1011", check.reply);
        press(screen->submitButton());
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
        // Lets the message bar appear, if there is to be one, before its text is compared.
        waitForPostedEvents();
        EXPECT_EQ(screen->mode(), check.step);
        EXPECT_EQ(screen->emailField()->error().value_or(QString()), check.error);
        EXPECT_EQ(barText(), check.bar);
        if (!check.bar.isEmpty()) {
            EXPECT_EQ(VaskMessageBar::current(&window_)->duration(), 3s);
        }
        // One screen serves all cases, so it has to return to the address step before the next.
        // Cases that stayed there must not press back, since from that step it closes the screen.
        if (screen->mode() != AuthMode::Email)
            press(screen->page()->backButton());
    }
}

TEST_F(LoginScreenTest, ASignInShowsItsOwnWordsForEachFailure)
{
    LoginScreen* screen = atStep(QString::fromLatin1(kKnownEmail), AuthMode::Login);
    // No password yet: the screen answers on its own and sends nothing.
    press(screen->submitButton());
    EXPECT_EQ(screen->passwordField()->error(), u"请输入密码"_s);
    EXPECT_TRUE(server_.requestsTo("/account/login").empty());

    FakeAccountReply slow = FakeAccountReply::envelope(600, "ok", nlohmann::ordered_json::object());
    // The reply would be a success, but it comes a second after the client has given up. What the
    // user sees is a timeout.
    slow.delay = kClientTimeout + 1s;
    FakeAccountReply business = FakeAccountReply::envelope(400, "请求参数错误", std::nullopt, 400);
    // Three kinds of failure, three sources of wording. Code 602 gets the screen's fixed text and
    // not the server's 账号已冻结, a timeout gets the network text, and an HTTP 400 shows the server's
    // own message.
    const std::vector<std::pair<FakeAccountReply, QString>> failures = {
        {FakeAccountReply::envelope(602, "账号已冻结"), u"邮箱或密码错误"_s},
        {slow, u"网络异常，请稍后再试"_s},
        {business, u"请求参数错误"_s},
    };
    type(screen->passwordField(), u"wrong-password"_s);
    for (const auto& [reply, shown] : failures) {
        SCOPED_TRACE(shown.toStdString());
        server_.scriptOnce("POST", "/account/login", reply);
        press(screen->submitButton());
        // Read straight after the press, before the event loop runs again and a reply can end the
        // request.
        EXPECT_TRUE(screen->isBusy());
        EXPECT_FALSE(screen->submitButton()->isEnabled());
        // Only the delayed reply leaves enough time to take a picture of the busy state.
        if (reply.delay > 0ms)
            shoot(u"login-signin-busy-warm"_s);
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }, 5s));
        EXPECT_EQ(screen->passwordField()->error(), shown);
        EXPECT_EQ(screen->mode(), AuthMode::Login);
    }
    // No reply is scripted this time. The fake checks the wrong password itself, and its refusal
    // must read like the scripted 602.
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }, 5s));
    EXPECT_EQ(screen->passwordField()->error(), u"邮箱或密码错误"_s) << "the fake's own refusal";
    EXPECT_FALSE(sessions().session().has_value());
    shoot(u"login-signin-error-warm"_s);
    setPaper(true);
    shoot(u"login-signin-error-night"_s);
}

TEST_F(LoginScreenTest, AnAddressAlreadyRegisteredSwitchesToSignInKeepingThePassword)
{
    // Two ways in which code 602 can say that the address is taken: in words, or with the number
    // 601 inside the message. Both must lead to the sign-in step.
    for (const std::string message : {"该邮箱已注册", "error 601"}) {
        SCOPED_TRACE(message);
        // The address is in fact registered, so the real check would go to sign-in. The scripted
        // value 0 brings the screen to registration instead.
        server_.scriptOnce("GET", "/account/reader@lumora.test/1011",
                           FakeAccountReply::envelope(600, "", nlohmann::ordered_json{{"value", 0}}));
        LoginScreen* screen = atStep(QString::fromLatin1(kKnownEmail), AuthMode::Register);
        server_.scriptOnce("POST", "/account/register", FakeAccountReply::envelope(602, message));
        type(screen->passwordField(), kKnownPassword);
        type(screen->nicknameField(), u"读者"_s);
        press(screen->submitButton());
        ASSERT_TRUE(waitFor([&] { return screen->mode() == AuthMode::Login; }));
        EXPECT_EQ(barText(), u"该账号已注册过，请直接登录"_s);
        EXPECT_EQ(VaskMessageBar::current(&window_)->duration(), 3s);
        shoot(u"login-already-registered-warm"_s);
        // The password stays and shows no error, so the user can sign in with a single press.
        EXPECT_EQ(screen->passwordField()->text(), kKnownPassword);
        EXPECT_EQ(screen->passwordField()->error(), std::nullopt);
        // The next round opens a screen of its own, and this one must not stay on the stack
        // beneath it.
        stack_->removePage(screen);
    }
    // Another refusal stays in its step; a transport failure says so.
    server_.scriptOnce("GET", "/account/reader@lumora.test/1011",
                       FakeAccountReply::envelope(600, "", nlohmann::ordered_json{{"value", 0}}));
    LoginScreen* screen = atStep(QString::fromLatin1(kKnownEmail), AuthMode::Register);
    type(screen->passwordField(), kKnownPassword);
    type(screen->nicknameField(), u"读者"_s);
    FakeAccountReply dropped = FakeAccountReply::envelope(600);
    dropped.dropConnection = true;
    // The second entry carries the very words that switched the step above, but with code and HTTP
    // status 409. It must be treated as an ordinary failure, so the words alone do not decide.
    const std::vector<std::pair<FakeAccountReply, QString>> failures = {
        {FakeAccountReply::envelope(605, "昵称含有敏感词"), u"注册失败，请重试"_s},
        {FakeAccountReply::envelope(409, "该邮箱已注册", std::nullopt, 409), u"注册失败，请重试"_s},
        {dropped, u"网络异常，请稍后再试"_s},
    };
    for (const auto& [reply, shown] : failures) {
        SCOPED_TRACE(shown.toStdString());
        server_.scriptOnce("POST", "/account/register", reply);
        press(screen->submitButton());
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }, 5s));
        EXPECT_EQ(screen->passwordField()->error(), shown);
        // All three failures stay in the registration step, with what was typed still there for
        // the next press.
        EXPECT_EQ(screen->mode(), AuthMode::Register);
    }

    // "登录" with the kept password signs in at once.
    server_.scriptOnce("POST", "/account/register", FakeAccountReply::envelope(602, "该邮箱已注册"));
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return screen->mode() == AuthMode::Login; }));
    QPointer<LoginScreen> watched(screen);
    // The sign-in is not scripted, so the fake compares the kept password with the registered one.
    // A password lost or changed during the switch would be refused here.
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 5s, "the screen to close"));
    EXPECT_EQ(sessions().session()->email, QString::fromLatin1(kKnownEmail));
}

TEST_F(LoginScreenTest, TheConsentSheetAlonePermitsTheFirstRequest)
{
    // Catches the links the sheet and the row open, so that no browser starts and their order can
    // be checked.
    UrlRecorder recorder({u"https"_s, u"http"_s});
    LoginScreen* screen = openLogin();
    type(screen->emailField(), u"new@lumora.test"_s);

    // Declined, closed with Escape, or clicked beside: nothing is sent and the box stays empty.
    press(screen->submitButton());
    answerConsent(u"不同意"_s);
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    // The overlay's corner at 5,5 lies beside the sheet itself.
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    waitForPostedEvents();
    EXPECT_NE(sheet(), nullptr) << "a click beside the sheet does not close it";
    // The sheet's links open their pages.
    QWidget* agreementLink = sheet()->findChild<QWidget*>(u"loginConsentAgreement"_s);
    ASSERT_NE(agreementLink, nullptr);
    // Following a link is not an answer: the sheet stays open, and it takes Escape to close it.
    QTest::mouseClick(agreementLink, Qt::LeftButton);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    waitForPostedEvents();
    EXPECT_FALSE(screen->isAgreed());
    // Two submissions were declined, once with the button and once with Escape, and neither led to
    // a request.
    EXPECT_EQ(emailChecks(), 0);
    EXPECT_EQ(screen->mode(), AuthMode::Email);
    // Exactly one page was opened, by the click on the link. The click beside the sheet opened
    // none.
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(account().read(accountConfigProvider).agreementUrl())});

    // Accepted: the box is ticked and the check goes at once; later submits ask nothing.
    press(screen->submitButton());
    answerConsent(u"已阅读并同意"_s);
    ASSERT_TRUE(waitFor([&] { return screen->mode() == AuthMode::Register; }));
    EXPECT_TRUE(screen->isAgreed());
    // The single check is the one that followed the consent. The declined attempts before it added
    // nothing.
    EXPECT_EQ(emailChecks(), 1);

    // The back arrow empties password and nickname with their errors; address and box stay.
    type(screen->passwordField(), u"12"_s);
    press(screen->submitButton());
    // A password of two characters and an empty nickname leave an error on both fields, which
    // gives the back arrow something to remove.
    ASSERT_TRUE(screen->nicknameField()->error().has_value());
    press(screen->page()->backButton());
    EXPECT_EQ(screen->mode(), AuthMode::Email);
    EXPECT_TRUE(screen->passwordField()->text().isEmpty());
    EXPECT_EQ(screen->passwordField()->error(), std::nullopt);
    EXPECT_EQ(screen->nicknameField()->error(), std::nullopt);
    EXPECT_EQ(screen->emailField()->text(), u"new@lumora.test"_s);
    // Back in the address step the address can be edited again, although its text was kept.
    EXPECT_FALSE(screen->emailField()->input()->isReadOnly());
    EXPECT_TRUE(screen->isAgreed());

    // Unticked, the sheet comes back on the next submit.
    press(screen->agreementRow()->checkBox());
    setPaper(true);
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    shoot(u"login-consent-night"_s);
    answerConsent(u"不同意"_s);
    // Still the one check from before: an earlier consent does not count once the box is unticked.
    EXPECT_EQ(emailChecks(), 1);

    // The row's links open their pages too.
    screen->agreementRow()->openLink(u"privacy"_s);
    // Compared with the last entry, because the agreement page opened from the sheet is already in
    // the list.
    EXPECT_EQ(recorder.opened.last(), QUrl(account().read(accountConfigProvider).privacyUrl()));
}

TEST_F(LoginScreenTest, ClosingDuringARequestLeavesNothingBehindAndASignInStillCounts)
{
    // A value of 2 would move the screen to sign-in. Held back for 400 ms, it arrives when the
    // screen no longer exists.
    FakeAccountReply slowCheck = FakeAccountReply::envelope(600, "", nlohmann::ordered_json{{"value", 2}});
    slowCheck.delay = 400ms;
    server_.scriptOnce("GET", "/account/reader@lumora.test/1011", slowCheck);
    QPointer<LoginScreen> screen = openLogin();
    press(screen->agreementRow()->checkBox());
    type(screen->emailField(), QString::fromLatin1(kKnownEmail));
    press(screen->submitButton());
    ASSERT_TRUE(screen->isBusy());
    // In the address step the back arrow closes the screen, even with a request under way.
    press(screen->page()->backButton());
    ASSERT_TRUE(waitFor([&] { return screen.isNull(); }));
    // The reply of a closed screen has no effect to wait for: let it arrive.
    runEventLoopFor(slowCheck.delay + 300ms);
    // Only the page beneath is left: the late reply neither brought the screen back nor opened
    // another.
    EXPECT_EQ(stack_->count(), 1);
    EXPECT_EQ(emailChecks(), 1);

    LoginScreen* second = atStep(QString::fromLatin1(kKnownEmail), AuthMode::Login);
    type(second->passwordField(), kKnownPassword);
    // A scripted reply takes the place of the fake's own sign-in, so the data of a real session is
    // made here and put into it.
    FakeAccountReply slowLogin = FakeAccountReply::envelope(600, "ok", server_.signIn(kKnownEmail));
    slowLogin.delay = 400ms;
    server_.scriptOnce("POST", "/account/login", slowLogin);
    QPointer<LoginScreen> watched(second);
    press(second->submitButton());
    // The page goes right after the press, well before the reply. Unlike the check above, the
    // result must not be lost: the session is kept by the account library and not by the screen.
    stack_->removePage(second);
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return sessions().session().has_value(); }, 5s, "the session"));
    EXPECT_EQ(stack_->count(), 1);
}

// The account server of a build that has none: nothing listens where the client connects. CTest
// runs this once as it is and once in a network namespace with loopback only
// (LUMORA_TEST_WITHOUT_NETWORK), where the computer has no network at all.
class UnreachableAccountServerTest : public AuthScreensFixture {
protected:
    UnreachableAccountServerTest()
    {
        // The client has to be replaced before launchAccount(), so that the library starts with
        // the one that points to a port refusing connections.
        client_ = HttpHost::clientFor(network_, HttpHost::accountClientOptions(
                                                    u"http://127.0.0.1:"_s + QString::number(refusedPort())));
        launchAccount();
    }
};

TEST_F(UnreachableAccountServerTest, TheCheckBlamesTheServerOrTheNetworkAsItIs)
{
    // The same test runs in both surroundings, and the variable says which of the two messages to
    // expect.
    const bool withoutNetwork = qEnvironmentVariableIsSet("LUMORA_TEST_WITHOUT_NETWORK");
    // A namespace that does have a network would test the wrong case, so this fails outright. The
    // other way round, a computer that happens to be offline is no failure, and the test is
    // skipped.
    if (withoutNetwork)
        ASSERT_FALSE(networkAppearsUp()) << "the namespace has a network";
    else if (!networkAppearsUp())
        GTEST_SKIP() << "this computer has no network to tell from an unreachable server";

    LoginScreen* screen = openLogin();
    type(screen->emailField(), u"reader@lumora.test"_s);
    press(screen->agreementRow()->checkBox());
    press(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }, 5s));
    EXPECT_EQ(screen->mode(), AuthMode::Email);
    // The connection to the local port is refused in both surroundings. Only whether the computer
    // appears to have a network decides between blaming the network and blaming the server.
    EXPECT_EQ(screen->emailField()->error(),
              withoutNetwork ? u"网络不可用，请检查网络后重试"_s : u"连不上账号服务器，请稍后再试"_s);
    if (!withoutNetwork)
        shoot(u"login-server-unreachable-warm"_s);
}

} // namespace
