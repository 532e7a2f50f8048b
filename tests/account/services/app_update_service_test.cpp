/*
 * Covers when a new version is offered and which address is then opened. AppVersionConfig decides
 * about the prompt and picks the address, startUpdateFlow passes that address to the service, and
 * the service checks it before calling the opener it was built with. Here the opener records the
 * address instead of starting a browser, so opened_ shows what would have reached the system.
 */
#include "account/src/services/app_update_service.h"
#include "account/src/utils/user_facing_error.h"
#include "tests/account/services/services_fixture.h"

using namespace Qt::StringLiterals;

namespace {

class AppUpdateServiceTest : public ServicesFixture {
protected:
    // The message of the failure, or "" when the address was opened.
    QString open(const QString& url)
    {
        try {
            runTask(service_.openInBrowser(url));
            return {};
        } catch (const UserFacingError& e) {
            return e.message();
        }
    }

    QList<QUrl> opened_;
    // Returning true reports the address as opened, so the failures seen in these tests come from
    // the service's own check.
    AppUpdateService service_{[this](const QUrl& url) {
        opened_.append(url);
        return true;
    }};
};

AppVersionConfig version(qint64 code, QString marketUrl, QString apkUrl, bool enable = true)
{
    AppVersionConfig version;
    version.code = code;
    version.marketUrl = std::move(marketUrl);
    version.apkUrl = std::move(apkUrl);
    version.enable = enable;
    return version;
}

} // namespace

TEST(AppVersionConfigTest, PromptsOnlyForANewerEnabledVersionWithAnAddress)
{
    const QString url = u"https://lumora.test/get"_s;
    EXPECT_TRUE(version(13, url, {}).shouldPrompt(12));
    EXPECT_TRUE(version(13, {}, url).shouldPrompt(12));
    // The same version is not newer, so 12 against 12 does not prompt. Next come a disabled
    // version and one without an address.
    EXPECT_FALSE(version(12, url, {}).shouldPrompt(12));
    EXPECT_FALSE(version(13, url, {}, false).shouldPrompt(12));
    EXPECT_FALSE(version(13, {}, {}).shouldPrompt(12));
    // A current version of 0 never prompts, although 13 is greater.
    EXPECT_FALSE(version(13, url, {}).shouldPrompt(0));

    AppVersionConfig direct = version(13, {}, u"https://lumora.test/app.tar"_s);
    EXPECT_TRUE(direct.isLandingUrl());
    direct.urlType = u"direct"_s;
    EXPECT_FALSE(direct.isLandingUrl());
    // With both addresses present, the market one wins over the package.
    EXPECT_EQ(version(1, u"m"_s, u"a"_s).downloadUrl(), u"m"_s);
}

TEST_F(AppUpdateServiceTest, TheUpdateOpensTheMarketAddressElseThePackage)
{
    AppVersionConfig direct = version(13, {}, u"https://lumora.test/app.tar"_s);
    direct.urlType = u"direct"_s;
    runTask(startUpdateFlow(service_, direct));
    runTask(
        startUpdateFlow(service_, version(13, u"https://lumora.test/market"_s, u"https://lumora.test/x"_s)));
    // Without an address the flow ends quietly, which is why three calls leave two entries below.
    runTask(startUpdateFlow(service_, version(13, {}, {})));

    EXPECT_EQ(opened_,
              (QList<QUrl>{QUrl(u"https://lumora.test/app.tar"_s), QUrl(u"https://lumora.test/market"_s)}));
}

TEST_F(AppUpdateServiceTest, OpensOnlyWebAddressesAndLogsThemWithoutTheirQuery)
{
    // Text without a scheme, schemes other than http and https, an https address without a host,
    // and an empty string. Each is turned down before the opener is called.
    for (const QString& bad : {u"not a url"_s, u"javascript:alert(1)"_s, u"file:///etc/passwd"_s,
                               u"ftp://lumora.test/app"_s, u"https://"_s, u""_s}) {
        EXPECT_EQ(open(bad), u"无效的下载地址"_s) << bad.toStdString();
    }
    EXPECT_TRUE(opened_.isEmpty());

    EXPECT_EQ(open(u"http://lumora.test/get?session=s3cret#top"_s), u""_s);
    ASSERT_EQ(opened_.size(), 1);
    // The browser gets the query intact, while the log line below leaves out both query and
    // fragment, since the query can carry a session.
    EXPECT_EQ(opened_[0].query(), u"session=s3cret"_s);
    EXPECT_EQ(logged(u"AppUpdateService"_s), QStringList{u"open in browser: http://lumora.test/get"_s});
}
