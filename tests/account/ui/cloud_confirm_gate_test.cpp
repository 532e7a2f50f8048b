// The confirm gate of a credential that arrives with the account from another app, across two
// devices that share the fake account server, and its rules of one dialog at a time.

#include "account/src/lifecycle/cloud_config_server_sync.h"
#include "account/src/services/cloud_crypto_service.h"
#include "tests/account/ui/cloud_settings_fixture.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kLoginPassword = u"登录密码-Secret9"_s;
const char kReaderEmail[] = "two.devices@lumora.test";

// Another installation of the maker's apps: its own stores and keeper, on the shared server.
struct OtherDevice {
    OtherDevice(const QString& folder, const TovaniAccountConfig& config, HttpClient& client)
        : preferences(folder + u"/other.conf"_s)
        , sync(config, lifecycle, store, preferences)
    {
        sync.setRemote(std::make_unique<CloudConfigServerSync>(sync, config.appCode, client, crypto));
    }

    QStringList calls;
    RecordingLifecycle lifecycle{calls};
    InMemorySecureStore store;
    Preferences preferences;
    CloudCryptoService crypto;
    CloudConfigSync sync;
};

CloudCredential davOfDeviceA()
{
    return CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/dav/"},
                                             {"username", "abcd@x.com"},
                                             {"password", "dav-SECRET-of-A"}});
}

class CloudConfirmGateTest : public CloudSettingsFixture {
protected:
    CloudConfirmGateTest() { userid_ = server_.addUser(kReaderEmail, kLoginPassword.toStdString()); }

    // Device A, in another of the maker's apps whose section the user copy already holds, saves
    // its credential while signed in, which puts the encrypted copy on the server.
    void deviceASaves(const CloudCredential& credential)
    {
        const QString salt = QString::fromStdString(server_.userSaltOf(userid_));
        const QString root = u"{\"app.notes\":{\"font\":14}}"_s;
        server_.setUserCloudBlob(userid_, runTask(crypto_.encrypt(root, kLoginPassword, salt)).toStdString());
        OtherDevice a(home_.path(), appConfig(), host_.accountClient());
        const AccountSession session = AccountSession::fromJson(server_.signIn(kReaderEmail));
        ASSERT_TRUE(runTask(a.sync.saveCloudCredential(credential, kLoginPassword, session)));
    }

    // This device signs in and waits for the gate's dialog.
    bool signInAndWaitForDialog()
    {
        runTask(sessions().login(QString::fromLatin1(kReaderEmail), kLoginPassword));
        return waitFor([this] { return sheetButton(u"使用"_s) != nullptr; }, 15s, "the confirm dialog");
    }

    std::string userid_;
    const CloudCryptoService crypto_{};

    // Opens and closes the settings screen so the row reads the credential again.
    void reopenRow()
    {
        CloudSyncSettingsScreen* screen = openScreen();
        ASSERT_NE(screen, nullptr);
        closeScreen(screen);
    }
};

TEST_F(CloudConfirmGateTest, ACredentialFromDeviceAIsOfferedAfterSignInAndUsed)
{
    deviceASaves(davOfDeviceA());
    launchApp(false);
    ASSERT_TRUE(signInAndWaitForDialog());
    EXPECT_TRUE(gate_->isDialogShowing());
    const QString shown = sheetText();
    EXPECT_TRUE(shown.contains(u"发现云盘配置"_s));
    EXPECT_TRUE(shown.contains(u"检测到你的账号已在其他Tovani应用配置过云盘："_s));
    EXPECT_TRUE(shown.contains(davOfDeviceA().displaySummary()));
    EXPECT_TRUE(shown.contains(
        u"确认后，Lumora 的云同步将使用该云盘（上传/下载数据）。暂不开通，可稍后在设置中启用。"_s));
    EXPECT_FALSE(shown.contains(u"dav-SECRET-of-A"_s));
    snapshot(u"cloud_confirm_gate"_s);
    // Only its two actions close it.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    waitForPostedEvents();
    ASSERT_NE(sheetButton(u"使用"_s), nullptr);

    QTest::mouseClick(sheetButton(u"使用"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return stored().has_value(); }, 10s, "the credential applied"));
    EXPECT_EQ(stored()->fingerprint(), davOfDeviceA().fingerprint());
    EXPECT_TRUE(
        waitFor([this] { return !gate_->isDialogShowing() && sheet() == nullptr; }, 5s, "the dialog gone"));
    reopenRow();
    EXPECT_EQ(tile_->subtitle(), u"WebDAV · dav.example.com · ab***@x.com"_s);
    EXPECT_FALSE(everythingWritten().contains("dav-SECRET-of-A"));
}

TEST_F(CloudConfirmGateTest, NotNowStoresNothingAndTheRowStaysUnconfigured)
{
    deviceASaves(davOfDeviceA());
    launchApp(false);
    ASSERT_TRUE(signInAndWaitForDialog());
    QTest::mouseClick(sheetButton(u"暂不使用"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !gate_->isDialogShowing(); }, 5s, "the dialog gone"));
    EXPECT_FALSE(TovaniAccount::cloudConfigSync()->pendingCredential().state().has_value());
    EXPECT_FALSE(stored().has_value());
    reopenRow();
    EXPECT_EQ(tile_->subtitle(), u"配置你的 WebDAV / S3 网盘，开启云同步"_s);
}

TEST_F(CloudConfirmGateTest, APendingCredentialBeforeTheFirstFrameIsOfferedRightAfterIt)
{
    runTask(runTovaniApp(
        appConfig(), lifecycle_, &window_, [this] { return makeRoot(); }, options()));
    TovaniAccount::cloudConfigSync()->setRemote(std::make_unique<RecordingRemote>(calls_));
    runTask(TovaniAccount::cloudConfigSync()->handleCredentialArrived(davOfDeviceA()));
    ASSERT_TRUE(TovaniAccount::cloudConfigSync()->pendingCredential().state().has_value());
    waitForPostedEvents();
    EXPECT_EQ(sheet(), nullptr);
    window_.show();
    ASSERT_TRUE(waitFor([this] { return sheetButton(u"使用"_s) != nullptr; }, 10s,
                        "the dialog after the first frame"));
}

TEST_F(CloudConfirmGateTest, ACredentialArrivingWhileTheDialogIsOpenIsDropped)
{
    launchApp();
    CloudConfigSync& keeper = *TovaniAccount::cloudConfigSync();
    runTask(keeper.handleCredentialArrived(davOfDeviceA()));
    ASSERT_TRUE(waitFor([this] { return sheetButton(u"使用"_s) != nullptr; }, 10s, "the dialog"));
    const CloudCredential later(
        u"s3"_s,
        Json{{"endpoint", "https://s3.test"}, {"accessKey", "AK"}, {"secretKey", "SK"}, {"bucket", "b"}});
    runTask(keeper.handleCredentialArrived(later));
    waitForPostedEvents();
    EXPECT_EQ(sheets().size(), 1);
    EXPECT_TRUE(sheetText().contains(davOfDeviceA().displaySummary()));

    QTest::mouseClick(sheetButton(u"暂不使用"_s), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([this] { return sheet() == nullptr && !gate_->isDialogShowing(); }, 5s, "the dialog gone"));
    waitForPostedEvents();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(CloudConfirmGateTest, WithoutAKeeperTheGateOnlyShowsItsChild)
{
    auto* child = new QLabel(u"首页"_s);
    auto* gate = new CloudCredentialConfirmGate(nullptr, nullptr, child);
    window_.setCentralWidget(gate);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    waitForPostedEvents();
    EXPECT_EQ(gate->child(), child);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(gate->primaryColor(), QColor::fromRgba(0xFF4F46E5));
    EXPECT_EQ(gate->consequenceText(),
              u"确认后，本应用 的云同步将使用该云盘（上传/下载数据）。暂不开通，可稍后在设置中启用。"_s);
    const TovaniAccountConfig config = appConfig();
    EXPECT_EQ(CloudCredentialConfirmGate(nullptr, &config, nullptr).primaryColor(),
              QColor::fromRgba(0xFFC33E2B));
}

TEST_F(CloudConfirmGateTest, TheDialogInNight)
{
    useNightColours();
    launchApp();
    runTask(TovaniAccount::cloudConfigSync()->handleCredentialArrived(davOfDeviceA()));
    ASSERT_TRUE(waitFor([this] { return sheetButton(u"使用"_s) != nullptr; }, 10s, "the dialog"));
    snapshot(u"night_cloud_confirm_gate"_s);
    QTest::mouseClick(sheetButton(u"使用"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return stored().has_value(); }, 10s, "the credential applied"));
}

} // namespace
