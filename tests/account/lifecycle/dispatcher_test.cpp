/*
 * Checks which session changes lead to app hooks and cloud steps, and in which order, by running a
 * whole launch over a window that is not shown. The hooks and the remote write to one `calls_`
 * list, so their relative order can be compared directly. Reactions may arrive after the change
 * that caused them: the tests wait for an expected entry, and let posted events run before they
 * claim that nothing else came. Most of them clear the list once the start-up entries are in, so
 * that exact comparisons cover only the step under test.
 */
#include "tests/account/lifecycle/lifecycle_fixture.h"

using namespace Qt::StringLiterals;

namespace {

class DispatcherTest : public LifecycleFixture {
protected:
    // The account must exist before signIn(), and the server picks its id, which is kept for the
    // expected entries.
    DispatcherTest() { userId_ = QString::fromStdString(server_.addUser("reader@lumora.test", "pw-123456")); }

    AccountSession signIn() { return runTask(sessions().login(u"reader@lumora.test"_s, u"pw-123456"_s)); }

    QString userId_;
};

} // namespace

TEST_F(DispatcherTest, ASessionRestoredAtStartCallsNoHook)
{
    AccountSession stored;
    stored.objectId = u"s1"_s;
    stored.userid = u"u-stored"_s;
    // Saved before the launch, so the session is found at start instead of coming from a sign-in.
    runTask(storage_.saveSession(stored));

    launch();
    ASSERT_TRUE(waitFor([&] { return sessions().session().has_value(); }));
    // The dispatcher answers each change at once; anything it queued has run after this.
    ASSERT_TRUE(waitForPostedEvents());

    EXPECT_EQ(calls_, QStringList{u"onAppStart"_s});
    // The in-memory store answers at once, so the stored session may arrive with the first value.
    const QStringList lines = logged(u"LifecycleDispatcher"_s);
    // The count rules out a third line, while the two contains() checks leave the order open.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.contains(u"dispatcher attached"_s));
    EXPECT_TRUE(lines.contains(u"session restored (no password): cloud sync skipped"_s));
}

TEST_F(DispatcherTest, SigningInTellsTheAppFirstThenPullsTheCloudConfigurationOnce)
{
    launch();
    ASSERT_TRUE(waitFor([&] { return sessions().state().hasData(); }));
    // Drops onAppStart, so the list below holds only what the sign-in causes.
    calls_.clear();

    signIn();

    ASSERT_TRUE(waitFor([&] { return calls_.size() >= 2; }));
    // The wait above ends at two entries; letting queued events run gives a repeated pull the
    // chance to show up in the exact comparison.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls_,
              (QStringList{u"onLoginSuccess "_s + userId_ + u" pw-123456"_s, u"cloud login "_s + userId_}));
    EXPECT_TRUE(
        logged(u"LifecycleDispatcher"_s).contains(u"login success: userid=present, cloud sync starting"_s));
    EXPECT_TRUE(logged(u"CloudConfigSync"_s)
                    .contains(u"onLoginSuccess start hasUserid=true hasSessionId=true hasSalt=true"_s));
}

TEST_F(DispatcherTest, SigningOutClearsTheLocalCloudCacheBeforeTellingTheApp)
{
    launch();
    signIn();
    runTask(TovaniAccount::saveCloudCredential(webdav()));
    ASSERT_TRUE(storedCredential().has_value());
    // The cloud step of the sign-in must be in before the list is cleared, or its late entry would
    // break the exact comparison below.
    ASSERT_TRUE(waitFor([&] { return calls_.contains(u"cloud login "_s + userId_); }));
    calls_.clear();

    runTask(sessions().logout());

    ASSERT_TRUE(waitFor([&] { return calls_.contains(u"onLogout"_s); }));
    EXPECT_EQ(calls_, (QStringList{u"cloud forget"_s, u"onLogout"_s}));
    EXPECT_EQ(storedCredential(), std::nullopt);
    EXPECT_TRUE(logged(u"LifecycleDispatcher"_s).contains(u"logout detected"_s));
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"logout: local cloud cache cleared"_s));
    // The confirmed choice outlives the sign-out.
    EXPECT_EQ(preferences_.getString(u"tovani_account_cloud_confirmed_1011"_s),
              u"webdav|https://dav.test/remote|reader@dav.test"_s);
}

TEST_F(DispatcherTest, AnotherUserOrARefreshOfTheSameOneCallsNoHook)
{
    launch();
    const AccountSession session = signIn();
    // The three entries are onAppStart, onLoginSuccess and the cloud login.
    ASSERT_TRUE(waitFor([&] { return calls_.size() >= 3; }));
    calls_.clear();

    // Both changes go from one signed-in session to another, first with a new nickname, then with
    // a new user id. Neither passes through a signed-out state, so neither counts as a sign-in or
    // sign-out.
    AccountSession refreshed = session;
    refreshed.nickname = u"新名字"_s;
    runTask(sessions().setSession(refreshed));
    AccountSession other = session;
    other.userid = u"u-other"_s;
    runTask(sessions().setSession(other));
    ASSERT_TRUE(waitForPostedEvents());

    EXPECT_TRUE(calls_.isEmpty());
}

TEST_F(DispatcherTest, AFailingSignInHookStillLetsTheCloudStepRun)
{
    // Matched against the first word of a note, so the user id and password after onLoginSuccess
    // do not matter.
    lifecycle_.failing_ = {u"onLoginSuccess"_s, u"onLogout"_s};
    launch();

    signIn();
    ASSERT_TRUE(waitFor([&] { return calls_.contains(u"cloud login "_s + userId_); }));
    EXPECT_EQ(errorTypeOf(u"LifecycleDispatcher"_s, u"onLoginSuccess hook error"_s), u"std::runtime_error"_s);

    runTask(sessions().logout());
    // Waits for the log line and not for the call, because the hook notes its call before it
    // throws.
    ASSERT_TRUE(
        waitFor([&] { return !errorTypeOf(u"LifecycleDispatcher"_s, u"onLogout hook error"_s).isEmpty(); }));
}
