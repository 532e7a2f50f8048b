/*
 * Tests the app's start hooks, both through a full launch of the account library and by calling
 * the start hook directly. The fixture hands one set of preferences, secure store and clock to the
 * launched app and to the hooks, so a test can seed state beforehand and inspect it afterwards.
 * Results are read back from the unified log, the secure store and the device tag. The account
 * library keeps global state, so it is reset after each fixture test and between two launches in
 * one test.
 */
#include "account/src/cloud/cloud_test_presets.h"
#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/providers/account_providers.h"
#include "account/tovani_account.h"
#include "app/features/sync/content_lifecycle.h"
#include "tests/account/services/services_fixture.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ContentLifecycleTest : public ServicesFixture {
protected:
    // Runs before the base fixture is destroyed, so the library lets go while the preferences,
    // store and clock it was lent unowned still exist.
    ~ContentLifecycleTest() override { TovaniAccount::resetForTesting(); }

    void launch(ContentLifecycle& hooks)
    {
        TovaniAccountConfig config;
        config.appId = u"1011"_s;
        config.productName = u"Lumora"_s;
        config.appVersion = u"0.1.0"_s;
        TovaniLaunchOptions options;
        options.overrides = [this](ProviderContainer& container) {
            container.override(preferencesProvider, ProviderContainer::unowned(preferences_));
            container.override(secureStoreProvider, ProviderContainer::unowned<SecureStore>(secureStore_));
            container.override(clockProvider, ProviderContainer::unowned<Clock>(clock_));
            container.override(accountClientProvider, ProviderContainer::unowned(host_.accountClient()));
        };
        runTask(runTovaniApp(
            config, hooks, &window_, [] { return new QLabel(u"首页"_s); }, options));
    }

    // Looks at no more than 1000 records and returns the first match in the order the log gives
    // them, or nullopt when the event was not written.
    std::optional<Json> behaviour(const std::string& event)
    {
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            if (record.value("type", "") == "behavior" && record.value("op", "") == event)
                return record;
        }
        return std::nullopt;
    }

    QMainWindow window_;
    CloudBackendMakers makers_;
    // The device id is the account library's, kept in the preferences the launch shares.
    ContentLifecycle::Services services()
    {
        // The lambda captures the fixture and asks for the id only when called, so the hooks must
        // not outlive the test.
        return {.clock = clock_, .preferences = preferences_, .makers = makers_, .deviceIds = [this] {
                    return storage_.getDeviceId();
                }};
    }
};

} // namespace

TEST_F(ContentLifecycleTest, StartingTheAppWritesTheStartEventWithTheDeviceTag)
{
    ContentLifecycle hooks(services());
    hooks.setVersion(u"0.1.0"_s, 7);

    launch(hooks);

    const QString deviceId = runTask(storage_.getDeviceId());
    EXPECT_EQ(hooks.deviceTag(), u"linux-"_s + deviceId.right(4));
    const std::optional<Json> start = behaviour("app_start");
    ASSERT_TRUE(start);
    // Compares the serialised text, so key order and the unquoted 7 matter as well as the values.
    EXPECT_EQ((*start)["input"].dump(),
              R"({"version":"0.1.0","versionCode":7,"device":")" + hooks.deviceTag().toStdString() + R"("})");
    EXPECT_TRUE(logged(u"TovaniAccount"_s).contains(u"bootstrap: appId=1011, account=on"_s));
    EXPECT_TRUE(logged(u"LifecycleDispatcher"_s).contains(u"dispatcher attached"_s));
}

TEST_F(ContentLifecycleTest, WithoutADeviceIdTheDeviceIsTaggedWithThePlatformAlone)
{
    ContentLifecycle::Services unknown = services();
    unknown.deviceIds = []() -> QCoro::Task<QString> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
        // exception then surfaces when the task is awaited, not at the call.
        throw std::logic_error("the account library has not started");
        co_return QString();
    };
    ContentLifecycle hooks(std::move(unknown));
    runTask(hooks.onAppStart());
    EXPECT_EQ(hooks.deviceTag(), u"linux"_s);
    EXPECT_EQ((*behaviour("app_start"))["input"]["device"], "linux");
}

TEST(ContentDeviceTagTest, KeepsTheLastFourCharactersWithoutDashes)
{
    // Dashes go before the cut: "ab-cd-e-f" becomes "abcdef", then "cdef". Shorter ids stay whole,
    // and when nothing is left the joining dash is dropped too.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"0f1e2d3c4b5a69788796a5b4c3d2e1f0"_s, u"linux-e1f0"_s},
        {u"ab-cd-e-f"_s, u"linux-cdef"_s},
        {u"abc"_s, u"linux-abc"_s},
        {u"a-b"_s, u"linux-ab"_s},
        {u"---"_s, u"linux"_s},
        {u""_s, u"linux"_s},
    };
    for (const auto& [deviceId, tag] : cases)
        EXPECT_EQ(contentDeviceTag(deviceId), tag) << deviceId.toStdString();
}

TEST_F(ContentLifecycleTest, TheOldSharedTestCredentialIsClearedOnceTheAccountLibraryRunsAndOthersStay)
{
    // The suffix matches the appId that launch() configures.
    const QString key = u"tovani_account_cloud_credential_1011"_s;
    Json preset = CloudTestPresets::qiniuS3().toJson();
    // A changed secret shows that clearing does not depend on the stored secret equalling the
    // preset's.
    preset["secretKey"] = "kept-by-an-old-build";
    const QString stored = QString::fromStdString(preset.dump());
    runTask(secureStore_.write(key, stored));

    ContentLifecycle hooks(services());
    launch(hooks);
    EXPECT_TRUE(behaviour("cloud_credential_test_preset_cleared"));
    EXPECT_FALSE(runTask(secureStore_.read(key)));
    // The second launch needs a fresh library; the secure store belongs to the fixture and
    // survives the reset.
    TovaniAccount::resetForTesting();

    const QString own = QString::fromStdString(
        CloudCredential(u"webdav"_s,
                        Json{{"serverUrl", "https://dav.example.com/"}, {"username", "u"}, {"password", "p"}})
            .toJson()
            .dump());
    runTask(secureStore_.write(key, own));
    ContentLifecycle again(services());
    launch(again);
    // Equality with the written string shows the user's credential was neither removed nor
    // rewritten.
    EXPECT_EQ(runTask(secureStore_.read(key)), own);
}
