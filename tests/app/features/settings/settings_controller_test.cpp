#include "account/src/providers/account_providers.h"
#include "account/src/utils/preferences.h"
#include "app/features/settings/settings_controller.h"
#include "tests/app/features/settings/test_secure_stores.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kKey = AppSettings::kAiApiKeyKey;

class SettingsControllerTest : public testing::Test {
protected:
    QString prefsPath() const { return home_.path() + u"/config/lumora/lumora.conf"_s; }
    std::optional<QString> secureKey() { return runTask(secure_.read(kKey)); }

    TempHome home_;
    Preferences preferences_{prefsPath()};
    InMemorySecureStore secure_;
};

} // namespace

TEST_F(SettingsControllerTest, NothingStoredGivesTheDefaultsAndNoAi)
{
    SettingsController controller(preferences_, secure_);

    EXPECT_TRUE(controller.isLoaded());
    EXPECT_EQ(controller.state(), AppSettings());
    EXPECT_FALSE(controller.state().keepScreenAwake);
    EXPECT_TRUE(controller.state().staleSalvageEnabled);
    EXPECT_TRUE(controller.state().clipboardWatchEnabled);
    EXPECT_TRUE(controller.state().autoSync);
    EXPECT_EQ(controller.state().aiConfig(), (AiConfig{u""_s, u"https://api.deepseek.com/v1"_s,
                                                       u"deepseek-flash"_s, AiProtocol::openaiCompatible}));
    EXPECT_EQ(controller.state().aiConfig().maskedKey(), u"未配置"_s);
}

TEST_F(SettingsControllerTest, TheStoredRecordReplacesTheDefaults)
{
    preferences_.setBool(u"pref_keep_screen_awake"_s, true);
    preferences_.setBool(u"pref_stale_salvage_enabled"_s, false);
    preferences_.setBool(u"pref_clipboard_watch_enabled"_s, false);
    preferences_.setBool(u"pref_auto_sync"_s, false);
    preferences_.setString(u"pref_ai_base_url"_s, u"https://llm.example.org"_s);
    preferences_.setString(u"pref_ai_model"_s, u"my-model"_s);
    preferences_.setString(u"pref_ai_protocol"_s, u"anthropic"_s);
    runTask(secure_.write(kKey, u"sk-secret-1234"_s));

    SettingsController controller(preferences_, secure_);

    AppSettings expected;
    expected.keepScreenAwake = true;
    expected.staleSalvageEnabled = false;
    expected.clipboardWatchEnabled = false;
    expected.autoSync = false;
    expected.aiApiKey = u"sk-secret-1234"_s;
    expected.aiBaseUrl = u"https://llm.example.org"_s;
    expected.aiModel = u"my-model"_s;
    expected.aiProtocol = AiProtocol::anthropic;
    EXPECT_EQ(controller.state(), expected);
}

TEST_F(SettingsControllerTest, AProtocolTextOtherThanTheTwoWireNamesLoadsAsOpenAiCompatible)
{
    const QList<std::pair<QString, AiProtocol>> cases = {{u"openai"_s, AiProtocol::openaiCompatible},
                                                         {u"anthropic"_s, AiProtocol::anthropic},
                                                         {u"Anthropic"_s, AiProtocol::openaiCompatible},
                                                         {u"claude"_s, AiProtocol::openaiCompatible},
                                                         {u""_s, AiProtocol::openaiCompatible}};
    for (const auto& [wire, protocol] : cases) {
        SCOPED_TRACE(wire.toStdString());
        preferences_.setString(u"pref_ai_protocol"_s, wire);
        SettingsController controller(preferences_, secure_);
        EXPECT_EQ(controller.state().aiProtocol, protocol);
        EXPECT_EQ(runTask(SettingsController::loadAiConfig(preferences_, secure_)).protocol, protocol);
    }
}

TEST_F(SettingsControllerTest, AKeyOfAnEarlierVersionMovesIntoTheSecureStore)
{
    preferences_.setString(kKey, u"sk-legacy-9876"_s);

    {
        SettingsController controller(preferences_, secure_);
        EXPECT_EQ(controller.state().aiApiKey, u"sk-legacy-9876"_s);
    }
    EXPECT_EQ(secureKey(), u"sk-legacy-9876"_s);
    EXPECT_FALSE(preferences_.contains(kKey));
    EXPECT_FALSE(Preferences(prefsPath()).contains(kKey));

    SettingsController restarted(preferences_, secure_);
    EXPECT_EQ(restarted.state().aiApiKey, u"sk-legacy-9876"_s);
}

TEST_F(SettingsControllerTest, AKeyStaysInThePreferencesWhenTheSecureStoreRefusesIt)
{
    preferences_.setString(kKey, u"sk-legacy-9876"_s);
    preferences_.setBool(u"pref_auto_sync"_s, false);
    RefusingSecureStore refusing;

    SettingsController controller(preferences_, refusing);

    EXPECT_EQ(controller.state().aiApiKey, u"sk-legacy-9876"_s);
    EXPECT_FALSE(controller.state().autoSync);
    EXPECT_EQ(Preferences(prefsPath()).getString(kKey), u"sk-legacy-9876"_s);
}

TEST_F(SettingsControllerTest, AKeyStaysInThePreferencesWhileSecretsOnlyLiveInMemory)
{
    preferences_.setString(kKey, u"sk-legacy-9876"_s);
    InMemorySecureStore memoryOnly(/*acrossRuns=*/false);

    SettingsController controller(preferences_, memoryOnly);

    EXPECT_EQ(controller.state().aiApiKey, u"sk-legacy-9876"_s);
    EXPECT_EQ(Preferences(prefsPath()).getString(kKey), u"sk-legacy-9876"_s)
        << "without a keychain the key would be gone at the next start";
}

TEST_F(SettingsControllerTest, ASecureKeyWinsAndAClearCopyBesideItIsRemoved)
{
    runTask(secure_.write(kKey, u"sk-secure"_s));
    preferences_.setString(kKey, u"sk-stale"_s);

    SettingsController controller(preferences_, secure_);

    EXPECT_EQ(controller.state().aiApiKey, u"sk-secure"_s);
    EXPECT_FALSE(preferences_.contains(kKey));
}

TEST_F(SettingsControllerTest, LoadAiConfigReadsTheStoredValuesWithoutMovingAnything)
{
    preferences_.setString(kKey, u"sk-legacy"_s);
    preferences_.setString(u"pref_ai_model"_s, u"kimi-k2.6"_s);

    const AiConfig config = runTask(SettingsController::loadAiConfig(preferences_, secure_));

    EXPECT_EQ(config, (AiConfig{u"sk-legacy"_s, u"https://api.deepseek.com/v1"_s, u"kimi-k2.6"_s,
                                AiProtocol::openaiCompatible}));
    EXPECT_TRUE(preferences_.contains(kKey));
    EXPECT_EQ(secureKey(), std::nullopt);
}

TEST_F(SettingsControllerTest, AFailedLoadKeepsTheDefaults)
{
    preferences_.setBool(u"pref_auto_sync"_s, false);
    RefusingSecureStore refusing;
    refusing.failReads = true;

    SettingsController controller(preferences_, refusing);

    EXPECT_TRUE(controller.isLoaded());
    EXPECT_EQ(controller.state(), AppSettings());
    EXPECT_THROW(runTask(SettingsController::loadAiConfig(preferences_, refusing)), SecureStoreError);
}

TEST_F(SettingsControllerTest, TheProviderMakesOneControllerOverTheContainersStores)
{
    runTask(secure_.write(kKey, u"sk-provided"_s));
    preferences_.setBool(u"pref_auto_sync"_s, false);
    ProviderContainer container;
    container.override(preferencesProvider, ProviderContainer::unowned(preferences_));
    container.override(secureStoreProvider, ProviderContainer::unowned<SecureStore>(secure_));

    SettingsController& controller = container.read(settingsControllerProvider);

    EXPECT_EQ(&container.read(settingsControllerProvider), &controller);
    EXPECT_EQ(controller.state().aiApiKey, u"sk-provided"_s);
    EXPECT_FALSE(controller.state().autoSync);
}
