// The storage settings: the form's credential, the screen against real WebDAV and S3 servers, the
// configured card, updating, turning sync off, and the row that opens it all.

#include "account/src/services/secure_store.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/ui/screens/cloud_credential_form.h"
#include "account/src/ui/screens/cloud_settings_parts.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/account/cloud/s3rver_peer.h"
#include "tests/account/ui/cloud_settings_fixture.h"
#include "tests/support/fake_chat_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks the credential form first through plain functions, from typed texts to a credential and
// back, and then through a shown window driven by mouse clicks and key strokes. formOf builds the
// typed input for the first group. The window tests launch the app, open the screen from the row
// and wait on visible state, because reads, saves and connection tests finish asynchronously. A
// credential that a test starts from has to be stored before the launch, since the row reads it
// there. The Apache server is shared by a whole suite, and the last fixture repeats the launch
// with a secret store in memory.
CloudFormInput formOf(std::initializer_list<std::pair<QString, QString>> texts, bool pathStyleOn = false)
{
    CloudFormInput input;
    for (const auto& [key, text] : texts)
        input.texts.insert(key, text);
    input.pathStyleOn = pathStyleOn;
    return input;
}

TEST(CloudCredentialForm, SecretsStayAsTypedOtherTextsAreTrimmedAndIncompleteFormsGiveNothing)
{
    const WebDavProviderAdapter webdav;
    const std::optional<CloudCredential> built =
        cloudCredentialFromForm(webdav, formOf({{u"serverUrl"_s, u"  https://dav.example.com/dav/ "_s},
                                                {u"username"_s, u" ab.cd@x.com "_s},
                                                {u"password"_s, u" pass word "_s}}));
    ASSERT_TRUE(built.has_value());
    // Comparing the dumped text instead of single fields also pins the order of the keys and shows
    // that nothing else was added, such as the path-style flag from the form input.
    EXPECT_EQ(
        built->toJson().dump(),
        R"({"type":"webdav","serverUrl":"https://dav.example.com/dav/","username":"ab.cd@x.com","password":" pass word "})");

    // One empty required text is enough to refuse the form, even with the other two filled. The
    // result is an empty optional, not a credential with a hole in it.
    EXPECT_FALSE(cloudCredentialFromForm(webdav, formOf({{u"serverUrl"_s, u"https://dav.example.com"_s},
                                                         {u"username"_s, u"ab"_s},
                                                         {u"password"_s, QString()}})));
    // A blank-only address is no address.
    EXPECT_FALSE(cloudCredentialFromForm(
        webdav, formOf({{u"serverUrl"_s, u"   "_s}, {u"username"_s, u"ab"_s}, {u"password"_s, u"pw"_s}})));
}

TEST(CloudCredentialForm, S3PathStyleFollowsTheSwitchOrTheEndpointAndTheRegionFallsBack)
{
    const S3ProviderAdapter s3;
    const struct {
        QString endpoint;
        bool switchOn;
        QString region;
        bool pathStyle;
        std::string savedRegion;
    } cases[] = {
        {u" 192.168.1.20:9000 "_s, false, u"cn-north-1"_s, true, "cn-north-1"},
        {u"https://oss-cn-hangzhou.aliyuncs.com"_s, false, u"us-east-1"_s, false, "us-east-1"},
        {u"https://oss-cn-hangzhou.aliyuncs.com"_s, true, u"us-east-1"_s, true, "us-east-1"},
        {u"https://oss-cn-hangzhou.aliyuncs.com"_s, false, u"   "_s, false, "us-east-1"},
        {u"https://oss-cn-hangzhou.aliyuncs.com"_s, false, QString(), false, "us-east-1"},
    };
    for (const auto& c : cases) {
        const std::optional<CloudCredential> built =
            cloudCredentialFromForm(s3, formOf({{u"endpoint"_s, c.endpoint},
                                                {u"accessKey"_s, u"AK"_s},
                                                {u"secretKey"_s, u"SK"_s},
                                                {u"bucket"_s, u"books"_s},
                                                {u"region"_s, c.region}},
                                               c.switchOn));
        // The optional is read in the lines below, so an empty one has to end the test here. The
        // endpoint is printed to tell which row failed.
        ASSERT_TRUE(built.has_value()) << c.endpoint.toStdString();
        EXPECT_EQ(built->type(), u"s3"_s);
        EXPECT_EQ(built->fields().at("pathStyle"), Json(c.pathStyle)) << c.endpoint.toStdString();
        // Four rows share one endpoint, so the region is printed here instead to tell them apart.
        EXPECT_EQ(built->fields().at("region"), Json(c.savedRegion)) << c.region.toStdString();
    }
}

TEST(CloudCredentialForm, UpdatingFillsEveryFieldFromTheStoredCredential)
{
    const S3ProviderAdapter s3;
    // This credential has no region on purpose, and its secret starts with a blank. The first
    // checks that the form fills in us-east-1 for a missing field, the second that neither
    // direction trims a secret.
    const CloudCredential stored(u"s3"_s, Json{{"endpoint", "https://s3.test"},
                                               {"accessKey", "AK"},
                                               {"secretKey", " SK"},
                                               {"bucket", "b"},
                                               {"pathStyle", true}});
    const CloudFormInput form = cloudFormFromCredential(s3, stored);
    // The stored pathStyle of true has to come back as the switch being on. If it were lost,
    // updating another field would silently change how the bucket is addressed.
    EXPECT_EQ(form, formOf({{u"endpoint"_s, u"https://s3.test"_s},
                            {u"accessKey"_s, u"AK"_s},
                            {u"secretKey"_s, u" SK"_s},
                            {u"bucket"_s, u"b"_s},
                            {u"region"_s, u"us-east-1"_s}},
                           true));
    // The form gives back the same credential.
    EXPECT_EQ(cloudCredentialFromForm(s3, form)->fields().at("secretKey"), Json(" SK"));
}

TEST(CloudCredentialForm, TheRowAndTheCardShowTypeHostAndMaskedAccount)
{
    const struct {
        std::optional<CloudCredential> credential;
        QString subtitle;
    } cases[] = {
        {std::nullopt, u"配置你的 WebDAV / S3 网盘，开启云同步"_s},
        {CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/dav/"},
                                           {"username", "abcd@x.com"},
                                           {"password", "p"}}),
         u"WebDAV · dav.example.com · ab***@x.com"_s},
        {CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com"}, {"password", "p"}}),
         u"WebDAV · dav.example.com"_s},
        {CloudCredential(u"s3"_s, Json{{"accessKey", "LUMORATESTKEY"}}), u"S3 对象存储 · LU***EY"_s},
        {CloudCredential(u"baidu"_s, Json{{"accessToken", "t"}, {"refreshToken", "r"}}),
         u"baidu · pan.baidu.com"_s},
    };
    // A failing row does not stop the loop, so one run reports every wrong subtitle.
    for (const auto& c : cases)
        EXPECT_EQ(cloudSyncEntrySubtitle(c.credential), c.subtitle);
}

TEST(CloudTurnOffText, FourParagraphsThatFollowTheSessionAndTheType)
{
    const CloudCredential webdav(u"webdav"_s, Json{{"serverUrl", "https://d"}});
    // The second argument is the signed-in state. It decides the third paragraph: signed in, the
    // credential is shared with other apps and turning off affects them; otherwise it exists on
    // this device only.
    const QString signedIn = cloudTurnOffText(webdav, true);
    // Splitting at the blank lines checks the number and the order of the paragraphs as well as
    // their words.
    EXPECT_EQ(
        signedIn.split(u"\n\n"_s),
        (QStringList{
            u"关闭后本地数据不会被删除，但不再同步到云端。"_s,
            u"如之后改用其他云盘重新配置：本地数据会重新上传到新云盘，原云端数据不会迁移也不会删除。"_s,
            u"云盘凭据是所有Tovani App 共享的，关闭会影响其他 App 的云同步。"_s, u"确定关闭（WebDAV）？"_s}));
    // The line breaks on both sides are part of the match, so the sentence has to be a paragraph
    // of its own, not the tail of another one.
    EXPECT_TRUE(
        cloudTurnOffText(webdav, false).contains(u"\n\n凭据只保存在本机，不影响其他设备或其他 App。\n\n"_s));
    // A type without a display name gets the question with no name in brackets, so the raw id
    // "baidu" does not show up there.
    EXPECT_TRUE(
        cloudTurnOffText(CloudCredential(u"baidu"_s, Json::object()), true).endsWith(u"\n\n确定关闭？"_s));
}

// Tests that use the WebDAV server get it through startApache, which fails only the test that
// asks. The others in this suite still run on a machine without Apache.
class CloudSettingsScreenTest : public CloudSettingsFixture {
protected:
    // Started before any test's temporary home exists: Apache's worker user must reach the share,
    // which it cannot below a home folder open to its owner only.
    static void SetUpTestSuite()
    {
        // A failed start leaves the pointer null and the reason in apacheMissing_. It is not
        // reported here, because a suite may run without any test that needs the server.
        apache_ = DavTestServer::start(DavTestServer::Kind::Apache, &apacheMissing_);
    }
    // The pointer is static, so without this the server would run on after the suite until the
    // process exits.
    static void TearDownTestSuite() { apache_.reset(); }

    // The Apache WebDAV server; null (and the test failed) when it is not installed.
    static DavTestServer* startApache()
    {
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer. This one records the failure and goes on, so the caller still has to check for
        // null and stop.
        if (!apache_)
            ADD_FAILURE() << apacheMissing_.toStdString();
        // The suite keeps ownership. Callers must not delete the server or stop it, since later
        // tests use the same one.
        return apache_.get();
    }

    static inline std::unique_ptr<DavTestServer> apache_;
    static inline QString apacheMissing_;
};

TEST_F(CloudSettingsScreenTest, ANewUserConfiguresWebDavTestsSavesAndTheRowShowsIt)
{
    // Asked for before the launch, so a missing server ends the test before any window is shown.
    DavTestServer* dav = startApache();
    ASSERT_TRUE(dav);
    launchApp();
    EXPECT_EQ(tile_->subtitle(), u"配置你的 WebDAV / S3 网盘，开启云同步"_s);
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);

    // Two cards, no form, no action bar.
    ASSERT_EQ(screen->typeCards().size(), 2);
    EXPECT_EQ(screen->typeCards()[0]->text(), u"WebDAV"_s);
    EXPECT_EQ(screen->typeCards()[1]->text(), u"S3 对象存储"_s);
    EXPECT_TRUE(screen->typeCards()[0]->isVisible());
    // There is no form until a type is chosen, so form() has to be asked again after each choice
    // and not kept from before.
    EXPECT_EQ(screen->form(), nullptr);
    EXPECT_FALSE(screen->actionBar()->isVisible());
    EXPECT_NE(screen->findChild<AuthText*>(u"cloudSettingsIntro"_s), nullptr);
    snapshot(u"cloud_type_cards"_s);

    chooseType(screen, u"webdav"_s);
    ASSERT_NE(screen->form(), nullptr);
    EXPECT_NE(screen->form()->field(u"serverUrl"_s), nullptr);
    EXPECT_NE(screen->form()->field(u"username"_s), nullptr);
    EXPECT_NE(screen->form()->field(u"password"_s), nullptr);
    ASSERT_NE(screen->form()->chip(u"坚果云"_s), nullptr);
    EXPECT_TRUE(screen->actionBar()->isVisible());
    // Cancel belongs to updating. With nothing stored yet there is no card to go back to.
    EXPECT_FALSE(screen->cancelButton()->isVisible());
    EXPECT_EQ(screen->saveButton()->text(), u"保存并启用WebDAV"_s);

    // The chip fills the address only.
    type(screen, u"username"_s, u"kept"_s);
    // The user name is typed before the chip is pressed; otherwise a chip that cleared the other
    // fields would go unnoticed.
    QTest::mouseClick(screen->form()->chip(u"坚果云"_s), Qt::LeftButton);
    EXPECT_EQ(fieldText(screen, u"serverUrl"_s), WebDavProviderAdapter::presetServerUrl());
    EXPECT_EQ(fieldText(screen, u"username"_s), u"kept"_s);

    // The password is hidden until its eye is pressed.
    QLineEdit* password = screen->form()->field(u"password"_s)->input();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(screen->form()->eye(u"password"_s), Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(screen->form()->eye(u"password"_s), Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Nothing is sent while the password is empty.
    type(screen, u"serverUrl"_s, dav->serverUrl());
    type(screen, u"username"_s, dav->username());
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    // Read without waiting, because the form is checked within the click itself. The count of
    // tests below then shows that the refusal came before the connection test was called, not from
    // its answer.
    EXPECT_EQ(message(), u"请填写完整配置"_s);
    EXPECT_EQ(testsRun_, 0);
    EXPECT_FALSE(screen->testResult());

    // A wrong password, then the right one (with its blank inside), against the real server.
    type(screen, u"password"_s, u"wrong-password"_s);
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->testResult().has_value(); }, 15s, "the first test"));
    // The whole result is compared, so the text shown to the user is pinned along with the
    // failure.
    EXPECT_EQ(*screen->testResult(), (CloudTestResult{false, u"连接失败：请检查服务地址、账号与应用密码"_s}));
    // The address goes in with blanks at both ends. The test has to connect in spite of them, and
    // the saved address further down has to be without them.
    type(screen, u"serverUrl"_s, u"  "_s + dav->serverUrl() + u" "_s);
    type(screen, u"password"_s, dav->password());
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    // Checked straight after the click, before any wait lets the answer in. Later on the button
    // would be idle again.
    EXPECT_TRUE(screen->testButton()->isBusy());
    // The wait asks for a good result, not just for any result, so the failure left by the first
    // test cannot end it early. If it times out, the server's own log shows which requests
    // arrived.
    ASSERT_TRUE(
        waitFor([&] { return screen->testResult() && screen->testResult()->ok; }, 15s, "the second test"))
        << dav->accessLog().join(u'\n').toStdString();
    EXPECT_EQ(screen->testResult()->message, u"连接成功"_s);
    EXPECT_FALSE(screen->testButton()->isBusy());
    const auto* row = screen->findChild<CloudTestResultRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(row->result().ok);
    snapshot(u"cloud_webdav_form_tested"_s);

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForMessage(u"云盘配置已保存，同步已启用"_s));
    // The message and the card are waited for separately, so the test does not depend on which of
    // them appears first.
    ASSERT_TRUE(waitFor([&] { return screen->configuredCard() != nullptr; }, 10s, "the configured card"));
    const std::optional<CloudCredential> saved = stored();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["serverUrl"].value_or(QString()), dav->serverUrl());
    EXPECT_EQ((*saved)["password"].value_or(QString()), dav->password());
    // The recording remote notes a fingerprint, so this shows that the very credential in the
    // store was handed to the server half, without a secret in the record.
    EXPECT_TRUE(calls_.contains(u"applied "_s + saved->fingerprint()));
    EXPECT_TRUE(screen->configuredCard()->isVisible());
    EXPECT_TRUE(screen->configuredCard()->badge()->isVisible());
    EXPECT_EQ(screen->configuredCard()->nameText()->text(), u"WebDAV"_s);
    // The account has no @, so the mask keeps two characters at each end.
    EXPECT_EQ(screen->configuredCard()->placeText()->text(), u"127.0.0.1 · al***ce"_s);
    EXPECT_FALSE(screen->actionBar()->isVisible());
    EXPECT_FALSE(screen->typeCards()[0]->isVisible());
    snapshot(u"cloud_configured"_s);

    // The row still shows its old text until it has read the store again. closeScreen waits for
    // that read, which the subtitle check needs.
    closeScreen(screen);
    EXPECT_EQ(tile_->subtitle(), u"WebDAV · 127.0.0.1 · al***ce"_s);
    snapshot(u"cloud_row"_s);

    // Only the type reaches the log; no secret is in the log folder or the preferences file.
    EXPECT_TRUE(logged(u"CloudSyncSettings"_s).contains(u"credential saved: type=webdav"_s));
    // Taken after saving and closing, so the log lines of both are included. everythingWritten
    // waits for pending log writes first, or a late line could escape the search.
    const QByteArray written = everythingWritten();
    EXPECT_FALSE(written.contains(dav->password().toUtf8()));
    // The refused password was never saved, but it did pass through the connection test, so it
    // could have leaked from there.
    EXPECT_FALSE(written.contains("wrong-password"));
}

TEST_F(CloudSettingsScreenTest, S3AgainstTheEmulatorTestsAndSaves)
{
    S3rverPeer peer;
    ASSERT_TRUE(peer.startError().isEmpty()) << peer.startError().toStdString();
    launchApp();
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    chooseType(screen, u"s3"_s);
    ASSERT_NE(screen->form(), nullptr);
    // The region is already filled in, which is why the test types the other four fields and
    // leaves this one.
    EXPECT_EQ(fieldText(screen, u"region"_s), u"us-east-1"_s);
    ASSERT_NE(screen->form()->pathStyleSwitch(), nullptr);
    // The preset address is for WebDAV only, so the chip must not turn up in this form.
    EXPECT_EQ(screen->form()->chip(u"坚果云"_s), nullptr);
    type(screen, u"endpoint"_s, peer.endpoint());
    type(screen, u"accessKey"_s, QString::fromLatin1(S3rverPeer::kAccessKey));
    type(screen, u"secretKey"_s, QString::fromLatin1(S3rverPeer::kSecretKey));
    type(screen, u"bucket"_s, QString::fromLatin1(S3rverPeer::kBucket));
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->testResult().has_value(); }, 20s, "the S3 test"));
    EXPECT_EQ(*screen->testResult(), (CloudTestResult{true, u"连接成功"_s}));

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForMessage(u"云盘配置已保存，同步已启用"_s));
    ASSERT_TRUE(waitFor([&] { return screen->configuredCard() != nullptr; }, 10s, "the configured card"));
    const std::optional<CloudCredential> saved = stored();
    ASSERT_TRUE(saved.has_value());
    // A loopback address needs path-style requests even with the switch off.
    EXPECT_EQ(saved->fields().at("pathStyle"), Json(true));
    EXPECT_EQ(saved->fields().at("region"), Json("us-east-1"));
    closeScreen(screen);
    // The access key takes the place of the user name and is masked in the same way. The secret
    // key has no part in the text.
    EXPECT_EQ(tile_->subtitle(), u"S3 对象存储 · 127.0.0.1 · LU***EY"_s);
    EXPECT_FALSE(everythingWritten().contains(S3rverPeer::kSecretKey));
}

TEST_F(CloudSettingsScreenTest, SwitchingTypeDiscardsEveryTextAndTheRegionStartsAgain)
{
    launchApp();
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    chooseType(screen, u"s3"_s);
    // A region other than the default, and the switch turned on below, make the later checks mean
    // something: us-east-1 and an unchecked switch can then only come from a fresh form.
    type(screen, u"region"_s, u"eu-west-1"_s);
    type(screen, u"accessKey"_s, u"AK"_s);
    QTest::mouseClick(screen->form()->pathStyleSwitch(), Qt::LeftButton);
    chooseType(screen, u"webdav"_s);
    type(screen, u"username"_s, u"someone"_s);
    // Coming back to S3 after a detour must give an empty form, so that half a credential typed
    // for one type is not picked up again by surprise.
    chooseType(screen, u"s3"_s);
    EXPECT_EQ(screen->selectedType(), u"s3"_s);
    EXPECT_EQ(fieldText(screen, u"region"_s), u"us-east-1"_s);
    EXPECT_EQ(fieldText(screen, u"accessKey"_s), QString());
    EXPECT_FALSE(screen->form()->pathStyleSwitch()->isChecked());
    chooseType(screen, u"webdav"_s);
    EXPECT_EQ(fieldText(screen, u"username"_s), QString());
    // Tapping the chosen card again keeps what was typed.
    type(screen, u"username"_s, u"again"_s);
    chooseType(screen, u"webdav"_s);
    EXPECT_EQ(fieldText(screen, u"username"_s), u"again"_s);
    EXPECT_TRUE(screen->typeCards()[0]->isChecked());
    EXPECT_FALSE(screen->typeCards()[1]->isChecked());
    // Saving an incomplete form stores nothing.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(message(), u"请填写完整配置"_s);
    // Only the user name is filled at this point, so the save stops at the form check and the
    // store stays empty.
    EXPECT_FALSE(stored().has_value());
}

TEST_F(CloudSettingsScreenTest, UpdatingLocksTheTypeStaysInUpdateModeAndCancelShowsTheCardAgain)
{
    // Stored as the JSON text of a credential before the launch, so the row's first read already
    // finds it. The leading blank in the password shows below that the form does not trim what it
    // loads.
    storeCredential(QString::fromStdString(
        CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/dav/"},
                                          {"username", "abcd@x.com"},
                                          {"password", " old secret"}})
            .toJson()
            .dump()));
    launchApp();
    EXPECT_EQ(tile_->subtitle(), u"WebDAV · dav.example.com · ab***@x.com"_s);
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->configuredCard(), nullptr);
    EXPECT_TRUE(screen->updateButton()->isVisible());
    EXPECT_EQ(screen->form(), nullptr);

    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->isUpdating());
    EXPECT_TRUE(screen->isTypeLocked());
    EXPECT_FALSE(screen->typeCards()[0]->isVisible());
    EXPECT_FALSE(screen->configuredCard()->isVisible());
    EXPECT_EQ(fieldText(screen, u"serverUrl"_s), u"https://dav.example.com/dav/"_s);
    EXPECT_EQ(fieldText(screen, u"password"_s), u" old secret"_s);
    // The stored password is filled in but starts hidden, as in a new form.
    EXPECT_EQ(screen->form()->field(u"password"_s)->input()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->form()->note()->text(), u"云盘类型已锁定，如需更换请先在下方关闭云同步。"_s);
    EXPECT_TRUE(screen->cancelButton()->isVisible());
    // A locked type does not change.
    chooseType(screen, u"s3"_s);
    EXPECT_EQ(screen->selectedType(), u"webdav"_s);

    type(screen, u"password"_s, u"new secret"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForMessage(u"云盘配置已保存，同步已启用"_s));
    // The store is polled for the new value, since a credential was there all along and its mere
    // presence would prove nothing. Reading through the optional relies on the update replacing
    // the old credential without a moment in which none is stored.
    ASSERT_TRUE(waitFor([&] { return (*stored())["password"].value_or(QString()) == u"new secret"_s; }, 10s,
                        "the update"));
    // While a save runs, the button's text starts with "保存中". Waiting until it no longer does
    // keeps the checks below from looking at the screen halfway through.
    ASSERT_TRUE(
        waitFor([&] { return screen->credential() && !screen->saveButton()->text().startsWith(u"保存中"_s); },
                10s, "the reload after saving"));
    // A first save leads to the card, but a save during an update leaves the form open until the
    // user cancels.
    EXPECT_TRUE(screen->isUpdating());
    EXPECT_NE(screen->form(), nullptr);
    EXPECT_TRUE(screen->cancelButton()->isVisible());

    // The new password is already stored by now, so cancelling undoes nothing and only goes back
    // to the card.
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->isUpdating());
    EXPECT_TRUE(screen->configuredCard()->isVisible());
    EXPECT_FALSE(screen->actionBar()->isVisible());
}

TEST_F(CloudSettingsScreenTest, TurningOffAsksWithFourParagraphsThenShowsTheCardsAgain)
{
    storeCredential(
        QString::fromStdString(CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com"},
                                                                 {"username", "reader"},
                                                                 {"password", "pw"}})
                                   .toJson()
                                   .dump()));
    launchApp();
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);

    // "取消" keeps everything.
    QTest::mouseClick(screen->turnOffButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"取消"_s) != nullptr; }, 5s, "the turn-off sheet"));
    // Nobody is signed in here, so the sheet has the paragraph about this device only.
    EXPECT_TRUE(sheetText().contains(u"凭据只保存在本机，不影响其他设备或其他 App。"_s));
    EXPECT_TRUE(sheetText().contains(u"确定关闭（WebDAV）？"_s));
    QTest::mouseClick(sheetButton(u"取消"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }, 5s, "the sheet closing"));
    // The sheet can be gone before the code waiting for its answer has run. Handling the posted
    // events first gives a wrong removal the chance to happen before the store is checked.
    waitForPostedEvents();
    EXPECT_TRUE(stored().has_value());

    QTest::mouseClick(screen->turnOffButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"关闭云同步"_s) != nullptr; }, 5s, "the turn-off sheet"));
    snapshot(u"cloud_turn_off_sheet"_s);
    QTest::mouseClick(sheetButton(u"关闭云同步"_s), Qt::LeftButton);
    ASSERT_TRUE(waitForMessage(u"云同步已关闭"_s));
    // Both conditions matter: the credential has to be gone from the screen and the first card has
    // to be visible again, not merely present.
    ASSERT_TRUE(waitFor([&] { return !screen->credential() && screen->typeCards()[0]->isVisible(); }, 10s,
                        "the type cards"));
    EXPECT_FALSE(stored().has_value());
    // No type may stay chosen after turning off, otherwise the screen would open a form for the
    // old one.
    EXPECT_EQ(screen->selectedType(), QString());
    // The recording remote must hear of the removal too, not just the local store.
    EXPECT_TRUE(calls_.contains(u"cleared"_s));
    EXPECT_TRUE(logged(u"CloudSyncSettings"_s).contains(u"credential cleared by user"_s));
}

TEST_F(CloudSettingsScreenTest, ABaiduCredentialShowsItsTypeHostAndLockButNoUpdate)
{
    storeCredential(QString::fromStdString(
        CloudCredential(u"baidu"_s, Json{{"accessToken", "at-SECRET"}, {"refreshToken", "rt-SECRET"}})
            .toJson()
            .dump()));
    launchApp();
    EXPECT_EQ(tile_->subtitle(), u"baidu · pan.baidu.com"_s);
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->configuredCard(), nullptr);
    EXPECT_EQ(screen->configuredCard()->nameText()->text(), u"baidu"_s);
    EXPECT_EQ(screen->configuredCard()->placeText()->text(), u"pan.baidu.com"_s);
    EXPECT_TRUE(screen->configuredCard()->badge()->isVisible());
    EXPECT_TRUE(screen->turnOffButton()->isVisible());
    // The screen offers cards for WebDAV and S3 only, so there is no form to edit this credential
    // with. Turning sync off stays possible and is the way to another type.
    EXPECT_FALSE(screen->updateButton()->isVisible());
    QTest::mouseClick(screen->turnOffButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"取消"_s) != nullptr; }, 5s, "the turn-off sheet"));
    // The line breaks before the question prove that it is the last paragraph's whole start, with
    // no type name added.
    EXPECT_TRUE(sheetText().contains(u"\n\n确定关闭？"_s));
    QTest::mouseClick(sheetButton(u"取消"_s), Qt::LeftButton);
}

// A connection test that answers only when the test says so.
class HeldConnectionTest {
public:
    QCoro::Task<CloudTestResult> run()
    {
        // Counted before the first suspension. The coroutine runs up to there within the click, so
        // the test can check the count without waiting.
        ++started;
        // The copy lives in the coroutine's own frame and has to share its state with the member,
        // because give is called on the member.
        const ModalAnswer<bool> answer = release;
        co_await answer.wait();
        co_return CloudTestResult{true, u"连接成功"_s};
    }

    int started = 0;
    // Has to stay above release, whose initialiser takes its address. Members are destroyed in
    // reverse order, so the owner also outlasts it.
    QObject owner;
    ModalAnswer<bool> release{&owner};
};

TEST_F(CloudSettingsScreenTest, AnAnswerAfterTheScreenClosedChangesNothing)
{
    launchApp();
    HeldConnectionTest held;
    // Built by hand because a click on the row would give the screen the fixture's real connection
    // test. The lambda keeps a reference to held, so held has to outlive the screen.
    auto* screen = new CloudSyncSettingsScreen(
        [&held](const CloudProviderAdapter&, CloudCredential) { return held.run(); });
    TovaniPageHost::open(tile_, screen);
    ASSERT_TRUE(waitFor([screen] { return !screen->isLoading(); }, 10s, "the reload"));
    fillWebDav(screen, u"https://dav.example.com"_s, u"reader"_s, u"pw"_s);
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    ASSERT_EQ(held.started, 1);
    // Turns null when the screen is deleted. After the wait below the plain pointer is dangling
    // and must not be used.
    const QPointer<CloudSyncSettingsScreen> watched(screen);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 5s, "the screen going"));
    // The answer comes only now, with the screen already deleted. A success is the harder case,
    // since it would have something to show.
    held.release.give(true);
    // Lets the resumed coroutine run to its end. Without this the checks below would pass before
    // it had done anything.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(message(), QString());
    EXPECT_EQ(shownScreen(), nullptr);
}

TEST_F(CloudSettingsScreenTest, ScreenshotsInNight)
{
    DavTestServer* dav = startApache();
    ASSERT_TRUE(dav);
    // Set before the launch, so the root and its widgets are created under the night palette.
    useNightColours();
    launchApp();
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    snapshot(u"night_cloud_type_cards"_s);
    fillWebDav(screen, dav->serverUrl(), dav->username(), u"wrong-password"_s);
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->testResult().has_value(); }, 15s, "the test"));
    EXPECT_FALSE(screen->testResult()->ok);
    snapshot(u"night_cloud_webdav_form_failed"_s);
    type(screen, u"password"_s, dav->password());
    // Saved with no new test after the failed one: a good connection test is not a condition for
    // saving.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->configuredCard() != nullptr; }, 10s, "the configured card"));
    snapshot(u"night_cloud_configured"_s);
    QTest::mouseClick(screen->turnOffButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"取消"_s) != nullptr; }, 5s, "the turn-off sheet"));
    snapshot(u"night_cloud_turn_off_sheet"_s);
    // Cancelled so that the credential stays and the last picture shows a configured row.
    QTest::mouseClick(sheetButton(u"取消"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }, 5s, "the sheet closing"));
    closeScreen(screen);
    snapshot(u"night_cloud_row"_s);
}

} // namespace

// The keychain's fallback for the run: secrets kept in memory only.
class CloudSettingsWithoutKeyringTest : public CloudSettingsFixture {
protected:
    void launchWithoutKeyring()
    {
        // The fixture's own overrides, with the store in memory in place of its keychain.
        TovaniLaunchOptions launch;
        // Runs during the launch and replaces the providers there. What is passed as unowned stays
        // the property of the fixture and must outlive the container; the report policy is held by
        // a shared pointer instead.
        launch.overrides = [this](ProviderContainer& container) {
            container.override(preferencesProvider, ProviderContainer::unowned(preferences_));
            container.override(secureStoreProvider, ProviderContainer::unowned<SecureStore>(memoryOnly_));
            container.override(clockProvider, ProviderContainer::unowned<Clock>(clock_));
            container.override(accountClientProvider, ProviderContainer::unowned(host_.accountClient()));
            container.override(deviceReportPolicyProvider, std::make_shared<DeviceReportPolicy>(policy()));
        };
        runTask(runTovaniApp(
            appConfig(), lifecycle_, &window_, [this] { return makeRoot(); }, std::move(launch)));
        // Has to follow the launch, which sets up the sync object this call reaches through
        // TovaniAccount.
        TovaniAccount::cloudConfigSync()->setRemote(std::make_unique<RecordingRemote>(calls_));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        ASSERT_TRUE(waitFor([this] { return tile_ && tile_->loads() >= 1; }, 10s, "the row's first read"));
    }

    InMemorySecureStore memoryOnly_{/*acrossRuns=*/false};
};

TEST_F(CloudSettingsWithoutKeyringTest, TheFirstSaveSaysThePasswordLastsOnlyThisRun)
{
    launchWithoutKeyring();
    CloudSyncSettingsScreen* screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // No WebDAV server is started for this address, yet the save is expected to succeed, so saving
    // must not depend on reaching it.
    const QString server = u"http://127.0.0.1:"_s + QString::number(refusedPort()) + u"/dav/"_s;
    fillWebDav(screen, server, u"alice"_s, u"only in memory"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForMessage(u"云盘配置已保存，同步已启用。\n"_s + SecureStore::kMemoryOnlyNotice));
    // The notice is longer than the usual message and matters more, so it has to stay for at least
    // ten seconds.
    EXPECT_GE(VaskMessageBar::current(&window_)->duration(), 10s);
    ASSERT_TRUE(waitFor([&] { return screen->configuredCard() != nullptr; }, 10s, "the configured card"));
    snapshot(u"cloud_saved_without_keyring"_s);

    // Told once: saving again says only that it saved.
    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    type(screen, u"password"_s, u"still in memory"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // waitForMessage compares the whole text, so the first message, with its full stop and the
    // notice after it, cannot satisfy this wait.
    ASSERT_TRUE(waitForMessage(u"云盘配置已保存，同步已启用"_s));
}
