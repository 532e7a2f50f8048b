// Runs against a real Secret Service keyring (see tests/account/utils/run_with_keyring.sh).

#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/lifecycle/tovani_lifecycle.h"
#include "account/src/log/unified_log.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Notes the fingerprint of each applied credential, enough to tell which one arrived without
// keeping its password.
class AppliedLifecycle : public TovaniLifecycle {
public:
    void onCloudCredentialApplied(CloudCredential credential) override
    {
        applied_.append(credential.fingerprint());
    }
    QStringList applied_;
};

} // namespace

TEST(CloudCredentialKeychainTest, TheSavedCredentialOutlivesARestartAndStaysOutOfThePreferences)
{
    // The Secret Service is reached over the session bus, so the test stops here with a hint when
    // there is none.
    ASSERT_TRUE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) << "run through run_with_keyring.sh";
    TempHome home;
    FakeClock clock;
    UnifiedLog::resetForTesting(clock);
    runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
    TovaniAccountConfig config;
    config.appId = u"1011"_s;
    config.appCode = u"content"_s;
    // A fresh name for each run keeps entries left by other runs out of the lookups. Both stores
    // below must use the same one, or the second could not find what the first wrote.
    const QString service = u"lumora-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QString preferencesPath = home.path() + u"/lumora.conf"_s;
    const CloudCredential credential(u"webdav"_s, Json{{"serverUrl", "https://dav.test/remote"},
                                                       {"username", "reader@dav.test"},
                                                       {"password", "keyring-kept-pass"}});
    {
        // The first run lives in this block. Its objects are gone at the closing brace, so the
        // second run shares only the keyring entry and the preferences file with it.
        AppliedLifecycle lifecycle;
        KeychainSecureStore store(service);
        Preferences preferences(preferencesPath);
        CloudConfigSync sync(config, lifecycle, store, preferences);
        // Without password and session the save stays local, hence false.
        EXPECT_FALSE(runTask(sync.saveCloudCredential(credential, std::nullopt, std::nullopt)));
        // Had the store switched to its fallback, the restore below would prove nothing about the
        // keyring.
        EXPECT_FALSE(store.usingFallback());
    }
    // The next run restores it from the keyring.
    AppliedLifecycle lifecycle;
    KeychainSecureStore store(service);
    Preferences preferences(preferencesPath);
    CloudConfigSync sync(config, lifecycle, store, preferences);
    runTask(sync.restoreCachedCredential());
    EXPECT_EQ(lifecycle.applied_, QStringList{credential.fingerprint()});

    QFile file(preferencesPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are searched, so the password would be found under whatever key it was
    // written.
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("webdav|")) << "the confirmed storage is kept";
    EXPECT_FALSE(stored.contains("keyring-kept-pass"));
    // The keyring is not part of the temporary home, so the entry has to be removed explicitly.
    runTask(sync.clearLocalCredential());
    UnifiedLog::flush();
}
