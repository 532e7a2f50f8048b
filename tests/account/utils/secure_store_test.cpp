/*
 * Exercises two stores for secrets, one held in memory and one over the system keychain, by
 * running their asynchronous calls to the end one at a time. The keychain test takes the session
 * bus away, so the store has to fall back to memory. It then looks at the log and at every file of
 * the temporary home, to see what the fallback reported and that the secret was not written there.
 */
#include "account/src/log/unified_log.h"
#include "account/src/services/secure_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList found;
    // Hidden files are asked for as well, since much of what a home holds lies under dot folders.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}

// Hides the session bus for the life of the object, so qtkeychain finds no keychain.
class NoSessionBus {
public:
    NoSessionBus()
        : saved_(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
        , wasSet_(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A D-Bus client without a bus address can look for a bus through the X display, so that
        // goes too.
        qunsetenv("DISPLAY");
    }
    ~NoSessionBus()
    {
        if (wasSet_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", saved_);
    }

private:
    QByteArray saved_;
    bool wasSet_;
};

} // namespace

TEST(InMemorySecureStoreTest, ReadsWritesAndRemoves)
{
    InMemorySecureStore store;
    EXPECT_EQ(runTask(store.read(u"k"_s)), std::nullopt);
    runTask(store.write(u"k"_s, u"v1"_s));
    runTask(store.write(u"k"_s, u"v2"_s));
    EXPECT_EQ(runTask(store.read(u"k"_s)), u"v2"_s);
    runTask(store.remove(u"k"_s));
    // Removing a key that was never written must finish without an error.
    runTask(store.remove(u"never there"_s));
    EXPECT_EQ(runTask(store.read(u"k"_s)), std::nullopt);
}

TEST(KeychainSecureStoreTest, WithoutAKeychainServiceSecretsStayInMemoryAndNeverReachAFile)
{
    TempHome home;
    FakeClock clock;
    UnifiedLog::resetForTesting(clock);
    runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
    // The bus goes before the store is built and, as locals end in reverse order, comes back only
    // after the store is gone.
    NoSessionBus noBus;

    KeychainSecureStore store(u"lumora-test"_s);
    runTask(store.write(u"tovani_account_session"_s, u"secret-token-6d1f"_s));
    EXPECT_TRUE(store.usingFallback());
    EXPECT_EQ(runTask(store.read(u"tovani_account_session"_s)), u"secret-token-6d1f"_s);
    runTask(store.write(u"other"_s, u"x"_s));
    runTask(store.remove(u"tovani_account_session"_s));
    EXPECT_EQ(runTask(store.read(u"tovani_account_session"_s)), std::nullopt);

    const auto records = runTask(UnifiedLog::readRecent(100));
    int warnings = 0;
    for (const auto& record : records) {
        if (record.value("tag", "") == "SecureStore" && record.value("level", "") == "warn")
            ++warnings;
    }
    // The store was called five times without a keychain, yet it may warn just once.
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(filesHolding(home.path(), "secret-token-6d1f").isEmpty());
}
