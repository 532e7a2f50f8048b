/*
 * Exercises the notifier behind appConfigProvider against the fake server: the first load, the
 * reload after a sign-in, the window in which fetches are skipped, and the cached copy. The
 * constructor publishes one configuration and one user, and the notifier starts to load when a
 * test first reads it. Whatever that start should meet, such as a cached entry or a scripted
 * failure, has to be in place before the first notifier() or shown(). After that the tests wait
 * for a state, and move the clock by hand to step inside or past the window.
 */
#include "tests/account/providers/providers_fixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const Json kConfigData = Json::parse(R"({
    "version": {"name": "2.1.0", "code": 21},
    "activities": [{"id": "c1", "type": "notice", "title": "公告"}]
})");

class AppConfigNotifierTest : public ProvidersFixture {
protected:
    AppConfigNotifierTest()
    {
        server_.setConfigData(kConfigData);
        server_.addUser("reader@lumora.test", "pw-123456");
    }

    AppConfigNotifier& notifier() { return container_.read(appConfigProvider); }

    const AppServerConfig* shown()
    {
        // The pointer can be null and the value behind it can be empty. Both become nullptr here,
        // so a test has a single condition to wait for.
        const auto* value = notifier().state().value();
        return value != nullptr && *value ? &**value : nullptr;
    }

    size_t configRequests() const { return server_.requestsTo("/app/config").size(); }
};

} // namespace

TEST_F(AppConfigNotifierTest, LoadsThePublishedConfigurationAndCachesItWithoutTheSession)
{
    EXPECT_TRUE(notifier().state().isLoading());
    ASSERT_TRUE(waitFor([&] { return shown() != nullptr; }));

    EXPECT_EQ(shown()->version->code, 21);
    EXPECT_EQ(configRequests(), 1u);
    const FakeAccountRequest request = server_.requestsTo("/app/config").at(0);
    // Signed out, the request carries no email, though it does carry the device id.
    EXPECT_FALSE(request.hasField(u"email"_s));
    EXPECT_EQ(request.field(u"deviceId"_s), runTask(storage_.getDeviceId()));
    EXPECT_TRUE(preferences_.contains(u"tovani_account_app_config_1011"_s));
    // The log line describes the start of the load, where the device id is still null although the
    // request itself has one.
    EXPECT_TRUE(logged(u"AppConfigProvider"_s).contains(u"load start email=null, deviceId=null"_s));
}

TEST_F(AppConfigNotifierTest, ASignInStartsOverWithTheUsersAddress)
{
    ASSERT_TRUE(waitFor([&] { return shown() != nullptr; }));
    // Past the fetch window, so the new start really asks.
    clock_.advance(30s);
    QSignalSpy changes(&notifier(), &Notifier::changed);

    const AccountSession session = runTask(sessions().login(u"reader@lumora.test"_s, u"pw-123456"_s));

    // The sign-in has to restart the notifier by itself: nothing here calls refresh(), and the
    // change is already signalled when login() returns.
    ASSERT_FALSE(changes.isEmpty());
    // Two requests alone would not do, since the second may still be unanswered. The session marks
    // the signed-in answer, because the first load had none to bring.
    ASSERT_TRUE(waitFor([&] { return configRequests() == 2u && shown() != nullptr && shown()->session; }));
    EXPECT_EQ(server_.requestsTo("/app/config").back().field(u"email"_s), u"reader@lumora.test"_s);
    EXPECT_EQ(shown()->session->objectId, session.objectId);
    // The configuration on show includes the session, but its token must not reach the preferences
    // on disk.
    EXPECT_FALSE(preferencesFile().contains(session.token.toUtf8()));
    EXPECT_TRUE(
        logged(u"AppConfigProvider"_s).contains(u"load start email=r***@lumora.test, deviceId=present"_s));
}

TEST_F(AppConfigNotifierTest, AForcedLoadWithinTwentySecondsOfTheLastFetchCostsNoRequest)
{
    ASSERT_TRUE(waitFor([&] { return shown() != nullptr; }));
    clock_.advance(5s);
    runTask(notifier().refresh());
    // The service is asked directly too, so the window holds below the notifier as well. At 5 s
    // neither call sends anything and the count stays at 1.
    runTask(container_.read(configServiceProvider).refresh(runTask(storage_.getDeviceId())));
    EXPECT_EQ(configRequests(), 1u);
    EXPECT_EQ(shown()->version->code, 21);
}

TEST_F(AppConfigNotifierTest, TheCachedConfigurationShowsAtOnceAndStaysWhenTheFetchFails)
{
    Json cached = kConfigData;
    // Version 20 in the cache against 21 on the server tells the two sources apart below.
    cached["version"]["code"] = 20;
    preferences_.setString(u"tovani_account_app_config_1011"_s, QString::fromStdString(cached.dump()));
    server_.script("POST", "/app/config", FakeAccountReply::text("down", 502));

    // Shown before the fetch has even been answered.
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->version->code, 20);
    // Give the failed fetch time to come back.
    ASSERT_TRUE(waitFor([&] { return logged(u"AppConfigProvider"_s).filter(u"load error"_s).size() == 1; }));
    EXPECT_TRUE(notifier().state().hasData());
    EXPECT_EQ(shown()->version->code, 20);
    // The cached JSON has no status code, yet the configuration read from it reports 600.
    EXPECT_EQ(shown()->statusCode, 600);

    server_.clearScripts();
    clock_.advance(30s);
    runTask(notifier().refresh());
    EXPECT_EQ(shown()->version->code, 21);
}

TEST_F(AppConfigNotifierTest, WithoutACacheAFailedFetchIsTheState)
{
    server_.script("POST", "/app/config", FakeAccountReply::envelope(601, "no app"));
    ASSERT_TRUE(waitFor([&] { return notifier().state().hasError(); }));
    // The text is built from the envelope's code, not from its message "no app".
    EXPECT_EQ(notifier().state().errorMessage(), u"Failed to load app config: code=601"_s);

    server_.clearScripts();
    QSignalSpy changes(&notifier(), &Notifier::changed);
    // The clock has not moved since the failure, yet this fetches: a failed first load does not
    // hold back the next one.
    runTask(notifier().refresh());
    ASSERT_GE(changes.count(), 2);
    EXPECT_EQ(shown()->version->code, 21);
}
