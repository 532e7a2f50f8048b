#include "account/src/models/account_session.h"
#include "account/src/services/cloud_config_service.h"
#include "account/src/services/cloud_crypto_service.h"
#include "services_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kCloudPassword = u"云端-password-1"_s;

class CloudConfigServiceTest : public ServicesFixture {
protected:
    CloudConfigServiceTest()
    {
        userid_ = server_.addUser("reader@lumora.test", kCloudPassword.toStdString());
    }

    QString blobOf(const Json& value, const QString& password = kCloudPassword)
    {
        const QString salt = QString::fromStdString(server_.userSaltOf(userid_));
        const QString plain = QString::fromStdString(value.dump());
        return runTask(crypto_.encrypt(plain, password, salt));
    }
    CloudPullResult pullByUser()
    {
        return runTask(service_.pullFromCloudByUserDetailed(kCloudPassword, QString::fromStdString(userid_)));
    }
    QString user() const { return QString::fromStdString(userid_); }

    std::string userid_;
    const CloudCryptoService crypto_{};
    CloudConfigService service_{host_.accountClient(), crypto_};
};

Json twoAppRoot()
{
    return Json{{"cloud", {{"type", "webdav"}, {"serverUrl", "https://dav.test"}}},
                {"app.content", {{"theme", "paper"}}},
                {"app.notes", {{"font", 14}}}};
}

} // namespace

TEST_F(CloudConfigServiceTest, PushByUserThenPullGivesTheRootAndTheSalt)
{
    const QString salt = QString::fromStdString(server_.userSaltOf(userid_));
    EXPECT_TRUE(runTask(service_.pushToCloudByUser(twoAppRoot(), kCloudPassword, salt, user())));
    const std::optional<std::string> stored = server_.userCloudBlob(userid_);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(QString::fromStdString(*stored).contains(u"dav.test"_s));

    const CloudPullResult pulled = pullByUser();
    EXPECT_EQ(pulled.status, CloudPullStatus::ok);
    EXPECT_EQ(pulled.config, twoAppRoot());
    EXPECT_EQ(pulled.userSalt, salt);
    const QStringList lines = logged(u"CloudConfigService"_s);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(u"pullFromCloudByUserDetailed: status=ok encLen="_s))
        << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(u" hasSalt=true sections=[cloud, app.content, app.notes]"_s))
        << lines.last().toStdString();

    const auto pair = runTask(service_.pullFromCloudByUser(kCloudPassword, user()));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->second, salt);
}

TEST_F(CloudConfigServiceTest, PushAndPullBySession)
{
    const AccountSession session = AccountSession::fromJson(server_.signIn("reader@lumora.test"));
    ASSERT_EQ(session.encryptionSalt.toUtf8().size(), 32);
    EXPECT_TRUE(runTask(
        service_.pushToCloud(twoAppRoot(), kCloudPassword, session.encryptionSalt, session.objectId)));
    const CloudPullResult pulled = runTask(service_.pullFromCloudDetailed(kCloudPassword, session.objectId));
    EXPECT_EQ(pulled.status, CloudPullStatus::ok);
    EXPECT_EQ(pulled.config, twoAppRoot());
    EXPECT_EQ(pulled.userSalt, QString());
    EXPECT_EQ(runTask(service_.pullFromCloudByUserDetailed(kCloudPassword, user())).status,
              CloudPullStatus::empty);
}

TEST_F(CloudConfigServiceTest, PullOutcomesOfTheServersReplies)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
        CloudPullStatus status;
        QString warning;
    } cases[] = {
        {"code 0, data null",
         [this] {
             server_.scriptOnce("GET", "/account/userCloudConfig", FakeAccountReply::envelope(0, "", Json()));
         },
         CloudPullStatus::empty,
         {}},
        {"nothing stored", [] {}, CloudPullStatus::empty, {}},
        {"401 without msg",
         [this] {
             server_.scriptOnce("GET", "/account/userCloudConfig",
                                FakeAccountReply{200, R"({"code":401})", "application/json", {}, false});
         },
         CloudPullStatus::failed, u"status=error type=CloudConfigApiException"_s},
        {"code 600 as text",
         [this] {
             server_.scriptOnce("GET", "/account/userCloudConfig",
                                FakeAccountReply::envelope("600", "", Json{{"encryptedConfig", ""}}));
         },
         CloudPullStatus::failed, u"status=error type=CloudConfigApiException"_s},
        {"body not JSON",
         [this] {
             server_.scriptOnce("GET", "/account/userCloudConfig",
                                FakeAccountReply{200, "<html>", "application/json", {}, false});
         },
         CloudPullStatus::failed, u"status=error type=CloudConfigApiException"_s},
        {"status 500",
         [this] {
             server_.scriptOnce("GET", "/account/userCloudConfig", FakeAccountReply::text("down", 500));
         },
         CloudPullStatus::failed, u"status=error type=CloudConfigApiException"_s},
        {"blob of another password",
         [this] { server_.setUserCloudBlob(userid_, blobOf(twoAppRoot(), u"other"_s).toStdString()); },
         CloudPullStatus::failed, u"status=decrypt_failed encLen="_s},
        {"blob of a JSON list",
         [this] {
             server_.setUserCloudBlob(userid_, blobOf(Json::array({1, 2})).toStdString());
         },
         CloudPullStatus::failed, u"status=error type="_s},
    };
    for (const auto& entry : cases) {
        server_.setUserCloudBlob(userid_, "");
        entry.arrange();
        const CloudPullResult pulled = pullByUser();
        EXPECT_EQ(pulled.status, entry.status) << entry.name;
        EXPECT_FALSE(pulled.config) << entry.name;
        const QStringList lines = logged(u"CloudConfigService"_s);
        ASSERT_FALSE(lines.isEmpty());
        const QString expected = entry.warning.isEmpty() ? u"status=empty"_s : entry.warning;
        EXPECT_TRUE(lines.last().startsWith(QString(u"pullFromCloudByUserDetailed: "_s + expected)))
            << entry.name << ": " << lines.last().toStdString();
    }
}

TEST_F(CloudConfigServiceTest, NoUserSaltIsOkWithAnEmptySalt)
{
    server_.setUserCloudBlob(userid_, blobOf(twoAppRoot()).toStdString());
    server_.setOmitUserSalt(true);
    const CloudPullResult pulled = pullByUser();
    EXPECT_EQ(pulled.status, CloudPullStatus::ok);
    EXPECT_EQ(pulled.userSalt, QString());
}

TEST_F(CloudConfigServiceTest, ApiRefusalsCarryMessageAndCode)
{
    CloudConfigApi api(host_.accountClient());
    server_.scriptOnce("GET", "/account/userCloudConfig",
                       FakeAccountReply{200, R"({"code":401})", "application/json", {}, false});
    try {
        runTask(api.getConfigByUser(user()));
        ADD_FAILURE() << "no exception";
    } catch (const CloudConfigApiException& error) {
        EXPECT_EQ(error.message(), u"获取配置失败"_s);
        EXPECT_EQ(error.code(), 401);
    }
    server_.scriptOnce("POST", "/account/cloudConfig", FakeAccountReply::envelope(403, "会话已过期"));
    try {
        runTask(api.saveConfig(u"s1"_s, u"blob"_s));
        ADD_FAILURE() << "no exception";
    } catch (const CloudConfigApiException& error) {
        EXPECT_STREQ(error.what(), "CloudConfigApiException: 会话已过期 (code: 403)");
    }
    server_.scriptOnce("POST", "/account/cloudConfig", FakeAccountReply::text("down", 500));
    try {
        runTask(api.saveConfig(u"s1"_s, u"blob"_s));
        ADD_FAILURE() << "no exception";
    } catch (const CloudConfigApiException& error) {
        EXPECT_TRUE(error.message().startsWith(u"保存配置失败: "_s));
        EXPECT_EQ(error.code(), std::nullopt);
    }
}

TEST_F(CloudConfigServiceTest, RefusedOrUnencryptablePushAnswersFalseAndKeepsTheCopy)
{
    const QString salt = QString::fromStdString(server_.userSaltOf(userid_));
    ASSERT_TRUE(runTask(service_.pushToCloudByUser(twoAppRoot(), kCloudPassword, salt, user())));
    const std::optional<std::string> before = server_.userCloudBlob(userid_);

    server_.scriptOnce("POST", "/account/userCloudConfig", FakeAccountReply::envelope(500, "服务器繁忙"));
    EXPECT_FALSE(runTask(service_.pushToCloudByUser(Json{{"cloud", 1}}, kCloudPassword, salt, user())));
    EXPECT_FALSE(runTask(service_.pushToCloudByUser(Json{{"cloud", 1}}, kCloudPassword, u"short"_s, user())));
    EXPECT_EQ(server_.userCloudBlob(userid_), before);
    EXPECT_EQ(server_.requestsTo("/account/userCloudConfig").size(), 2u);
}

TEST_F(CloudConfigServiceTest, ReplyAfterTheTimeOutFails)
{
    server_.scriptOnce("GET", "/account/userCloudConfig", [] {
        FakeAccountReply late = FakeAccountReply::envelope(600, "", Json{{"encryptedConfig", ""}});
        late.delay = 16s;
        return late;
    }());
    const CloudPullResult pulled =
        runTask(service_.pullFromCloudByUserDetailed(kCloudPassword, QString::fromStdString(userid_)), 30s);
    EXPECT_EQ(pulled.status, CloudPullStatus::failed);
}
