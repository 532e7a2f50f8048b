// Runs against a real Secret Service keyring (see run_with_keyring.sh).

#include "account/src/services/secure_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KeychainSecureStoreRealTest, KeepsSecretsInTheKeyringAcrossStores)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) << "run through run_with_keyring.sh";
    const QString service = u"lumora-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QString key = u"tovani_account_session"_s;

    {
        KeychainSecureStore store(service);
        EXPECT_EQ(runTask(store.read(key)), std::nullopt);
        runTask(store.write(key, u"{\"token\":\"t-1\"}"_s));
        EXPECT_FALSE(store.usingFallback());
    }
    // A new store (as in the next run) reads what the keyring kept.
    KeychainSecureStore again(service);
    EXPECT_EQ(runTask(again.read(key)), u"{\"token\":\"t-1\"}"_s);
    runTask(again.remove(key));
    EXPECT_EQ(runTask(again.read(key)), std::nullopt);
    runTask(again.remove(key));
    EXPECT_FALSE(again.usingFallback());
}
