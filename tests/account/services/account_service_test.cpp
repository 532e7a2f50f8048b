/*
 * Exercises AccountService directly, without a notifier above it, and compares the form fields it
 * sends, the replies it returns and the session it leaves in storage_. A refusal by the server
 * comes back as a reply with its code, whereas a broken reply to a sign-in or registration is
 * thrown as an ApiError. Captcha, password reset and sign-out turn such trouble into false and a
 * log line. Renaming and refreshing start from the stored session, so their tests sign in first or
 * show that nothing is sent. The refresh tests at the end settle whether the stored or the
 * server's session wins.
 */
#include "account/src/network/api_error.h"
#include "account/src/services/account_service.h"
#include "tests/account/services/services_fixture.h"
#include "tests/support/wait_for.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AccountServiceTest : public ServicesFixture {
protected:
    AccountServiceTest() { server_.addUser("reader@lumora.test", "pw-123456", "读者"); }

    // Returns the request only if there was exactly one. With two sign-ins it throws
    // "/account/login: 2 requests", which fails the test with the reason. Tests that send several
    // requests to one path use requestsTo() instead.
    FakeAccountRequest onlyRequestTo(const std::string& path)
    {
        const auto requests = server_.requestsTo(path);
        if (requests.size() != 1)
            throw std::logic_error(path + ": " + std::to_string(requests.size()) + " requests");
        return requests[0];
    }

    // Takes the data without a check, so it suits tests where the sign-in is bound to succeed.
    AccountSession signIn() { return *runTask(service_.login(u"reader@lumora.test"_s, u"pw-123456"_s)).data; }

    // Runs the task and hands back the ApiError it ends with. A task that succeeds throws
    // logic_error instead, so a missing failure cannot pass unnoticed; exceptions of other types
    // pass through.
    static ApiError apiErrorOf(QCoro::Task<ApiResponse<AccountSession>> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiError& error) {
            return error;
        }
        throw std::logic_error("no ApiError");
    }

    // Being a member of the derived fixture, it is built after the client and storage it is given
    // and destroyed before them.
    AccountService service_{u"1011"_s, host_.accountClient(), storage_, policy()};
};

} // namespace

TEST_F(AccountServiceTest, SignInSendsItsFieldsAndStoresTheSession)
{
    const QString deviceId = runTask(storage_.getDeviceId());
    const ApiResponse<AccountSession> reply =
        runTask(service_.login(u"reader@lumora.test"_s, u"pw-123456"_s));

    ASSERT_TRUE(reply.succeeded());
    ASSERT_TRUE(reply.data);
    EXPECT_EQ(reply.data->email, u"reader@lumora.test"_s);
    EXPECT_EQ(runTask(storage_.getSession()), reply.data);
    // Comparing the complete fields, not single ones, also catches a field that is added or lost.
    EXPECT_EQ(onlyRequestTo("/account/login").fields, (FormFields{{u"email"_s, u"reader@lumora.test"_s},
                                                                  {u"password"_s, u"pw-123456"_s},
                                                                  {u"appid"_s, u"1011"_s},
                                                                  {u"deviceId"_s, deviceId},
                                                                  {u"deviceType"_s, u"linux"_s}}));
}

TEST_F(AccountServiceTest, ARefusedSignInStoresNothing)
{
    // Wrong credentials are an ordinary reply with code 601 at this level, not an exception.
    const auto wrong = runTask(service_.login(u"reader@lumora.test"_s, u"nope"_s));
    EXPECT_EQ(wrong.code, 601);
    EXPECT_EQ(wrong.msg, u"邮箱或密码错误"_s);
    EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);

    // Three success replies without a usable session: no data at all, a string, and JSON null.
    // Each keeps its code 600 but has empty data, so a caller has to check data as well as the
    // code before using a session.
    for (const auto& data :
         {std::optional<Json>(), std::optional<Json>(Json("ok")), std::optional<Json>(Json(nullptr))}) {
        server_.scriptOnce("POST", "/account/login", FakeAccountReply::envelope(600, "", data));
        const auto reply = runTask(service_.login(u"reader@lumora.test"_s, u"pw-123456"_s));
        EXPECT_EQ(reply.code, 600);
        EXPECT_FALSE(reply.data);
        EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);
    }
}

TEST_F(AccountServiceTest, SignInFailuresBecomeApiErrors)
{
    // The body is not JSON, so there is no envelope to return and the call throws.
    server_.scriptOnce("POST", "/account/login", FakeAccountReply::text("<html>维护中</html>"));
    const ApiError notJson = apiErrorOf(service_.login(u"reader@lumora.test"_s, u"pw-123456"_s));
    EXPECT_EQ(notJson.type(), ApiErrorType::Server);
    EXPECT_EQ(notJson.msg(), u"响应格式异常"_s);

    // The envelope says code 500 while the HTTP status is 503. The error keeps the status in
    // http() and still takes its message from the body.
    server_.scriptOnce("POST", "/account/register",
                       FakeAccountReply::envelope(500, "服务繁忙", std::nullopt, 503));
    const ApiError unavailable = apiErrorOf(service_.registerAccount(u"n@lumora.test"_s, u"pw"_s, u"新人"_s));
    EXPECT_EQ(unavailable.type(), ApiErrorType::Server);
    EXPECT_EQ(unavailable.http(), 503);
    EXPECT_EQ(unavailable.msg(), u"服务繁忙"_s);
    EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);
}

TEST_F(AccountServiceTest, RegistrationSendsItsFieldsAndStoresTheSession)
{
    // The space and the Chinese characters in the nickname have to survive the form encoding and
    // come back unchanged.
    const auto reply = runTask(service_.registerAccount(u"new@lumora.test"_s, u"pw-new"_s, u"新 人"_s));
    ASSERT_TRUE(reply.data);
    EXPECT_EQ(reply.data->nickname, u"新 人"_s);
    EXPECT_EQ(runTask(storage_.getSession()), reply.data);
    EXPECT_EQ(
        onlyRequestTo("/account/register").fieldNames(),
        (QStringList{u"email"_s, u"password"_s, u"nickname"_s, u"appid"_s, u"deviceId"_s, u"deviceType"_s}));
    EXPECT_TRUE(server_.hasUser("new@lumora.test"));
}

TEST_F(AccountServiceTest, ResettingThePasswordSendsCaptchaThenTheNewPassword)
{
    server_.setCodesAsText(true);
    ASSERT_TRUE(runTask(service_.sendCaptcha(u"reader@lumora.test"_s)));
    const QString captcha = QString::fromStdString(*server_.captchaOf("reader@lumora.test"));
    EXPECT_EQ(onlyRequestTo("/captcha/send").fields,
              (FormFields{{u"email"_s, u"reader@lumora.test"_s},
                          {u"appid"_s, u"1011"_s},
                          {u"deviceId"_s, runTask(storage_.getDeviceId())}}));

    // A wrong captcha answers false and does not use up the right one, which works on the next
    // line.
    EXPECT_FALSE(runTask(service_.modifyPassword(u"reader@lumora.test"_s, u"new-secret-pw"_s, u"000000"_s)));
    EXPECT_TRUE(runTask(service_.modifyPassword(u"reader@lumora.test"_s, u"new-secret-pw"_s, captcha)));
    EXPECT_EQ(server_.passwordOf("reader@lumora.test"), "new-secret-pw");
    // Two requests have gone to this path by now, the refused one and the accepted one, so the
    // last is taken.
    EXPECT_EQ(server_.requestsTo("/account/modify").back().fields,
              (FormFields{{u"email"_s, u"reader@lumora.test"_s},
                          {u"password"_s, u"new-secret-pw"_s},
                          {u"captcha"_s, captcha},
                          {u"appid"_s, u"1011"_s}}));

    // The log shows neither the address, nor the password, nor its length, nor the captcha.
    const QString log = logged(u"AccountService"_s).join(u'\n');
    EXPECT_TRUE(log.contains(u"sendCaptcha email=r***@lumora.test, appid=1011"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"modifyPassword email=r***@lumora.test, appid=1011"_s)) << log.toStdString();
    // The name part "reader@" is searched for, because the masked form r***@lumora.test
    // legitimately keeps the domain.
    for (const QString& secret : {u"reader@"_s, u"new-secret-pw"_s, u"newPasswordLen"_s, captcha})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(AccountServiceTest, CaptchaAndPasswordAnswerFalseOnBrokenReplies)
{
    // An unreadable reply and a dropped connection both end as false with one log line each, where
    // a sign-in would throw.
    server_.script("PUT", "/account/modify", FakeAccountReply::text("oops"));
    EXPECT_FALSE(runTask(service_.modifyPassword(u"reader@lumora.test"_s, u"x"_s, u"1"_s)));
    FakeAccountReply dropped = FakeAccountReply::envelope(600);
    dropped.dropConnection = true;
    server_.script("POST", "/captcha/send", dropped);
    EXPECT_FALSE(runTask(service_.sendCaptcha(u"reader@lumora.test"_s)));

    const QStringList log = logged(u"AccountService"_s);
    EXPECT_TRUE(log.filter(u"modifyPassword error: "_s).size() == 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(u"sendCaptcha error: HttpFailure"_s).size() == 1) << log.join(u'\n').toStdString();
}

TEST_F(AccountServiceTest, RenamingNeedsAStoredSessionAndStoresTheRenamedOne)
{
    // The request needs the userid and sessionId of the stored session. Without one the call
    // returns nothing and sends nothing.
    EXPECT_EQ(runTask(service_.updateNickname(u"无名"_s)), std::nullopt);
    EXPECT_TRUE(server_.requestsTo("/account/updateNick").empty());

    const AccountSession session = signIn();
    const auto renamed = runTask(service_.updateNickname(u"新名字"_s));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->nickname, u"新名字"_s);
    EXPECT_EQ(runTask(storage_.getSession()), renamed);
    EXPECT_EQ(onlyRequestTo("/account/updateNick").fields, (FormFields{{u"userid"_s, session.userid},
                                                                       {u"sessionId"_s, session.objectId},
                                                                       {u"nickname"_s, u"新名字"_s},
                                                                       {u"appid"_s, u"1011"_s}}));

    // A refused rename returns nothing, and the store keeps the earlier name 新名字 instead of the
    // refused one.
    server_.scriptOnce("PUT", "/account/updateNick", FakeAccountReply::envelope(604, "登录已失效"));
    EXPECT_EQ(runTask(service_.updateNickname(u"再改"_s)), std::nullopt);
    EXPECT_EQ(runTask(storage_.getSession()), renamed);
}

TEST_F(AccountServiceTest, SignOutNeedsASessionIdAndNeverFails)
{
    // An empty id would end no session, so it answers false without asking the server.
    EXPECT_FALSE(runTask(service_.signout(QString())));
    EXPECT_TRUE(server_.requestsTo("/account/signout").empty());

    const AccountSession session = signIn();
    EXPECT_TRUE(runTask(service_.signout(session.objectId)));
    EXPECT_EQ(onlyRequestTo("/account/signout").fields, (FormFields{{u"sessionId"_s, session.objectId}}));

    // A lost connection also gives false instead of an exception. The log line is the one trace of
    // it, so callers can sign out locally whatever happens here.
    FakeAccountReply dropped = FakeAccountReply::envelope(600);
    dropped.dropConnection = true;
    server_.script("POST", "/account/signout", dropped);
    EXPECT_FALSE(runTask(service_.signout(session.objectId)));
    EXPECT_EQ(logged(u"AccountService"_s).filter(u"signout failed (ignored): "_s).size(), 1);
}

TEST_F(AccountServiceTest, DeletionSendsTheSessionTokenAfterTheServersTwoFields)
{
    const AccountSession session = signIn();
    const ApiResponse<Json> reply = runTask(service_.deleteAccount(session.email, session.token));
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(reply.data, Json::object());
    EXPECT_FALSE(server_.hasUser("reader@lumora.test"));
    EXPECT_EQ(
        onlyRequestTo("/account/logout").fields,
        (FormFields{{u"email"_s, session.email}, {u"appid"_s, u"1011"_s}, {u"token"_s, session.token}}));

    // A server that reads only the address and the app: a session without token deletes all the
    // same, and its refusal comes back as the reply.
    server_.addUser("old@lumora.test", "pw", "旧");
    EXPECT_TRUE(runTask(service_.deleteAccount(u"old@lumora.test"_s, {})).succeeded());
    EXPECT_FALSE(server_.hasUser("old@lumora.test"));
    // The account is gone after the first call, so the second gets the server's 601 as a normal
    // reply, with the message intact.
    const ApiResponse<Json> gone = runTask(service_.deleteAccount(u"old@lumora.test"_s, {}));
    EXPECT_EQ(gone.code, 601);
    EXPECT_EQ(gone.msg, u"账号不存在"_s);
}

TEST_F(AccountServiceTest, TheEmailCheckKeepsTheAddressInOnePathSegment)
{
    const ApiResponse<Json> known = runTask(service_.checkEmailStatus(u"reader@lumora.test"_s));
    EXPECT_EQ(known.data->value("tip", ""), "该邮箱已注册");
    EXPECT_EQ(server_.requests().back().target, "/account/reader@lumora.test/1011");

    // Left as they are, "/" would start a new path segment, "?" the query and "#" the fragment,
    // and the app id would end up in the wrong place. They become %2F, %3F and %23, while "@" may
    // stay, as the target above shows.
    runTask(service_.checkEmailStatus(u"a/b?c#d@x.test"_s));
    EXPECT_EQ(server_.requests().back().method, "GET");
    EXPECT_EQ(server_.requests().back().target, "/account/a%2Fb%3Fc%23d@x.test/1011");
}

TEST_F(AccountServiceTest, RefreshingTakesTheServersSessionOfTheSameUser)
{
    // Nobody is signed in, so there is no user to refresh and no request is sent.
    EXPECT_EQ(runTask(service_.refreshSession()), std::nullopt);
    EXPECT_TRUE(server_.requestsTo("/app/config").empty());

    signIn();
    // A second sign-in elsewhere: the server's newest session is another one of the same user.
    AccountService otherDevice(u"1011"_s, host_.accountClient(), storage_, policy());
    const AccountSession newest = *runTask(otherDevice.login(u"reader@lumora.test"_s, u"pw-123456"_s)).data;
    AccountSession stale = newest;
    // Both services share storage_, so the second sign-in has already stored the newest session.
    // Saving a copy with another nickname puts the store behind the server and gives the refresh a
    // difference to repair.
    stale.nickname = u"old"_s;
    runTask(storage_.saveSession(stale));

    // With reporting off, the form still names deviceId but gives it no value.
    reportDevice_ = false;
    EXPECT_EQ(runTask(service_.refreshSession()), newest);
    EXPECT_EQ(runTask(storage_.getSession()), newest);
    // This path takes the field as appId, whereas the account requests above send appid.
    EXPECT_EQ(server_.requestsTo("/app/config").back().fields,
              (FormFields{{u"appId"_s, u"1011"_s},
                          {u"email"_s, u"reader@lumora.test"_s},
                          {u"deviceId"_s, std::nullopt},
                          {u"deviceType"_s, u"linux"_s}}));
    // The raw body is checked too, because a field without a value has to be written as the bare
    // name, with no equals sign after it.
    EXPECT_NE(server_.requestsTo("/app/config").back().body.find("&deviceId&deviceType=linux"),
              std::string::npos);
}

TEST_F(AccountServiceTest, ARefreshAnsweredAfterALocalChangeKeepsTheChange)
{
    const AccountSession mine = signIn();
    // The late answer carries the session as it was before the rename, with the old nickname.
    FakeAccountReply late = FakeAccountReply::envelope(600, "ok", Json{{"session", mine.toJson()}});
    // The delay leaves a gap in which the request has arrived but its answer has not.
    late.delay = 300ms;
    server_.scriptOnce("POST", "/app/config", late);
    // The task is kept and not awaited yet: a QCoro task starts running when it is called, so the
    // refresh is under way while the test goes on.
    QCoro::Task<std::optional<AccountSession>> refreshing = service_.refreshSession();
    // Saving the new name before the request is out could let the refresh start from it, and the
    // overlap under test would not happen.
    ASSERT_TRUE(waitFor([&] { return !server_.requestsTo("/app/config").empty(); }));
    // The nickname saved while the server was answering.
    AccountSession renamed = mine;
    renamed.nickname = u"夜读者"_s;
    runTask(storage_.saveSession(renamed));

    // The store changed while the answer was on its way, so the change wins. Taking the server's
    // copy would silently undo the rename.
    EXPECT_EQ(runTask(std::move(refreshing)), renamed);
    EXPECT_EQ(runTask(storage_.getSession()), renamed);
}

TEST_F(AccountServiceTest, RefreshingKeepsTheStoredSessionWhenTheServersNamesAnotherUser)
{
    const AccountSession mine = signIn();
    AccountSession someoneElse = mine;
    // userid and email both differ, while the rest, token included, stays that of the signed-in
    // user. Storing this answer would turn one user's session into another's.
    someoneElse.userid = u"u-999"_s;
    someoneElse.email = u"other@lumora.test"_s;
    server_.scriptOnce("POST", "/app/config",
                       FakeAccountReply::envelope(600, "ok", Json{{"session", someoneElse.toJson()}}));
    EXPECT_EQ(runTask(service_.refreshSession()), mine);
    EXPECT_EQ(runTask(storage_.getSession()), mine);

    server_.scriptOnce("POST", "/app/config", FakeAccountReply::text("down", 502));
    EXPECT_EQ(runTask(service_.refreshSession()), mine);
    // Two refreshes but one such line: the answer for another user is set aside without being
    // logged as a failure, and the 502 is logged.
    EXPECT_EQ(logged(u"AccountService"_s).filter(u"config session refresh failed: "_s).size(), 1);
}
