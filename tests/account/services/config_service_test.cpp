#include "account/src/network/http_failure.h"
#include "account/src/services/config_service.h"
#include "tests/account/services/services_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const Json kConfigData = Json::parse(R"({
    "version": {"name": "2.1.0", "code": 21, "marketUrl": "https://m.test"},
    "activities": [{"id": "c1", "type": "promo", "title": "新功能"}, {"id": "c2", "type": "notice"}],
    "otherApps": {"data": [{"name": "Notes", "icon": "i", "link": "l", "desc": "d"}]}
})");

class ConfigServiceTest : public ServicesFixture {
protected:
    ConfigServiceTest() { server_.setConfigData(kConfigData); }

    std::unique_ptr<ConfigService> makeService()
    {
        return std::make_unique<ConfigService>(u"1011"_s, 42, host_.accountClient(), preferences_, clock_,
                                               policy());
    }

    size_t configRequests() const { return server_.requestsTo("/app/config").size(); }

    std::unique_ptr<ConfigService> service_ = makeService();
};

// Both tasks are under way before either is waited for.
std::pair<AppServerConfig, AppServerConfig> both(QCoro::Task<AppServerConfig> first,
                                                 QCoro::Task<AppServerConfig> second)
{
    AppServerConfig a = runTask(std::move(first));
    return {std::move(a), runTask(std::move(second))};
}

} // namespace

TEST_F(ConfigServiceTest, FetchesPublishesAndCachesTheConfigurationWithoutTheSession)
{
    Json withSession = kConfigData;
    withSession["session"] =
        Json{{"objectId", "s"}, {"userid", "u"}, {"email", "reader@lumora.test"}, {"token", "tok-secret"}};
    server_.setConfigData(withSession);

    const AppServerConfig config = runTask(service_->getConfig(u"dev-1"_s, u"reader@lumora.test"_s, true));

    EXPECT_EQ(config.statusCode, 600);
    ASSERT_TRUE(config.version);
    EXPECT_EQ(config.version->code, 21);
    EXPECT_EQ(config.activities.size(), 2);
    ASSERT_TRUE(config.session);
    EXPECT_EQ(config.session->token, u"tok-secret"_s);
    EXPECT_EQ(server_.requestsTo("/app/config").at(0).fields,
              (FormFields{{u"appId"_s, u"1011"_s},
                          {u"email"_s, u"reader@lumora.test"_s},
                          {u"deviceId"_s, u"dev-1"_s},
                          {u"requestVersion"_s, u"42"_s},
                          {u"from"_s, u"linux"_s},
                          {u"deviceType"_s, u"linux"_s}}));
    const Json stored =
        Json::parse(preferences_.getString(u"tovani_account_app_config_1011"_s)->toStdString());
    EXPECT_FALSE(stored.contains("session"));
    EXPECT_EQ(stored, kConfigData);
    EXPECT_FALSE(preferencesFile().contains("tok-secret"));

    const QStringList log = logged(u"ConfigService"_s);
    EXPECT_TRUE(log.contains(
        u"request app config appId=1011, versionCode=42, email=r***@lumora.test, deviceId=present"_s))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(
        log.contains(u"config loaded appId=1011, code=600, msg=ok, hasSession=true, version=2.1.0/21, "
                     u"updateUrl=present, campaigns=2[c1:promo,c2:notice]"_s))
        << log.join(u'\n').toStdString();
}

TEST_F(ConfigServiceTest, OverlappingCallsForOneDeviceShareOneRequest)
{
    FakeAccountReply slow = FakeAccountReply::envelope(600, "ok", kConfigData);
    slow.delay = 300ms;
    server_.script("POST", "/app/config", slow);

    const auto [first, second] =
        both(service_->getConfig(u"dev-1"_s, {}, true), service_->getConfig(u"dev-1"_s, {}, true));
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.version->code, 21);
    EXPECT_EQ(second.activities.size(), 2);
    EXPECT_EQ(configRequests(), 1u);
    EXPECT_TRUE(logged(u"ConfigService"_s).contains(u"config request deduped (joined in-flight request)"_s));

    // Another device is another request, even while one is under way.
    clock_.advance(30s);
    both(service_->getConfig(u"dev-1"_s, {}, true), service_->getConfig(u"dev-2"_s, {}, true));
    EXPECT_EQ(configRequests(), 3u);
}

TEST_F(ConfigServiceTest, ForcedCallsWithinTwentySecondsAreAnsweredFromMemory)
{
    const AppServerConfig fetched = runTask(service_->refresh(u"dev-1"_s));
    clock_.advance(5s);
    // Answered from memory, as often as asked, and the same each time.
    EXPECT_TRUE(runTask(service_->refresh(u"dev-1"_s)) == fetched);
    EXPECT_TRUE(runTask(service_->refresh(u"dev-1"_s)) == fetched);
    EXPECT_TRUE(*runTask(service_->getCachedConfig()) == fetched);
    EXPECT_EQ(configRequests(), 1u);
    EXPECT_TRUE(logged(u"ConfigService"_s).contains(u"config request deduped (within fetch window)"_s));

    runTask(service_->refresh(u"dev-2"_s));
    EXPECT_EQ(configRequests(), 2u);
    clock_.advance(25s);
    runTask(service_->refresh(u"dev-2"_s));
    EXPECT_EQ(configRequests(), 3u);
}

TEST_F(ConfigServiceTest, AfterARestartTheStoredConfigurationIsAnsweredWithoutARequest)
{
    server_.addUser("reader@lumora.test", "pw");
    runTask(service_->refresh(u"dev-1"_s, u"reader@lumora.test"_s));

    auto restarted = makeService();
    const AppServerConfig cached = runTask(restarted->getConfig(u"dev-1"_s));
    EXPECT_EQ(configRequests(), 1u);
    EXPECT_EQ(cached.statusCode, 600);
    EXPECT_EQ(cached.statusMsg, u""_s);
    EXPECT_FALSE(cached.session);
    EXPECT_EQ(cached.activities.size(), 2);
    EXPECT_TRUE(logged(u"ConfigService"_s).contains(u"use disk cached config appId=1011"_s));
}

TEST_F(ConfigServiceTest, AReplyWithoutDataFailsAndKeepsWhatWasThere)
{
    runTask(service_->refresh(u"dev-1"_s));
    const auto storedBefore = preferences_.getString(u"tovani_account_app_config_1011"_s);
    clock_.advance(30s);
    server_.scriptOnce("POST", "/app/config", FakeAccountReply::envelope(601, "no app"));

    try {
        runTask(service_->refresh(u"dev-1"_s));
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to load app config: code=601");
    }
    EXPECT_EQ(preferences_.getString(u"tovani_account_app_config_1011"_s), storedBefore);
    EXPECT_EQ(runTask(service_->getCachedConfig())->version->code, 21);
    EXPECT_TRUE(
        logged(u"ConfigService"_s).contains(u"config load failed appId=1011, code=601, msg=no app"_s));
}

TEST_F(ConfigServiceTest, TransportFailuresPassOnUnchanged)
{
    server_.scriptOnce("POST", "/app/config", FakeAccountReply::text("down", 502));
    EXPECT_THROW(runTask(service_->refresh(u"dev-1"_s)), HttpFailure);
    server_.scriptOnce("POST", "/app/config", FakeAccountReply::text("not json"));
    EXPECT_THROW(runTask(service_->refresh(u"dev-1"_s)), std::runtime_error);
    EXPECT_EQ(runTask(service_->getCachedConfig()), std::nullopt);
    // A failed fetch leaves no in-flight record behind: the next call asks again.
    runTask(service_->refresh(u"dev-1"_s));
    EXPECT_EQ(configRequests(), 3u);
}

TEST_F(ConfigServiceTest, ADebugBuildLeavesTheDeviceIdOut)
{
    reportDevice_ = false;
    runTask(service_->refresh(u"dev-1"_s, u"ab@x.test"_s));
    EXPECT_FALSE(server_.requestsTo("/app/config").at(0).hasField(u"deviceId"_s));
    EXPECT_TRUE(
        logged(u"ConfigService"_s)
            .contains(
                u"request app config appId=1011, versionCode=42, email=a***@x.test, deviceId=omitted(debug)"_s));

    clock_.advance(30s);
    runTask(service_->refresh(u"dev-1"_s, u"a@x.test"_s));
    EXPECT_TRUE(logged(u"ConfigService"_s).filter(u"email=***, deviceId"_s).size() == 1);
}
