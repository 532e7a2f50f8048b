/*
 * Plays several installations against one fake account server to check how they share an encrypted
 * root. A save pulls the copy under the user id, sets its cloud section and pushes the root back;
 * a failed pull ends the push, and an empty copy sends it by session. A sign-in pulls the root
 * too, then applies the credential silently or holds it pending, depending on whether this device
 * has confirmed that storage. The devices have separate stores and preferences, so the server is
 * their only link.
 */
#include "account/src/lifecycle/cloud_config_server_sync.h"
#include "account/src/services/cloud_crypto_service.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"

#include <QDir>
#include <QDirIterator>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds characters outside ASCII, so the encoding matters: the server gets it as UTF-8, and the
// disk scan looks for the same bytes.
const QString kLoginPassword = u"登录密码-Secret9"_s;
const char kReaderEmail[] = "two.devices@lumora.test";

// The recording hooks plus the app section, noted with its keys.
class SectionLifecycle : public RecordingLifecycle {
public:
    using RecordingLifecycle::RecordingLifecycle;

    // Keeps the section as dumped text, so that the tests can compare plain strings.
    QCoro::Task<> onAppSection(Json section) override
    {
        sections_.append(QString::fromStdString(section.dump()));
        co_return;
    }

    QStringList sections_;
};

// One installation: its own preferences file, its own secure store and its own keeper, talking to
// the shared fake server.
struct CloudDevice {
    // The remote needs the finished sync, so it is set in the body and not in the initialiser
    // list.
    CloudDevice(const QString& folder, const TovaniAccountConfig& config, HttpClient& client)
        : preferences(folder + u"/lumora.conf"_s)
        , sync(config, lifecycle, store, preferences)
    {
        sync.setRemote(std::make_unique<CloudConfigServerSync>(sync, config.appCode, client, crypto));
    }

    // The order of the members matters from here on. lifecycle is built with calls, and sync with
    // lifecycle, store and preferences; being last, sync and the remote it owns are destroyed
    // while crypto and the others still exist.
    QStringList calls;
    SectionLifecycle lifecycle{calls};
    InMemorySecureStore store;
    Preferences preferences;
    CloudCryptoService crypto;
    CloudConfigSync sync;
};

class CloudConfigServerSyncTest : public LifecycleFixture {
protected:
    CloudConfigServerSyncTest() { userid_ = server_.addUser(kReaderEmail, kLoginPassword.toStdString()); }

    AccountSession signIn() { return AccountSession::fromJson(server_.signIn(kReaderEmail)); }
    // The name becomes a folder of its own, so two devices of one name would share a preferences
    // file. The device lives on the heap because its members are wired to one another and must
    // stay at their addresses.
    std::unique_ptr<CloudDevice> device(const QString& name)
    {
        return std::make_unique<CloudDevice>(home_.path() + u"/"_s + name, config(), host_.accountClient());
    }

    // The copy under the user id as another app of the maker left it.
    void seedUserCopy(const Json& root, const QString& password = kLoginPassword)
    {
        // Uses the salt the server holds for this user. A password other than kLoginPassword makes
        // a blob that the devices can't open.
        const QString salt = QString::fromStdString(server_.userSaltOf(userid_));
        const QString plain = QString::fromStdString(root.dump());
        server_.setUserCloudBlob(userid_, runTask(crypto_.encrypt(plain, password, salt)).toStdString());
    }
    // Gives nullopt both when there is no blob and when the login password does not open it, so
    // tests that expect a copy check for a value first.
    std::optional<Json> userCopy()
    {
        const std::optional<std::string> blob = server_.userCloudBlob(userid_);
        if (!blob)
            return std::nullopt;
        const std::optional<QString> plain =
            runTask(crypto_.decrypt(QString::fromStdString(*blob), kLoginPassword));
        if (!plain)
            return std::nullopt;
        return Json::parse(plain->toStdString());
    }

    // With an empty secret the credential counts as incomplete, which one of the root cases below
    // relies on.
    static CloudCredential s3(const QString& secret = u"s3-secret-key"_s)
    {
        return CloudCredential(u"s3"_s, Json{{"endpoint", "https://oss.test"},
                                             {"accessKey", "AKIDREADER"},
                                             {"secretKey", secret.toStdString()},
                                             {"bucket", "books"}});
    }

    // Neither the login password, nor a storage secret, nor a decrypted root is in the log
    // folder or in any preferences file under the home.
    void expectNoSecretsOnDisk()
    {
        // Log lines may still be on their way to disk. Without the flush and the wait, the scan
        // could miss a secret that is written a moment later.
        UnifiedLog::flush();
        UnifiedLog::waitForWritesForTesting();
        // The last entry is how a decrypted root looks when dumped without spaces, as in
        // {"cloud":{"type":...}}, so it catches a root written in plain text whatever credential
        // it holds.
        const QByteArrayList secrets{kLoginPassword.toUtf8(), "app-pass", "s3-secret-key", "\"cloud\":{"};
        // Takes in hidden files and subfolders, because each device keeps its preferences in a
        // folder of its own below the home.
        QDirIterator files(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int scanned = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++scanned;
            for (const QByteArray& secret : secrets)
                EXPECT_FALSE(content.contains(secret)) << "a secret in " << file.fileName().toStdString();
        }
        // With no file found, the loop would check nothing and the test would still pass.
        EXPECT_GT(scanned, 0);
    }

    std::string userid_;
    const CloudCryptoService crypto_{};
};

} // namespace

TEST_F(CloudConfigServerSyncTest, TwoDevicesShareTheCredentialThroughTheUserCopy)
{
    // Another app's section makes the user copy non-empty. Without it the first save would go by
    // session, and B, signed in with another session, would have no user copy to find.
    seedUserCopy(Json{{"app.notes", {{"font", 14}}}});
    const std::unique_ptr<CloudDevice> a = device(u"a"_s);
    const std::unique_ptr<CloudDevice> b = device(u"b"_s);
    const AccountSession sessionA = signIn();
    const AccountSession sessionB = signIn();

    runTask(a->sync.onLoginSuccess(sessionA, kLoginPassword));
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"no cloud section in root, keys=[app.notes]"_s));
    EXPECT_TRUE(a->lifecycle.sections_.isEmpty());
    EXPECT_TRUE(runTask(a->sync.saveCloudCredential(webdav(), kLoginPassword, sessionA)));
    // The root had app.notes and gains cloud, hence two keys.
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"push cloud credential byUser ok: keys=2"_s));
    const std::optional<Json> pushed = userCopy();
    ASSERT_TRUE(pushed);
    EXPECT_EQ((*pushed)["app.notes"], (Json{{"font", 14}}));
    EXPECT_EQ((*pushed)["cloud"], webdav().toJson());

    // B has never confirmed it: offered, and "暂不使用" keeps nothing, so it is offered again.
    runTask(b->sync.onLoginSuccess(sessionB, kLoginPassword));
    EXPECT_EQ(b->sync.pendingCredential().state(), webdav());
    EXPECT_TRUE(b->calls.isEmpty());
    b->sync.rejectPending();
    EXPECT_EQ(b->sync.pendingCredential().state(), std::nullopt);
    // Only a confirmation writes this key; a rejection leaves no trace, so the next sign-in asks
    // again.
    EXPECT_EQ(b->preferences.getString(b->sync.confirmedKey()), std::nullopt);
    runTask(b->sync.onLoginSuccess(sessionB, kLoginPassword));
    ASSERT_EQ(b->sync.pendingCredential().state(), webdav());

    // A second arrival while one is pending is dropped.
    ASSERT_TRUE(runTask(a->sync.saveCloudCredential(s3(), kLoginPassword, sessionA)));
    runTask(b->sync.onLoginSuccess(sessionB, kLoginPassword));
    EXPECT_EQ(b->sync.pendingCredential().state()->fingerprint(), webdav().fingerprint());

    // "使用" applies it and remembers the storage.
    runTask(b->sync.confirmPending());
    // B applies the WebDAV credential it was holding, although the server has S3 by now:
    // confirming does not pull again.
    EXPECT_EQ(b->calls, QStringList{u"applied "_s + webdav().fingerprint()});
    EXPECT_EQ(b->preferences.getString(b->sync.confirmedKey()), webdav().fingerprint());
    EXPECT_EQ(runTask(b->sync.currentCredential()), webdav());
    EXPECT_EQ(userCopy().value()["cloud"], s3().toJson()) << "confirming pushes nothing";

    // After logout and a sign-in, a copy of the confirmed storage applies silently.
    ASSERT_TRUE(runTask(a->sync.saveCloudCredential(webdav(), kLoginPassword, sessionA)));
    // Logout removes the credential but keeps the confirmed fingerprint, which is what lets the
    // next sign-in apply it without asking.
    runTask(b->sync.onLogout());
    EXPECT_EQ(runTask(b->sync.currentCredential()), std::nullopt);
    b->calls.clear();
    runTask(b->sync.onLoginSuccess(signIn(), kLoginPassword));
    EXPECT_EQ(b->sync.pendingCredential().state(), std::nullopt);
    EXPECT_EQ(b->calls, QStringList{u"applied "_s + webdav().fingerprint()});
    EXPECT_TRUE(logged(u"CloudConfigSync"_s)
                    .contains(QString(u"credential applied(silent): "_s + webdav().displaySummary())));

    expectNoSecretsOnDisk();
}

TEST_F(CloudConfigServerSyncTest, AFailedPullNeverReplacesTheServerCopy)
{
    using namespace std::chrono_literals;
    // Four ways for a pull to fail: an HTTP error, a reply code of the wrong type, a blob that
    // does not decrypt, and a reply that comes too late. None may be taken for an empty copy,
    // since the push would then drop app.notes or go by session.
    const struct {
        const char* name;
        std::function<void()> arrange;
    } faults[] = {
        {"status 500",
         [this] {
             server_.script("GET", "/account/userCloudConfig", FakeAccountReply::text("down", 500));
         }},
        {"code as text",
         [this] {
             // The code is the string "600" and not the number, and must not pass for a success.
             server_.script("GET", "/account/userCloudConfig",
                            FakeAccountReply::envelope("600", "", Json{{"encryptedConfig", "x"}}));
         }},
        {"blob of another password",
         [this] {
             seedUserCopy(Json{{"app.notes", Json::object()}}, u"other"_s);
         }},
        {"reply after 16 s",
         [this] {
             // On time, this reply would mean an empty copy and let the push go by session; 16
             // seconds late, it has to count as a failure.
             FakeAccountReply late = FakeAccountReply::envelope(600, "", Json{{"encryptedConfig", ""}});
             late.delay = 16s;
             server_.scriptOnce("GET", "/account/userCloudConfig", late);
         }},
    };
    const AccountSession session = signIn();
    // Empties the list of requests, because the loop below takes a POST in it for a push.
    server_.clearRequests();
    for (const auto& fault : faults) {
        // Seeded before arrange() in each round, because the case with another password replaces
        // the copy and would otherwise carry over into the next one.
        seedUserCopy(Json{{"app.notes", {{"font", 14}}}});
        fault.arrange();
        // Taken after arrange(), so that the case with another password is compared with its own
        // blob.
        const std::optional<std::string> before = server_.userCloudBlob(userid_);
        const std::unique_ptr<CloudDevice> a = device(QString::fromLatin1(fault.name));

        // The limit of 40 s leaves room for the reply that takes 16 s.
        EXPECT_FALSE(runTask(a->sync.saveCloudCredential(webdav(), kLoginPassword, session), 40s))
            << fault.name;
        EXPECT_EQ(logged(u"CloudConfigSync"_s).last(),
                  u"push cloud credential aborted: pull failed, keep cloud root"_s)
            << fault.name;
        EXPECT_EQ(server_.userCloudBlob(userid_), before) << fault.name;
        // Turning to the session after a failed pull would be a push as well, so that place has to
        // stay empty too.
        EXPECT_EQ(server_.sessionCloudBlob(session.objectId.toStdString()), std::nullopt) << fault.name;
        // The failure concerns the server copy alone: on this device the credential is applied all
        // the same.
        EXPECT_EQ(a->calls, QStringList{u"applied "_s + webdav().fingerprint()}) << fault.name;
        for (const FakeAccountRequest& request : server_.requests())
            EXPECT_NE(request.method, "POST") << fault.name << ": nothing pushed";
        // Removes the fault, so that the next round starts with a server that answers normally.
        server_.clearScripts();
    }
}

TEST_F(CloudConfigServerSyncTest, TwoSavesAtOnceKeepEveryAppSection)
{
    seedUserCopy(Json{{"app.notes", {{"font", 14}}}, {"app.content", {{"theme", "paper"}}}});
    const std::unique_ptr<CloudDevice> a = device(u"a"_s);
    const std::unique_ptr<CloudDevice> b = device(u"b"_s);
    // A QCoro task starts running when it is called, so both saves are under way before the first
    // is waited for. If each wrote back a root it had pulled earlier without care, a section could
    // get lost.
    QCoro::Task<bool> first = a->sync.saveCloudCredential(webdav(), kLoginPassword, signIn());
    QCoro::Task<bool> second = b->sync.saveCloudCredential(s3(), kLoginPassword, signIn());
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    const Json root = userCopy().value();
    EXPECT_EQ(root["app.notes"], (Json{{"font", 14}}));
    EXPECT_EQ(root["app.content"], (Json{{"theme", "paper"}}));
    // Which save finishes last is not fixed, so either credential may stand; the app sections must
    // survive in both cases.
    EXPECT_TRUE(root["cloud"] == webdav().toJson() || root["cloud"] == s3().toJson());
}

TEST_F(CloudConfigServerSyncTest, WithAnEmptyUserCopyThePushGoesBySession)
{
    const std::unique_ptr<CloudDevice> a = device(u"a"_s);
    const AccountSession session = signIn();
    // Nothing was seeded. An empty user copy is not a failure, so the save succeeds and its root
    // is stored under the session's objectId.
    EXPECT_TRUE(runTask(a->sync.saveCloudCredential(webdav(), kLoginPassword, session)));
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"push cloud credential bySession ok"_s));
    EXPECT_EQ(server_.userCloudBlob(userid_), std::nullopt);
    const std::optional<std::string> blob = server_.sessionCloudBlob(session.objectId.toStdString());
    ASSERT_TRUE(blob);
    const std::optional<QString> plain =
        runTask(crypto_.decrypt(QString::fromStdString(*blob), kLoginPassword));
    ASSERT_TRUE(plain);
    // Comparing the whole root shows that it holds the cloud section and nothing else.
    EXPECT_EQ(Json::parse(plain->toStdString()), (Json{{"cloud", webdav().toJson()}}));

    // The same session finds it again.
    const std::unique_ptr<CloudDevice> again = device(u"again"_s);
    // A new device with the same session has confirmed nothing yet, so the credential is offered
    // and not applied.
    runTask(again->sync.onLoginSuccess(session, kLoginPassword));
    EXPECT_EQ(again->sync.pendingCredential().state(), webdav());
}

TEST_F(CloudConfigServerSyncTest, WhatARootCarriesBesidesTheCredential)
{
    // The app code is content, so app.content is this app's own section, while app.notes is logged
    // by its key and goes no further. None of these roots may lead to a pending or applied
    // credential.
    const struct {
        const char* name;
        Json root;
        // What onAppSection should receive, as dumped text. The legacy root has neither a cloud
        // key nor app sections and is passed on whole; the others hand over the section's content
        // without its key.
        QStringList sections;
        QString line;
    } cases[] = {
        {"legacy root",
         Json{{"theme", "night"}},
         {uR"({"theme":"night"})"_s},
         u"legacy whole-config detected, pass through"_s},
        {"only another app's section",
         Json{{"app.notes", {{"font", 14}}}},
         {},
         u"no cloud section in root, keys=[app.notes]"_s},
        {"this app's section",
         Json{{"app.content", {{"theme", "paper"}}}},
         {uR"({"theme":"paper"})"_s},
         u"no cloud section in root, keys=[app.content]"_s},
        {"incomplete s3", Json{{"cloud", s3(u""_s).toJson()}}, {}, u"cloud section incomplete: type=s3"_s},
    };
    for (const auto& entry : cases) {
        seedUserCopy(entry.root);
        // A new device for each root, so that neither sections nor a pending credential carry
        // over.
        const std::unique_ptr<CloudDevice> a = device(QString::fromLatin1(entry.name));
        runTask(a->sync.onLoginSuccess(signIn(), kLoginPassword));
        EXPECT_EQ(a->lifecycle.sections_, entry.sections) << entry.name;
        EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(entry.line)) << entry.name;
        EXPECT_EQ(a->sync.pendingCredential().state(), std::nullopt) << entry.name;
        EXPECT_TRUE(a->calls.isEmpty()) << entry.name;
    }
}

TEST_F(CloudConfigServerSyncTest, AFailedPullAfterSignInStops)
{
    server_.script("GET", "/account/userCloudConfig", FakeAccountReply::text("down", 500));
    const std::unique_ptr<CloudDevice> a = device(u"a"_s);
    AccountSession session = signIn();
    // With the salt cleared, the fallback to the session ends without a request to
    // /account/cloudConfig, as the last check shows.
    session.encryptionSalt.clear();
    runTask(a->sync.onLoginSuccess(session, kLoginPassword));
    const QStringList lines = logged(u"CloudConfigSync"_s);
    EXPECT_TRUE(lines.contains(u"pull byUser failed, fallback to session"_s));
    // A failed pull and an empty copy both leave no root; the failed flag is what tells them
    // apart.
    EXPECT_EQ(lines.last(), u"onLoginSuccess stopped: failed=true hasRoot=false"_s);
    EXPECT_TRUE(server_.requestsTo("/account/cloudConfig").empty());
}

TEST_F(CloudConfigServerSyncTest, ACredentialLeftInThePreferencesMovesIntoTheKeychainOnce)
{
    const QString text = QString::fromStdString(webdav().toJson().dump());
    for (const bool keychain : {true, false}) {
        // Separate folders keep the second round from seeing the preferences of the first.
        Preferences preferences(home_.path() + (keychain ? u"/k/lumora.conf"_s : u"/m/lumora.conf"_s));
        InMemorySecureStore store(keychain);
        CloudConfigSync sync(config(), lifecycle_, store, preferences);
        // The same key names the entry in the preferences and in the secure store, so the text can
        // move over unchanged.
        preferences.setString(sync.credentialKey(), text);

        // Reading the credential is what sets off the move, so this call has to come before the
        // two checks below.
        EXPECT_EQ(runTask(sync.currentCredential()), webdav()) << keychain;
        EXPECT_EQ(runTask(store.read(sync.credentialKey())), keychain ? std::optional(text) : std::nullopt);
        EXPECT_EQ(preferences.contains(sync.credentialKey()), !keychain)
            << "without a keychain the old copy stays, or it would be lost at the next start";
    }
}

TEST_F(CloudConfigServerSyncTest, WithoutAKeychainTheCredentialLivesForTheRunOnly)
{
    const QString path = home_.path() + u"/nokeychain/lumora.conf"_s;
    {
        // The inner scope is the first run of the app: its objects are gone before the second set
        // opens the same preferences file.
        Preferences preferences(path);
        InMemorySecureStore store(false);
        CloudConfigSync sync(config(), lifecycle_, store, preferences);
        // Without a session the credential is kept on this device only, and with no keychain that
        // means in memory.
        runTask(sync.saveCloudCredential(webdav(), kLoginPassword, std::nullopt));
        EXPECT_EQ(runTask(sync.currentCredential()), webdav());
    }
    Preferences preferences(path);
    // A new store starts empty, so the preferences file is all the two runs share; finding no
    // credential shows that it was not written there.
    InMemorySecureStore store(false);
    CloudConfigSync restarted(config(), lifecycle_, store, preferences);
    EXPECT_EQ(runTask(restarted.currentCredential()), std::nullopt);
    expectNoSecretsOnDisk();
}
