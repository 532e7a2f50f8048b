/*
 * Runs a Baidu backend against a fake server to see what a token refresh leaves behind in the
 * account library. The backend is given baiduCredentialKeeper() at registration, and that is the
 * way its refreshes reach the stored credential and the app's hooks. The launch has to come first,
 * because the facade saves nothing before it.
 */
#include "account/src/cloud/transport/baidu_pan_backend.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"
#include "tests/support/fake_baidu_pan_server.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {

class BaiduCredentialKeeperTest : public LifecycleFixture {
protected:
    // Gives nullopt when nothing is stored; stored text that is not JSON would throw here.
    std::optional<CloudCredential> stored()
    {
        const std::optional<QString> text = storedCredential();
        if (!text)
            return std::nullopt;
        return CloudCredential::fromJson(Json::parse(text->toStdString()));
    }
};

} // namespace

// The transports' refreshes reach the account library: a refreshed credential is stored and
// applied, a refused refresh token removes it and tells the app.
TEST_F(BaiduCredentialKeeperTest, StoresARefreshedCredentialAndRemovesARefusedOne)
{
    launch();
    FakeBaiduPanServer server(clock_);
    QNetworkAccessManager network;
    CloudBackendMakers makers;
    registerBaiduPanBackend(makers, network, clock_, baiduCredentialKeeper(), server.endpoints());
    // Every refreshed token falls due again at once.
    server.setRefreshExpiresIn(3600);
    // The app field has nothing to do with the tokens. It is there to show that a refresh carries
    // other fields over.
    const CloudCredential expiring = server.issueCredential(3600, Json{{"app", "content"}});
    runTask(TovaniAccount::saveCloudCredential(expiring));
    // The save above announces the credential too, so the list is emptied to make sure that the
    // call found below comes from the refresh.
    calls_.clear();

    std::unique_ptr<CloudBackend> backend = makers.makerOf(CloudTransportKind::BaiduPan)();
    runTask(backend->init(expiring, QString()));
    EXPECT_TRUE(runTask(backend->listFiles(u"articles"_s)).isEmpty());

    const std::optional<CloudCredential> refreshed = stored();
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_NE((*refreshed)["accessToken"], expiring["accessToken"]);
    EXPECT_NE((*refreshed)["refreshToken"], expiring["refreshToken"]);
    EXPECT_EQ((*refreshed)["app"], u"content"_s);
    EXPECT_TRUE(calls_.contains(u"applied baidu|pan.baidu.com|"_s)) << calls_.join(u", "_s).toStdString();

    server.script(FakeBaiduEndpoint::Refresh, {401, R"({"success":false,"error":"invalid_grant"})"});
    // Caught by hand instead of with EXPECT_THROW, because the message is checked as well.
    try {
        runTask(backend->listFiles(u"articles"_s));
        ADD_FAILURE() << "a refused refresh token must fail";
    } catch (const BaiduTokenInvalidException& error) {
        EXPECT_EQ(error.message(), u"授权已过期，请重新授权百度网盘"_s);
    }
    EXPECT_FALSE(stored().has_value());
    EXPECT_TRUE(calls_.contains(u"cleared"_s)) << calls_.join(u", "_s).toStdString();
    runTask(backend->dispose());
}
