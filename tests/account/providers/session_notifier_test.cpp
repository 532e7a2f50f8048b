/*
 * Exercises the notifier behind sessionProvider, which turns account calls into a state that
 * isLoggedInProvider follows. The tests compare what the notifier publishes with what is stored,
 * with the password it remembers and with the requests the fake server received. A successful
 * sign-in changes all of these, and a sign-out or deletion clears them again. Failures reach the
 * caller as a UserFacingError, whose text is compared word for word. A test that counts change
 * signals first waits for the initial load, so that its signal is not counted.
 */
#include "account/src/network/api_error.h"
#include "tests/account/providers/providers_fixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

class SessionNotifierTest : public ProvidersFixture {
protected:
    SessionNotifierTest() { server_.addUser("reader@lumora.test", "pw-123456", "读者"); }

    AccountSession signIn() { return runTask(sessions().login(u"reader@lumora.test"_s, u"pw-123456"_s)); }

    // Reads the store past the notifier, so a test can tell a saved session from one that is
    // merely held in the state.
    std::optional<AccountSession> stored() { return runTask(storage_.getSession()); }

    // The failure a task ends with, as the user would read it.
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        // Success yields a marker text instead of an exception, so a missing failure shows up as a
        // plain mismatch of strings. Exceptions of other types pass through and fail the test.
        try {
            runTask(std::move(task));
        } catch (const UserFacingError& e) {
            return e.message();
        }
        return u"(no failure)"_s;
    }
};

} // namespace

TEST_F(SessionNotifierTest, StartsWithTheStoredSession)
{
    AccountSession session;
    session.objectId = u"s"_s;
    session.userid = u"u"_s;
    // Saved before the first sessions() call, because the notifier picks up the stored session
    // when it starts.
    runTask(storage_.saveSession(session));

    ASSERT_TRUE(waitFor([&] { return !sessions().state().isLoading(); }));
    EXPECT_EQ(sessions().session(), session);
    // A session taken from the store brings no password with it.
    EXPECT_EQ(sessions().lastPassword(), std::nullopt);
    EXPECT_TRUE(container_.read(isLoggedInProvider).state());
}

TEST_F(SessionNotifierTest, SigningInPublishesAndStoresTheSession)
{
    ASSERT_TRUE(waitFor([&] { return sessions().state().hasData(); }));
    EXPECT_FALSE(container_.read(isLoggedInProvider).state());
    QSignalSpy changes(&sessions(), &Notifier::changed);

    const AccountSession session = signIn();

    // One signal covers the whole sign-in: watchers go from signed out to signed in without a
    // loading step between.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(sessions().session(), session);
    EXPECT_EQ(sessions().lastPassword(), u"pw-123456"_s);
    EXPECT_EQ(stored(), session);
    EXPECT_TRUE(container_.read(isLoggedInProvider).state());
    EXPECT_EQ(session.email, u"reader@lumora.test"_s);
    EXPECT_EQ(session.nickname, u"读者"_s);
}

TEST_F(SessionNotifierTest, ASignInAnsweredWithoutASessionFailsAndStoresNothing)
{
    // A success code without a session still counts as a failed sign-in. The caller gets the
    // general text 登录失败, and the same text becomes the state's error.
    server_.scriptOnce("POST", "/account/login", FakeAccountReply::envelope(600));
    EXPECT_EQ(failureOf(sessions().login(u"reader@lumora.test"_s, u"pw-123456"_s)), u"登录失败"_s);
    EXPECT_TRUE(sessions().state().hasError());
    EXPECT_EQ(sessions().state().errorMessage(), u"登录失败"_s);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(sessions().lastPassword(), std::nullopt);

    // Here the server sends its own reason, and that is passed on. The registration below answers
    // 602 with an empty message, so the general text 注册失败 takes its place.
    EXPECT_EQ(failureOf(sessions().login(u"reader@lumora.test"_s, u"wrong"_s)), u"邮箱或密码错误"_s);
    server_.scriptOnce("POST", "/account/register", FakeAccountReply::envelope(602, ""));
    EXPECT_EQ(failureOf(sessions().registerAccount(u"n@lumora.test"_s, u"pw"_s, u"n"_s)), u"注册失败"_s);

    // A body that is not JSON gives a third kind of text, about the reply's format.
    server_.scriptOnce("POST", "/account/login", FakeAccountReply::text("<html>"));
    EXPECT_EQ(failureOf(sessions().login(u"reader@lumora.test"_s, u"pw-123456"_s)), u"响应格式异常"_s);
    EXPECT_EQ(stored(), std::nullopt);

    // A later success replaces the failure.
    signIn();
    EXPECT_TRUE(sessions().state().hasData());
}

TEST_F(SessionNotifierTest, SigningOutEndsTheServerSessionAndForgetsEverything)
{
    const AccountSession session = signIn();
    runTask(sessions().logout());

    EXPECT_EQ(sessions().session(), std::nullopt);
    // Signed out is a loaded state with an empty session, neither loading nor an error.
    EXPECT_TRUE(sessions().state().hasData());
    EXPECT_EQ(sessions().lastPassword(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(container_.read(isLoggedInProvider).state());
    ASSERT_EQ(server_.requestsTo("/account/signout").size(), 1u);
    EXPECT_EQ(server_.requestsTo("/account/signout")[0].field(u"sessionId"_s), session.objectId);
    // The token is dead on the server too, not just forgotten here.
    EXPECT_TRUE(server_.liveTokensOf("reader@lumora.test").empty());
}

TEST_F(SessionNotifierTest, SigningOutWorksWithoutTheServer)
{
    // A session without an objectId gives the server nothing to end, so no request goes out, but
    // the local session is still cleared.
    AccountSession noId;
    noId.userid = u"u"_s;
    runTask(sessions().setSession(noId));
    runTask(sessions().logout());
    EXPECT_TRUE(server_.requestsTo("/account/signout").empty());
    EXPECT_EQ(stored(), std::nullopt);

    signIn();
    FakeAccountReply dropped = FakeAccountReply::envelope(600);
    // The connection is lost while signing out. logout() must neither throw nor keep the session,
    // or a user without a network could not sign out.
    dropped.dropConnection = true;
    server_.script("POST", "/account/signout", dropped);
    runTask(sessions().logout());
    EXPECT_EQ(sessions().session(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SessionNotifierTest, DeletingTheAccountSendsTheTokenAndSignsOut)
{
    // Without a session there is no account to name: the answer is false, with no request and no
    // exception.
    EXPECT_FALSE(runTask(sessions().deleteAccount()));
    // Mind the two paths: /account/logout deletes the account, while /account/signout ends one
    // session.
    EXPECT_TRUE(server_.requestsTo("/account/logout").empty());

    const AccountSession session = signIn();
    EXPECT_TRUE(runTask(sessions().deleteAccount()));

    EXPECT_FALSE(server_.hasUser("reader@lumora.test"));
    EXPECT_EQ(server_.requestsTo("/account/logout").at(0).field(u"token"_s), session.token);
    EXPECT_EQ(sessions().session(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(sessions().lastPassword(), std::nullopt);
}

TEST_F(SessionNotifierTest, AFailedDeletionKeepsTheSession)
{
    const AccountSession session = signIn();
    // The refusal comes with an empty message, hence the general text. State and store must both
    // keep the session, because the account still exists.
    server_.scriptOnce("POST", "/account/logout", FakeAccountReply::envelope(601, ""));
    EXPECT_EQ(failureOf(sessions().deleteAccount()), u"注销失败"_s);
    EXPECT_EQ(sessions().session(), session);
    EXPECT_EQ(stored(), session);

    // Plain text with status 503 carries no envelope to take a message from, so the text is made
    // from the HTTP status.
    server_.scriptOnce("POST", "/account/logout", FakeAccountReply::text("busy", 503));
    EXPECT_EQ(failureOf(sessions().deleteAccount()), u"请求失败（HTTP 503）"_s);
    EXPECT_EQ(sessions().session(), session);
    EXPECT_TRUE(server_.hasUser("reader@lumora.test"));
}

TEST_F(SessionNotifierTest, RefreshingAndRenamingPublishWhatTheServerAnswers)
{
    const AccountSession session = signIn();
    // A refresh that meets a 502 hands back the session it already has and publishes no error, so
    // a server outage does not sign the user out.
    server_.scriptOnce("POST", "/app/config", FakeAccountReply::text("down", 502));
    EXPECT_EQ(runTask(sessions().refreshSession()), session);
    EXPECT_EQ(sessions().session(), session);

    const auto renamed = runTask(sessions().updateNickname(u"新名字"_s));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(sessions().session()->nickname, u"新名字"_s);

    runTask(sessions().logout());
    // With nobody signed in a refresh yields nothing, and that too leaves the state loaded instead
    // of failed.
    EXPECT_EQ(runTask(sessions().refreshSession()), std::nullopt);
    EXPECT_TRUE(sessions().state().hasData());
}

TEST_F(SessionNotifierTest, CaptchaAndPasswordResetLeaveTheStateAlone)
{
    ASSERT_TRUE(waitFor([&] { return sessions().state().hasData(); }));
    QSignalSpy changes(&sessions(), &Notifier::changed);
    EXPECT_TRUE(runTask(sessions().sendCaptcha(u"reader@lumora.test"_s)));
    // The fake server has a captcha for this address because sendCaptcha() ran first, so the two
    // steps cannot be swapped.
    const QString captcha = QString::fromStdString(*server_.captchaOf("reader@lumora.test"));
    EXPECT_TRUE(runTask(sessions().modifyPassword(u"reader@lumora.test"_s, u"pw-new"_s, captcha)));
    // Resetting a password neither signs the user in nor touches the published session.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(server_.passwordOf("reader@lumora.test"), "pw-new");
}
