/*
 * Drives CloudConfigSync directly, without launching the app, through reading, restoring, saving,
 * clearing and logging out. Outcomes are checked in the store and preferences, in the log records
 * tagged CloudConfigSync, and in `calls_`, the one list that the recording hooks and the recording
 * remote both append to. Where a store has to throw, the test builds a second sync over it with
 * the same hooks, so calls made through either sync land in the same list. The common rule is that
 * a throwing store or hook ends in a log line while the remaining local steps still run.
 */
#include "account/src/lifecycle/cloud_config_sync.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// A keychain that refuses to remove anything.
class RefusingStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override
    {
        // The co_return below is not reached, but it makes this a coroutine: the error is kept in
        // the task and thrown where the task is awaited, not at the call.
        throw SecureStoreError("access denied");
        co_return;
    }
    bool keepsSecretsAcrossRuns() const override { return true; }
};

// A keychain that is locked for reading.
class LockedStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw SecureStoreError("locked");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    bool keepsSecretsAcrossRuns() const override { return true; }
};

class CloudConfigSyncTest : public LifecycleFixture {
protected:
    // No remote is set here, so this sync has no server half until a test calls setRemote.
    CloudConfigSync sync_{config(), lifecycle_, secureStore_, preferences_};
};

} // namespace

TEST_F(CloudConfigSyncTest, ReadsOnlyAStoredJsonObjectAsTheCredential)
{
    EXPECT_EQ(runTask(sync_.currentCredential()), std::nullopt);
    // The last two texts are valid JSON, an array and a bare string, so parsing alone is not
    // enough: the top level must be an object.
    for (const QString& text : {u""_s, u"not json"_s, u"[1, 2]"_s, u"\"webdav\""_s}) {
        storeCredential(text);
        EXPECT_EQ(runTask(sync_.currentCredential()), std::nullopt) << text.toStdString();
    }

    // Of the four keys, `type` moves out of the fields and the null `region` is dropped, which
    // leaves `endpoint` and `pathStyle`.
    storeCredential(u"{\"type\":\"s3\",\"endpoint\":\"oss.test\",\"region\":null,\"pathStyle\":true}"_s);
    const std::optional<CloudCredential> credential = runTask(sync_.currentCredential());
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->type(), u"s3"_s);
    EXPECT_EQ(credential->fields().dump(), R"({"endpoint":"oss.test","pathStyle":true})");
    // Indexing gives text, so the boolean reads as "true" here although the dump above keeps it a
    // JSON boolean.
    EXPECT_EQ((*credential)["pathStyle"], u"true"_s);
}

TEST_F(CloudConfigSyncTest, ALockedKeychainGivesNoCredentialAndALine)
{
    LockedStore locked;
    CloudConfigSync sync(config(), lifecycle_, locked, preferences_);
    EXPECT_EQ(runTask(sync.currentCredential()), std::nullopt);
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"read credential error: SecureStoreError"_s));
}

TEST_F(CloudConfigSyncTest, RestoresOnlyACompleteCredential)
{
    // Stored and well formed, but not complete with this password: the restore skips it silently,
    // with neither a hook call nor a log line.
    storeCredential(QString::fromStdString(webdav(u""_s).toJson().dump()));
    runTask(sync_.restoreCachedCredential());
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).isEmpty());

    storeCredential(QString::fromStdString(webdav().toJson().dump()));
    runTask(sync_.restoreCachedCredential());
    // The fingerprint joins type, server URL and user name with bars and leaves the password out.
    EXPECT_EQ(calls_, QStringList{u"applied webdav|https://dav.test/remote|reader@dav.test"_s});
}

TEST_F(CloudConfigSyncTest, SavingAppliesLocallyEvenWhenTheHookFails)
{
    lifecycle_.failing_ = {u"applied"_s};

    // False means that the credential did not reach the server, not that saving failed; the checks
    // below find it stored.
    EXPECT_FALSE(runTask(sync_.saveCloudCredential(webdav(), u"pw"_s, std::nullopt)));

    // The store gets the whole credential, password included, while the preferences get only its
    // fingerprint.
    EXPECT_EQ(storedCredential(), QString::fromStdString(webdav().toJson().dump()));
    EXPECT_EQ(preferences_.getString(sync_.confirmedKey()), webdav().fingerprint());
    EXPECT_EQ(logged(u"CloudConfigSync"_s),
              (QStringList{u"credential applied: WebDAV · https://dav.test/remote · re***st"_s,
                           u"lifecycle hook error"_s, u"credential saved local only (offline degrade)"_s}));
    EXPECT_EQ(errorTypeOf(u"CloudConfigSync"_s, u"lifecycle hook error"_s), u"std::runtime_error"_s);
    // The secret is never logged.
    for (const Json& record : records(u"CloudConfigSync"_s))
        EXPECT_EQ(record.dump().find("app-pass"), std::string::npos);
}

TEST_F(CloudConfigSyncTest, ASignedInSaveWithoutTheServerHalfStaysLocal)
{
    AccountSession session;
    session.userid = u"u1"_s;
    EXPECT_FALSE(runTask(sync_.saveCloudCredential(webdav(), u"pw"_s, session)));
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"credential saved local only (offline degrade)"_s));

    // With it, a session without user id or without password still stays local.
    sync_.setRemote(std::make_unique<RecordingRemote>(calls_, true));
    // This remote would answer true, so a false result can only come from the missing password
    // here and the cleared user id below.
    EXPECT_FALSE(runTask(sync_.saveCloudCredential(webdav(), std::nullopt, session)));
    session.userid.clear();
    EXPECT_FALSE(runTask(sync_.saveCloudCredential(webdav(), u"pw"_s, session)));
    // A push entry ends in a fingerprint, and contains() on a list matches whole entries only;
    // joining first lets the prefix be found.
    EXPECT_FALSE(calls_.join(u',').contains(u"cloud push"_s));
}

TEST_F(CloudConfigSyncTest, ClearingRemovesTheCredentialAndTellsTheAppEvenWhenTheStoreRefuses)
{
    storeCredential(QString::fromStdString(webdav().toJson().dump()));
    // Set beforehand so that the check for an empty state shows a reset and not just the initial
    // value.
    sync_.pendingCredential().set(webdav());

    runTask(sync_.clearLocalCredential());
    EXPECT_EQ(storedCredential(), std::nullopt);
    EXPECT_EQ(sync_.pendingCredential().state(), std::nullopt);
    EXPECT_EQ(calls_, QStringList{u"cleared"_s});
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"cloud credential cleared locally"_s));

    RefusingStore refusing;
    CloudConfigSync stubborn(config(), lifecycle_, refusing, preferences_);
    runTask(stubborn.clearLocalCredential());
    // The first entry is from `sync_` above; the second shows that the hook is still called after
    // the removal has thrown.
    EXPECT_EQ(calls_, (QStringList{u"cleared"_s, u"cleared"_s}));
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"clear credential error: SecureStoreError"_s));
}

TEST_F(CloudConfigSyncTest, ASignOutGoesOnWhenTheKeychainRefusesAndSaysSo)
{
    RefusingStore refusing;
    CloudConfigSync sync(config(), lifecycle_, refusing, preferences_);
    sync.setRemote(std::make_unique<RecordingRemote>(calls_));
    sync.pendingCredential().set(webdav());

    runTask(sync.onLogout());
    // Logging out makes the remote forget the user but does not call the cleared hook, unlike
    // clearLocalCredential.
    EXPECT_EQ(calls_, QStringList{u"cloud forget"_s});
    EXPECT_EQ(sync.pendingCredential().state(), std::nullopt);
    // A warning that names the failure's type only: a keychain's text may carry what it holds.
    EXPECT_EQ(logged(u"CloudConfigSync"_s),
              QStringList{u"logout: clearing the local cloud cache failed: SecureStoreError"_s});
    EXPECT_EQ(records(u"CloudConfigSync"_s).back()["level"], "warn");
}
