#include "account/src/cloud/transport/baidu_pan_backend.h"
#include "account/src/cloud/transport/cloud_rate_limit.h"
#include "account/src/cloud/transport/oauth_ticket_bus.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "tests/account/cloud/baidu_pan_peer.h"
#include "tests/account/cloud/sync_test_device.h"
#include "tests/support/fake_baidu_pan_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kHour = 3600;

// Every file below `folder` (the log, preferences, record stores) is free of the secrets.
void expectNoIssuedSecretIn(const QString& folder, const QStringList& secrets)
{
    ASSERT_FALSE(secrets.isEmpty());
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray content = file.readAll();
        ++scanned;
        for (const QString& secret : secrets) {
            EXPECT_FALSE(content.contains(secret.toUtf8()) ||
                         content.contains(QUrl::toPercentEncoding(secret)))
                << file.fileName().toStdString();
        }
    }
    EXPECT_GT(scanned, 0) << "the log was written";
}

// A fake Baidu Pan on a test clock and the app's registration over it, recording what the
// credential callback receives.
class BaiduPanTest : public testing::Test {
protected:
    BaiduPanTest() { registerWith(server_.endpoints()); }

    void SetUp() override
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
    }

    // Whatever a case did, no token the fake issued reaches a file, plain or percent-encoded.
    void TearDown() override
    {
        UnifiedLog::waitForWritesForTesting();
        expectNoIssuedSecretIn(home_.path(), server_.issuedSecrets());
    }

    void registerWith(BaiduPanEndpoints endpoints)
    {
        registerBaiduPanBackend(
            makers_, network_, clock_,
            [this](std::optional<CloudCredential> credential) -> QCoro::Task<> {
                changes_.push_back(std::move(credential));
                co_return;
            },
            std::move(endpoints));
    }

    BaiduPanBackend& open(const CloudCredential& credential, const QString& workDir = u"/work"_s)
    {
        std::unique_ptr<CloudBackend> made = makers_.makerOf(CloudTransportKind::BaiduPan)();
        backends_.emplace_back(static_cast<BaiduPanBackend*>(made.release()));
        runTask(backends_.back()->init(credential, workDir));
        return *backends_.back();
    }

    // The text of the failure `call` ends with; checked to hold no token the fake issued.
    template <typename T>
    QString failureOf(QCoro::Task<T> call)
    {
        try {
            runTask(std::move(call));
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            for (const QString& secret : server_.issuedSecrets())
                EXPECT_FALSE(text.contains(secret)) << text.toStdString();
            if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error)) {
                for (const QString& secret : server_.issuedSecrets())
                    EXPECT_FALSE(userFacing->message().contains(secret));
            }
            return text;
        }
        ADD_FAILURE() << "the call did not fail";
        return {};
    }

    std::vector<RecordedRequest> requestsTo(const std::string& path) const
    {
        std::vector<RecordedRequest> matching;
        for (const RecordedRequest& request : server_.requests()) {
            if (request.path == path)
                matching.push_back(request);
        }
        return matching;
    }

    static std::string param(const RecordedRequest& request, const std::string& name)
    {
        const auto found = request.query.find(name);
        return found == request.query.end() ? std::string("<absent>") : found->second;
    }

    // A log folder of this case alone.
    TempHome home_;
    FakeClock clock_;
    FakeBaiduPanServer server_{clock_};
    QNetworkAccessManager network_;
    CloudBackendMakers makers_;
    std::vector<std::optional<CloudCredential>> changes_;
    std::vector<std::unique_ptr<BaiduPanBackend>> backends_;
};

// When the token is refreshed ahead of a request: within a day of its expiry, not before, and
// never for an expiry that is no number.
TEST_F(BaiduPanTest, RefreshesOnlyATokenExpiringWithinADay)
{
    struct Case {
        const char* name;
        std::optional<qint64> expiresInSeconds;
        int refreshes;
    };
    for (const Case& test : {Case{"23 h ahead", 23 * kHour, 1}, Case{"25 h ahead", 25 * kHour, 0},
                             Case{"not a number", std::nullopt, 0}}) {
        SCOPED_TRACE(test.name);
        CloudCredential credential = server_.issueCredential(test.expiresInSeconds.value_or(40 * kHour));
        Json fields = credential.fields();
        if (!test.expiresInSeconds)
            fields["expiresAt"] = "soon";
        const int before = server_.countOf(FakeBaiduEndpoint::Refresh);
        BaiduPanBackend& backend = open(CloudCredential(u"baidu"_s, fields));
        EXPECT_TRUE(runTask(backend.listFiles(u"articles"_s)).isEmpty());
        EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::Refresh) - before, test.refreshes);
        EXPECT_EQ(int(changes_.size()), server_.countOf(FakeBaiduEndpoint::Refresh));
    }
}

// A refresh reply without expires_in gives 30 days; the new credential keeps the sandbox root
// and the app code, nothing else of the old one; "&app=" goes out only when the app code is set.
TEST_F(BaiduPanTest, BuildsTheRefreshedCredentialAndItsRequest)
{
    server_.setRefreshExpiresIn(std::nullopt);
    const CloudCredential old = server_.issueCredential(
        2 * kHour, Json{{"sandboxRoot", "/apps/other"}, {"app", "reader&x"}, {"workDir", "/TvContent"}});
    BaiduPanBackend& backend = open(old);
    runTask(backend.listFiles(QString()));

    ASSERT_EQ(changes_.size(), 1u);
    ASSERT_TRUE(changes_[0].has_value());
    const CloudCredential& fresh = *changes_[0];
    EXPECT_EQ(fresh.type(), u"baidu"_s);
    EXPECT_EQ(fresh["expiresAt"], QString::number(clock_.nowMs() + 2592000LL * 1000));
    EXPECT_EQ(fresh["sandboxRoot"], u"/apps/other"_s);
    EXPECT_EQ(fresh["app"], u"reader&x"_s);
    EXPECT_FALSE(fresh["workDir"].has_value());
    EXPECT_NE(fresh["accessToken"], old["accessToken"]);
    EXPECT_NE(fresh["refreshToken"], old["refreshToken"]);

    const std::vector<RecordedRequest> refreshes = requestsTo("/oauth/baidu/refresh");
    ASSERT_EQ(refreshes.size(), 1u);
    // The token's "+/=&" arrive intact because they were percent-encoded.
    EXPECT_EQ(QString::fromStdString(param(refreshes[0], "refresh_token")), old["refreshToken"]);
    EXPECT_EQ(param(refreshes[0], "app"), "reader&x");

    const CloudCredential withoutApp = server_.issueCredential(2 * kHour);
    runTask(open(withoutApp).listFiles(QString()));
    const std::vector<RecordedRequest> again = requestsTo("/oauth/baidu/refresh");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(param(again[1], "app"), "<absent>");
}

// A refused refresh token clears the credential through the callback and for every transport of
// it; a server error keeps the credential; a refusal in the reply carries the server's word.
TEST_F(BaiduPanTest, RefreshFailuresClearOrKeepTheCredential)
{
    const CloudCredential expiring = server_.issueCredential(kHour);
    server_.script(FakeBaiduEndpoint::Refresh, {500, R"({"error":"busy"})"});
    BaiduPanBackend& first = open(expiring);
    const QString serverError = failureOf(first.listFiles(u"articles"_s));
    EXPECT_TRUE(serverError.contains(u"HTTP 500"_s)) << serverError.toStdString();
    EXPECT_TRUE(changes_.empty());

    server_.script(FakeBaiduEndpoint::Refresh, {200, R"({"success":false,"error":"quota"})"});
    EXPECT_EQ(failureOf(first.listFiles(u"articles"_s)), u"tovani-api 返回失败: quota"_s);
    server_.script(FakeBaiduEndpoint::Refresh, {200, R"({"success":false})"});
    EXPECT_EQ(failureOf(first.listFiles(u"articles"_s)), u"tovani-api 返回失败: null"_s);
    EXPECT_TRUE(changes_.empty()) << "the credential is kept";

    server_.script(FakeBaiduEndpoint::Refresh, {401, R"({"success":false,"error":"invalid_grant"})"});
    EXPECT_EQ(failureOf(first.listFiles(u"articles"_s)), u"授权已过期，请重新授权百度网盘"_s);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_FALSE(changes_[0].has_value()) << "cleared through the callback";

    // A transport built afterwards from the refused copy has no credential either.
    BaiduPanBackend& later = open(expiring);
    EXPECT_EQ(failureOf(later.listFiles(u"articles"_s)), u"未授权或凭据为空"_s);
    EXPECT_EQ(failureOf(first.uploadBytes("{}", u"a.json"_s)), u"未授权或凭据为空"_s);

    Json noRefresh = server_.issueCredential(kHour).fields();
    noRefresh.erase("refreshToken");
    EXPECT_EQ(failureOf(open(CloudCredential(u"baidu"_s, noRefresh)).listFiles(QString())),
              u"无 refresh_token，需重新授权"_s);
}

// A request refused with errno -6 or 31045 refreshes and repeats once; a second refusal
// propagates, and a 31045 that stays counts as a rate limit.
TEST_F(BaiduPanTest, RepeatsARefusedRequestOnceAfterARefresh)
{
    BaiduPanBackend& backend = open(server_.issueCredential(30 * 24 * kHour));
    runTask(backend.uploadBytes("{}", u"articles/1.json"_s));
    server_.revokeAccessTokens();
    EXPECT_EQ(runTask(backend.listFiles(u"articles"_s)).size(), 1);
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::Refresh), 1);
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::List), 2);

    const std::string refused = R"({"errno":31045,"errmsg":"access token invalid"})";
    server_.script(FakeBaiduEndpoint::List, {403, refused}, 2);
    try {
        runTask(backend.listFiles(u"articles"_s));
        ADD_FAILURE() << "a second refusal must fail";
    } catch (const HttpFailure& failure) {
        EXPECT_TRUE(QString::fromUtf8(failure.what()).contains(u"31045"_s)) << failure.what();
        EXPECT_TRUE(isRateLimitError(std::make_exception_ptr(failure)));
    }
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::List), 4);
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::Refresh), 2);

    server_.script(FakeBaiduEndpoint::List, {429, R"({"errno":-1})"});
    try {
        runTask(backend.listFiles(u"articles"_s));
        ADD_FAILURE() << "429 must fail";
    } catch (const HttpFailure& failure) {
        EXPECT_TRUE(isRateLimitError(std::make_exception_ptr(failure)));
    }
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::Refresh), 2) << "429 is no authorisation error";
}

// Two transports of one credential whose token falls due together refresh it once; a transport
// built later from the older copy uses the refreshed token instead of spending the old one again.
TEST_F(BaiduPanTest, TransportsOfOneCredentialShareOneRefresh)
{
    const CloudCredential expiring = server_.issueCredential(kHour);
    BaiduPanBackend& first = open(expiring);
    BaiduPanBackend& second = open(expiring);
    QCoro::Task<QList<CloudFile>> a = first.listFiles(u"articles"_s);
    QCoro::Task<QList<CloudFile>> b = second.listFiles(u"collections"_s);
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::Refresh), 1);
    ASSERT_EQ(changes_.size(), 1u);

    BaiduPanBackend& third = open(expiring);
    runTask(third.uploadBytes("{}", u"articles/1.json"_s));
    EXPECT_EQ(server_.countOf(FakeBaiduEndpoint::Refresh), 1);
    EXPECT_EQ(changes_.size(), 1u);
}

// Listing pages by 1000, an unknown folder lists empty, and entries are cached under their path
// below the work folder with the server time as ETag; folders are no files.
TEST_F(BaiduPanTest, ListsInPagesAndCachesFileIds)
{
    BaiduPanBackend& backend = open(server_.issueCredential());
    server_.addFiles("/apps/lumora-test/work/big", 1000);
    server_.clearRequests();
    EXPECT_EQ(runTask(backend.listFiles(u"big"_s)).size(), 1000);
    const std::vector<RecordedRequest> pages = requestsTo("/rest/2.0/xpan/file");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(param(pages[0], "start"), "0");
    EXPECT_EQ(param(pages[1], "start"), "1000");
    EXPECT_EQ(param(pages[0], "limit"), "1000");
    EXPECT_EQ(param(pages[0], "dir"), "/apps/lumora-test/work/big");
    EXPECT_EQ(pages[0].header("User-Agent"), "pan.baidu.com");

    EXPECT_TRUE(runTask(backend.listFiles(u"nowhere"_s)).isEmpty());

    runTask(backend.uploadBytes(R"({"id":1})", u"articles/1.json"_s));
    runTask(backend.uploadBytes("x", u"articles/deep/2.json"_s));
    const QList<CloudFile> listed = runTask(backend.listFiles(u"articles"_s));
    ASSERT_EQ(listed.size(), 1);
    const qint64 seconds = clock_.nowMs() / 1000;
    EXPECT_EQ(listed[0].name, u"1.json"_s);
    EXPECT_EQ(listed[0].etag, QString::number(seconds));
    EXPECT_EQ(listed[0].mtime, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));

    server_.clearRequests();
    EXPECT_EQ(runTask(backend.downloadBytes(u"articles/1.json"_s)), QByteArray(R"({"id":1})"));
    EXPECT_TRUE(requestsTo("/rest/2.0/xpan/file").empty()) << "the cached id spares a listing";
    const std::vector<RecordedRequest> metas = requestsTo("/rest/2.0/xpan/multimedia");
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(param(metas[0], "fsids"),
              "[" + *server_.fsIdOf("/apps/lumora-test/work/articles/1.json") + "]");
    EXPECT_EQ(param(metas[0], "dlink"), "1");
}

// A download of a path no listing has seen lists its folder first; a file still not there fails
// with its path.
TEST_F(BaiduPanTest, DownloadsAnUnlistedPathAfterListingItsFolder)
{
    const CloudCredential credential = server_.issueCredential();
    runTask(open(credential).uploadBytes("hello", u"content/7/content.md"_s));
    BaiduPanBackend& fresh = open(credential);
    server_.clearRequests();
    EXPECT_EQ(runTask(fresh.downloadBytes(u"content/7/content.md"_s)), QByteArray("hello"));
    const std::vector<RecordedRequest> listings = requestsTo("/rest/2.0/xpan/file");
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(param(listings[0], "dir"), "/apps/lumora-test/work/content/7");

    EXPECT_EQ(failureOf(fresh.downloadBytes(u"content/7/missing.md"_s)),
              u"百度下载失败：文件不存在 content/7/missing.md"_s);
}

// The credential's sandbox root moves every path; without one the build's root holds them.
TEST_F(BaiduPanTest, PlacesEveryPathUnderTheSandboxRoot)
{
    BaiduPanBackend& other =
        open(server_.issueCredential(30 * 24 * kHour, Json{{"sandboxRoot", "/apps/other"}}), QString());
    EXPECT_EQ(other.workDir(), u"/apps/other"_s);
    runTask(other.uploadBytes("{}", u"articles/1.json"_s));
    EXPECT_TRUE(server_.hasFile("/apps/other/articles/1.json"));
    EXPECT_EQ(runTask(other.listFiles(u"articles"_s)).size(), 1);
    EXPECT_TRUE(runTask(other.testConnection()));

    BaiduPanBackend& plain = open(server_.issueCredential(), u"/TvContent/"_s);
    EXPECT_EQ(plain.workDir(), u"/apps/lumora-test/TvContent"_s);
    runTask(plain.uploadBytes("{}", u"articles/1.json"_s));
    EXPECT_TRUE(server_.hasFile("/apps/lumora-test/TvContent/articles/1.json"));
}

// The version is the server time in whole seconds: two replacements within one second keep one
// version, so the second is not seen as a change (a limit of this listing).
TEST_F(BaiduPanTest, TwoReplacementsWithinOneSecondKeepOneVersion)
{
    BaiduPanBackend& backend = open(server_.issueCredential());
    const std::optional<QString> first = runTask(backend.uploadBytes("one", u"articles/1.json"_s));
    clock_.advance(std::chrono::milliseconds(400));
    const std::optional<QString> second = runTask(backend.uploadBytes("two", u"articles/1.json"_s));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, second);
    clock_.advance(std::chrono::seconds(1));
    EXPECT_NE(runTask(backend.uploadBytes("three", u"articles/1.json"_s)), first);
}

// The connection test passes twice on one transport (the probe's id is not kept after its
// delete) and fails, logged, when the service refuses the folder.
TEST_F(BaiduPanTest, ConnectionTestWritesReadsAndRemovesTheProbe)
{
    BaiduPanBackend& backend = open(server_.issueCredential());
    EXPECT_TRUE(runTask(backend.testConnection()));
    EXPECT_TRUE(runTask(backend.testConnection()));
    EXPECT_FALSE(server_.hasFile("/apps/lumora-test/work/.sync_test"));

    server_.script(FakeBaiduEndpoint::Create, {200, R"({"errno":-7})"});
    EXPECT_FALSE(runTask(backend.testConnection()));
    server_.script(FakeBaiduEndpoint::Delete, {200, R"({"errno":12})"});
    EXPECT_FALSE(runTask(backend.testConnection()));
}

// A download link on a host that is not the service's own gets no access token.
TEST_F(BaiduPanTest, GivesTheTokenOnlyToTheServicesOwnDownloadHosts)
{
    BaiduPanEndpoints foreign = server_.endpoints();
    foreign.downloadHosts = {u"baidupcs.com"_s};
    makers_ = CloudBackendMakers();
    registerWith(foreign);
    BaiduPanBackend& backend = open(server_.issueCredential());
    runTask(backend.uploadBytes("{}", u"articles/1.json"_s));
    runTask(backend.listFiles(u"articles"_s));
    failureOf(backend.downloadBytes(u"articles/1.json"_s));
    const std::vector<RecordedRequest> downloads = requestsTo("/file/dl");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(param(downloads[0], "access_token"), "<absent>");

    BaiduPanEndpoints own = server_.endpoints();
    EXPECT_TRUE(own.isOwnDownloadLink(QUrl(u"http://127.0.0.1:9/file"_s)));
    own.downloadHosts = {u"baidupcs.com"_s};
    EXPECT_TRUE(own.isOwnDownloadLink(QUrl(u"https://d.baidupcs.com/file?x=1"_s)));
    EXPECT_FALSE(own.isOwnDownloadLink(QUrl(u"http://d.baidupcs.com/file"_s)));
    EXPECT_FALSE(own.isOwnDownloadLink(QUrl(u"https://baidupcs.com.evil.example/file"_s)));
    EXPECT_FALSE(own.isOwnDownloadLink(QUrl(u"https://evilbaidupcs.com/file"_s)));
}

// A service that cannot be reached fails with the method and path only: no address with its
// access or refresh token.
TEST_F(BaiduPanTest, AnUnreachableServiceFailsWithoutTheTokens)
{
    BaiduPanEndpoints closed = server_.endpoints();
    closed.apiBaseUrl = u"http://127.0.0.1:1"_s;
    closed.tokenServerUrl = u"http://127.0.0.1:1"_s;
    makers_ = CloudBackendMakers();
    registerWith(closed);
    const QString listing = failureOf(open(server_.issueCredential()).listFiles(u"articles"_s));
    EXPECT_TRUE(listing.startsWith(u"GET /rest/2.0/xpan/file: connection error"_s)) << listing.toStdString();
    const QString refreshing = failureOf(open(server_.issueCredential(kHour)).listFiles(u"articles"_s));
    EXPECT_TRUE(refreshing.startsWith(u"GET /oauth/baidu/refresh: connection error"_s))
        << refreshing.toStdString();
}

TEST(OAuthTicketBus, HoldsNoTicketUntilOneIsSet)
{
    EXPECT_FALSE(OAuthTicketBus::ticket().state().has_value());
}

// A run right after a push downloads nothing; with tokens expiring midway and refusals on the
// way, no issued token reaches the log folder, the preferences or any file of the devices.
TEST(BaiduPanSync, ARunAfterAPushOnlyListsAndNoTokenIsKeptInTheClear)
{
    TempHome home;
    FakeClock clock;
    UnifiedLog::resetForTesting(clock);
    runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
    const CloudContractPeer peer = openBaiduPanContractPeer();
    auto plan = std::make_shared<CloudFaultPlan>();
    QList<QByteArray> methods;
    plan->beforeRequest = [&methods](const CloudRequest& request) {
        methods.append(request.method);
    };
    SyncTestDevice first(home.makeFolder(u"first"_s), peer, plan, clock);
    SyncTestDevice second(home.makeFolder(u"second"_s), peer, plan, clock);
    first.makeEngine(QString());
    second.makeEngine(QString());
    for (int i = 1; i <= 6; ++i)
        first.store.put(u"r%1"_s.arg(i), u"记录 %1"_s.arg(i), u"2026-01-15T10:00:0%1.000"_s.arg(i));

    const SyncResult push = first.sync();
    ASSERT_FALSE(push.error.has_value()) << push.error->toStdString();
    EXPECT_EQ(push.pushed, 6);
    methods.clear();
    const SyncResult again = first.sync();
    EXPECT_FALSE(again.error.has_value());
    EXPECT_EQ(again.pulled + again.pushed, 0);
    EXPECT_EQ(methods, (QList<QByteArray>{"LIST"}));

    const SyncResult pulled = second.sync();
    ASSERT_FALSE(pulled.error.has_value()) << pulled.error->toStdString();
    EXPECT_EQ(pulled.pulled, 6);
    runTask(first.engine->dispose());
    runTask(second.engine->dispose());
    UnifiedLog::waitForWritesForTesting();

    // The peer's fake marks every token it issues so; any of them in a file is a leak.
    int scanned = 0;
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains("AT-baidu-") || content.contains("RT-baidu-"))
            << file.fileName().toStdString();
        ++scanned;
    }
    EXPECT_GT(scanned, 2) << "the log and the preferences were written";
}

} // namespace
