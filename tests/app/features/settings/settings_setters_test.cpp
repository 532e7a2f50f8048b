#include "account/src/utils/preferences.h"
#include "app/features/settings/settings_controller.h"
#include "tests/app/features/settings/test_secure_stores.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kKey = AppSettings::kAiApiKeyKey;

class SettingsSettersTest : public testing::Test {
protected:
    QString prefsPath() const { return home_.path() + u"/config/lumora/lumora.conf"_s; }

    TempHome home_;
    Preferences preferences_{prefsPath()};
    InMemorySecureStore secure_;
};

struct SaveCase {
    const char* name;
    QString key, baseUrl, model;
    AiProtocol protocol;
    AiConfig stored;
};

} // namespace

TEST_F(SettingsSettersTest, SavingTheAiConfigTrimsFillsDefaultsAndStoresAllFour)
{
    const SaveCase cases[] = {
        {"anthropic defaults",
         u"sk-a"_s,
         u""_s,
         u""_s,
         AiProtocol::anthropic,
         {u"sk-a"_s, u"https://api.anthropic.com"_s, u"claude-sonnet-4-5"_s, AiProtocol::anthropic}},
        {"openai defaults",
         u"sk-o"_s,
         u"  "_s,
         u""_s,
         AiProtocol::openaiCompatible,
         {u"sk-o"_s, u"https://api.deepseek.com/v1"_s, u"deepseek-flash"_s, AiProtocol::openaiCompatible}},
        {"trimmed",
         u"  sk-spaced \n"_s,
         u" https://api.moonshot.cn/v1 "_s,
         u" kimi-k2.6 "_s,
         AiProtocol::openaiCompatible,
         {u"sk-spaced"_s, u"https://api.moonshot.cn/v1"_s, u"kimi-k2.6"_s, AiProtocol::openaiCompatible}},
        {"empty key saved as empty",
         u""_s,
         u"https://x.example"_s,
         u"m"_s,
         AiProtocol::anthropic,
         {u""_s, u"https://x.example"_s, u"m"_s, AiProtocol::anthropic}},
    };
    SettingsController controller(preferences_, secure_);
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(controller.setAiConfig(c.key, c.baseUrl, c.model, c.protocol));

        EXPECT_EQ(controller.state().aiConfig(), c.stored);
        EXPECT_EQ(runTask(secure_.read(kKey)), c.stored.apiKey);
        EXPECT_FALSE(preferences_.contains(kKey));
        EXPECT_EQ(runTask(SettingsController::loadAiConfig(preferences_, secure_)), c.stored);
        EXPECT_EQ(SettingsController(preferences_, secure_).state().aiConfig(), c.stored);
    }
    EXPECT_EQ(preferences_.getString(u"pref_ai_protocol"_s), u"anthropic"_s);
}

TEST_F(SettingsSettersTest, ANewValueIsPublishedEvenWhenItsStoreFails)
{
    RefusingSecureStore refusing;
    SettingsController controller(preferences_, refusing);
    QSignalSpy notified(&controller, &Notifier::changed);

    EXPECT_THROW(runTask(controller.setAiConfig(u"sk-new"_s, u""_s, u"m"_s, AiProtocol::anthropic)),
                 SecureStoreError);
    EXPECT_EQ(controller.state().aiApiKey, u"sk-new"_s);
    EXPECT_EQ(notified.count(), 1);
    // The secure write comes first; nothing after it was stored.
    EXPECT_FALSE(preferences_.contains(u"pref_ai_model"_s));

    Preferences unwritable(home_.makeFolder(u"blocked/lumora.conf"_s));
    SettingsController blocked(unwritable, secure_);
    EXPECT_THROW(runTask(blocked.setAutoSync(false)), std::runtime_error);
    EXPECT_FALSE(blocked.state().autoSync);
}

TEST_F(SettingsSettersTest, AutoSyncIsStoredAndReadBack)
{
    SettingsController controller(preferences_, secure_);
    QSignalSpy notified(&controller, &Notifier::changed);

    runTask(controller.setAutoSync(false));

    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(preferences_.getBool(u"pref_auto_sync"_s), false);
    EXPECT_FALSE(SettingsController(preferences_, secure_).state().autoSync);
}

TEST_F(SettingsSettersTest, ALoadThatFinishesAfterASetterKeepsTheSetterValues)
{
    preferences_.setString(kKey, u"sk-legacy"_s);
    preferences_.setBool(u"pref_keep_screen_awake"_s, true);
    GatedSecureStore slow;
    SettingsController controller(preferences_, slow);
    QSignalSpy notified(&controller, &Notifier::changed);
    ASSERT_FALSE(controller.isLoaded());

    runTask(controller.setAutoSync(false));
    runTask(controller.setAiConfig(u"sk-new"_s, u""_s, u""_s, AiProtocol::openaiCompatible));
    slow.gate.open();

    ASSERT_TRUE(waitFor([&] { return controller.isLoaded(); }));
    EXPECT_EQ(notified.count(), 3);
    EXPECT_TRUE(controller.state().keepScreenAwake);
    EXPECT_FALSE(controller.state().autoSync);
    EXPECT_EQ(controller.state().aiApiKey, u"sk-new"_s);
    // The earlier version's key neither came back nor overwrote the new one.
    EXPECT_EQ(runTask(slow.read(kKey)), u"sk-new"_s);
    EXPECT_FALSE(preferences_.contains(kKey));
}
