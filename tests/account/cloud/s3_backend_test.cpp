/*
 * Runs the S3 transport against a fake HTTP service on the local machine and checks both what goes
 * over the wire and what the caller gets back. Where a service is needed, a test gives
 * `FakeS3Service` a callback that makes the replies, opens a backend through the fixture, calls it
 * with `runTask` and looks at the requests the service kept. The fixture's fake clock drives
 * signing times and pauses, so both can be checked exactly. The last test hands recorded requests
 * to botocore in a Python process and expects the same signatures and targets.
 */
#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/cloud/cloud_provider_adapter.h"
#include "account/src/cloud/transport/s3_backend.h"
#include "account/src/cloud/transport/sigv4_signer.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// The ETag S3 gives a single-part upload of `body`.
std::string md5HexOf(const std::string& body)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// The failure test searches error texts and the log for this string, so it must be one that cannot
// turn up there by chance.
const char* const kS3TestSecret = "s3-SECRET-fake-77";
const QByteArray kEmptyBodyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// One request as it arrived at the fake S3 service, target exactly as on the wire.
struct SeenS3Request {
    std::string method;
    std::string target;
    std::string authorization;
    std::string contentSha;
    std::string amzDate;
    std::string contentType;
    std::string body;
};

CloudCredential s3Credential(Json fields)
{
    // The caller's fields replace defaults of the same name: a `bucket` of "127" takes the place
    // of "notes" while the key pair stays. No endpoint is set here, so a caller that needs one
    // must pass it.
    Json all{{"accessKey", "AKFAKE"}, {"secretKey", kS3TestSecret}, {"bucket", "notes"}};
    for (auto& [key, value] : fields.items())
        all[key] = value;
    return CloudCredential(u"s3"_s, all);
}

// A fake S3 service: every request is kept; `reply` answers it.
class FakeS3Service {
public:
    using Reply = std::function<void(const httplib::Request&, httplib::Response&, int index)>;

    explicit FakeS3Service(Reply reply)
    {
        // A listing and a download both arrive as GET, and the pattern matches whatever path
        // comes, so a callback has to tell them apart by target or index.
        for (const char* method : {"GET", "PUT", "DELETE"}) {
            server_.on(method, ".*",
                       [this, reply](const httplib::Request& request, httplib::Response& response) {
                           int index = 0;
                           {
                               // The handler runs on the server's threads while the test reads
                               // `seen()` on its own, so `seen_` is touched only under the mutex.
                               // Taking the index under the same lock makes it unique; the first
                               // request gets 0.
                               std::lock_guard lock(mutex_);
                               seen_.push_back({request.method, request.target,
                                                request.get_header_value("Authorization"),
                                                request.get_header_value("x-amz-content-sha256"),
                                                request.get_header_value("X-Amz-Date"),
                                                request.get_header_value("Content-Type"), request.body});
                               index = static_cast<int>(seen_.size()) - 1;
                           }
                           // Called after the lock is released, so a slow callback does not hold
                           // up `seen()`, and one that calls it does not deadlock.
                           reply(request, response, index);
                       });
        }
    }

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<SeenS3Request> seen() const
    {
        // Returns a copy, which stays as it is while further requests arrive; a test must call
        // again to see those.
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    FakeHttpServer server_;
    mutable std::mutex mutex_;
    std::vector<SeenS3Request> seen_;
};

class S3BackendTest : public testing::Test {
protected:
    S3BackendTest()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        // Each test of this fixture begins at 10:00 UTC on 15 January 2026, and the expected
        // signing times count from there.
        clock_.set(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    }

    std::unique_ptr<S3Backend> open(const CloudCredential& credential,
                                    const QString& workDir = u"/TvContent"_s)
    {
        // The backend follows the fixture's clock: advancing `clock_` after `open` moves the
        // signing time and lets a pause run out, which tests below rely on.
        auto backend = std::make_unique<S3Backend>(network_, clock_);
        runTask(backend->init(credential, workDir));
        return backend;
    }

    // Every file of the log folder, read whole.
    QByteArray logText() const
    {
        QByteArray all;
        const std::optional<QString> folder = UnifiedLog::logDirPath();
        // Without a log folder the result is empty, and a search for a leaked secret would pass on
        // it. A caller must first check that there is text.
        if (!folder)
            return all;
        QDirIterator files(*folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // Declared first, so it exists before the other members and before the constructor sets up the
    // log, and is destroyed after them.
    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
};

std::string failureOf(const std::function<void()>& call)
{
    // A call that throws nothing gives a fixed text, so a comparison with an expected message
    // fails instead of passing. Exceptions not derived from `std::exception` leave the helper.
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

std::string listReply(bool truncated, const std::vector<std::string>& entries)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>notes</Name>"
                      "<IsTruncated>" +
                      std::string(truncated ? "true" : "false") + "</IsTruncated>";
    // Entries go in unescaped, so the caller writes entities such as &amp; itself. The line breaks
    // put white space inside `Contents`, which the backend's reader has to cope with.
    for (const std::string& entry : entries)
        xml += "<Contents>\n" + entry + "\n</Contents>";
    return xml + "</ListBucketResult>";
}

std::string listEntry(const std::string& key, const std::string& etag = "&quot;e1&quot;")
{
    // The default ETag has its quotes as entities, so a reader that skipped the decoding would
    // return them as part of the value.
    return "<Key>" + key + "</Key><LastModified>2026-01-15T09:00:00.000Z</LastModified><ETag>" + etag +
           "</ETag><Size>2</Size>";
}

} // namespace

TEST(S3Addressing, DetectsPathStyleForAddressesLocalHostsMinioAndR2)
{
    // The last two rows are near misses: one has a port that is no number, and
    // "1.2.3.4.example.com" only begins like an address. Both must count as ordinary hosts.
    const struct {
        const char* endpoint;
        bool pathStyle;
    } cases[] = {
        {"", false},
        {"s3.amazonaws.com", false},
        {"https://oss-cn-hangzhou.aliyuncs.com", false},
        {"http://127.0.0.1:9000", true},
        {"10.0.0.12", true},
        {"localhost:9000", true},
        {"http://[::1]:9000", true},
        {"https://minio.example.com", true},
        {"https://acc.r2.cloudflarestorage.com", true},
        {"http://127.0.0.1:port", false},
        {"1.2.3.4.example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S3Backend::detectPathStyle(QString::fromLatin1(c.endpoint)), c.pathStyle) << c.endpoint;
}

TEST_F(S3BackendTest, AddressesTheBucketByHostOrByPath)
{
    const struct {
        Json fields;
        const char* baseUrl;
        const char* signedHost;
        const char* requestPath;
    } cases[] = {
        {{{"endpoint", "storage.example.com"}, {"pathStyle", false}},
         "https://notes.storage.example.com",
         "notes.storage.example.com",
         "/TvContent/articles/1.json"},
        {{{"endpoint", "http://127.0.0.1:9000"}},
         "http://127.0.0.1:9000",
         "127.0.0.1:9000",
         "/notes/TvContent/articles/1.json"},
        {{{"endpoint", "https://notes.s3.example.com/"}},
         "https://notes.s3.example.com",
         "notes.s3.example.com",
         "/TvContent/articles/1.json"},
        {{{"endpoint", " https://s3.example.com:443/some/path "}},
         "https://notes.s3.example.com",
         "notes.s3.example.com",
         "/TvContent/articles/1.json"},
        {{{"endpoint", "http://s3.example.com:80"}, {"pathStyle", "TRUE"}},
         "http://s3.example.com",
         "s3.example.com",
         "/notes/TvContent/articles/1.json"},
        {{{"endpoint", "http://127.0.0.1:9000"}, {"pathStyle", "no"}},
         "http://notes.127.0.0.1:9000",
         "notes.127.0.0.1:9000",
         "/TvContent/articles/1.json"},
        {{{"endpoint", "https://s3.example.com:8443"}, {"pathStyle", true}},
         "https://s3.example.com:8443",
         "s3.example.com:8443",
         "/notes/TvContent/articles/1.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        auto backend = open(s3Credential(c.fields));
        EXPECT_EQ(backend->baseUrl().toStdString(), c.baseUrl);
        EXPECT_EQ(backend->signedHost().toStdString(), c.signedHost);
        EXPECT_EQ(backend->requestPathOf(u"articles/1.json"_s).toStdString(), c.requestPath);
    }
}

TEST(S3Config, ReadsRegionAndPathStyleFromTheCredentialFields)
{
    // A missing region becomes the default, while one that is present but empty stays empty.
    EXPECT_EQ(CloudConfig::fromCredentialFields(Json{{"endpoint", "s3.example.com"}}).region, u"us-east-1"_s);
    EXPECT_EQ(CloudConfig::fromCredentialFields(Json{{"region", ""}}).region, QString());
    EXPECT_EQ(CloudConfig::fromCredentialFields(Json{{"region", "cn-north-1"}}).region, u"cn-north-1"_s);
    EXPECT_TRUE(CloudConfig::fromCredentialFields(Json{{"endpoint", "s3.example.com"}, {"pathStyle", "True"}})
                    .pathStyle);
    EXPECT_FALSE(
        CloudConfig::fromCredentialFields(Json{{"endpoint", "127.0.0.1"}, {"pathStyle", "1"}}).pathStyle);
    EXPECT_TRUE(
        CloudConfig::fromCredentialFields(Json{{"endpoint", "127.0.0.1"}, {"pathStyle", 7}}).pathStyle)
        << "a value that is neither boolean nor text falls back to detection";
}

// A port that is no number: init refuses with a Chinese message, which the connection test shows.
TEST_F(S3BackendTest, AnUnparsableEndpointFailsInitAndTheConnectionTestSaysWhy)
{
    S3Backend backend(network_, clock_);
    EXPECT_THROW(runTask(backend.init(s3Credential({{"endpoint", "http://127.0.0.1:abc"}}), u"/TvContent"_s)),
                 UserFacingError);
    // The connection test makes its backend through `makers`, so the S3 one has to be registered
    // first. A refused `init` must not throw out of it: the error's text comes back in the result,
    // after a prefix.
    CloudBackendMakers makers;
    registerS3Backend(makers, network_, clock_);
    const S3ProviderAdapter form;
    const CloudTestResult result =
        runTask(testCloudConnection(makers, form, s3Credential({{"endpoint", "http://127.0.0.1:abc"}})));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"连接失败：服务地址无效，请填写以 https:// 开头的地址"_s);
}

// Each request is signed when sent, with the clock's time, the hash of what it carries and the
// three signed headers whatever else goes along; an ETag comes back without its quotes.
TEST_F(S3BackendTest, SignsEachRequestWithItsOwnTimeAndPayloadHash)
{
    // The PUT reply carries the MD5 of the body the service received, so bytes changed on the way
    // would change the value the upload returns.
    FakeS3Service service([](const httplib::Request& request, httplib::Response& response, int) {
        if (request.method == "PUT")
            response.set_header("ETag", "\"" + md5HexOf(request.body) + "\"");
        response.set_content(request.method == "GET" ? "stored" : "", "application/octet-stream");
    });
    auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));

    // The MD5 of the bytes: the object holds them, nothing is read back.
    EXPECT_EQ(runTask(backend->uploadBytes("hello", u"articles/1.json"_s)),
              u"5d41402abc4b2a76b9719d911017c592"_s);
    // 10:00 plus 90 minutes is 11:30. A backend that kept the time of `open` would sign the
    // download with 100000 instead of 113000.
    clock_.advance(std::chrono::minutes(90));
    EXPECT_EQ(runTask(backend->downloadBytes(u"articles/1.json"_s)), "stored");

    const std::vector<SeenS3Request> seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/notes/TvContent/articles/1.json");
    EXPECT_EQ(seen[0].contentSha, sha256Hex("hello").toStdString());
    EXPECT_EQ(seen[0].contentType, "application/octet-stream");
    EXPECT_EQ(seen[0].amzDate, "20260115T100000Z");
    // A GET has no body but still sends a payload hash, the one of zero bytes.
    EXPECT_EQ(seen[1].contentSha, kEmptyBodyHash.toStdString());
    EXPECT_EQ(seen[1].amzDate, "20260115T113000Z");
    for (const SeenS3Request& request : seen) {
        // `rfind` at position 0 tests for a prefix, as the signature after it differs from request
        // to request. Content-Type is not in the signed list although the PUT sends it.
        EXPECT_EQ(request.authorization.rfind(
                      "AWS4-HMAC-SHA256 Credential=AKFAKE/20260115/us-east-1/s3/aws4_request, "
                      "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=",
                      0),
                  0u)
            << request.authorization;
    }
}

// A truncated reply continues after its full last key (also one left out as deeper); keys and
// ETags have their entities decoded; only files right in the folder are listed.
TEST_F(S3BackendTest, PagesThroughATruncatedListingAfterTheFullLastKey)
{
    // Of the four entries on the first page only two may be listed: the key that ends at the
    // folder's slash has no file name, and "a/2.json" lies deeper. The next page must still start
    // after "a/2.json", the last key the service gave.
    FakeS3Service service([](const httplib::Request&, httplib::Response& response, int index) {
        if (index == 0)
            response.set_content(
                listReply(true, {listEntry("TvContent/articles/1.json"),
                                 listEntry("TvContent/articles/Tom &amp; Jerry.json", "&quot;abc&quot;"),
                                 listEntry("TvContent/articles/", "&#34;d&#34;"),
                                 listEntry("TvContent/articles/a/2.json")}),
                "application/xml");
        else
            response.set_content(listReply(false, {listEntry("TvContent/articles/3.json", "W/\"w3\"")}),
                                 "application/xml");
    });
    auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));

    const QList<CloudFile> files = runTask(backend->listFiles(u"articles"_s));
    QStringList names;
    QStringList etags;
    for (const CloudFile& file : files) {
        names.append(file.name);
        etags.append(file.etag.value_or(u"-"_s));
        EXPECT_EQ(file.mtime, QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC));
    }
    EXPECT_EQ(names, (QStringList{u"1.json"_s, u"Tom & Jerry.json"_s, u"3.json"_s}));
    // The weak tag W/"w3" loses its prefix as well as its quotes.
    EXPECT_EQ(etags, (QStringList{u"e1"_s, u"abc"_s, u"w3"_s}));

    const std::vector<SeenS3Request> seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    // The prefix ends with an encoded slash, which keeps keys of a sibling such as "articles2/"
    // out of the listing.
    EXPECT_EQ(seen[0].target, "/notes?list-type=2&prefix=TvContent%2Farticles%2F");
    EXPECT_EQ(
        seen[1].target,
        "/notes?list-type=2&prefix=TvContent%2Farticles%2F&start-after=TvContent%2Farticles%2Fa%2F2.json");
}

TEST_F(S3BackendTest, AListingThatStaysTruncatedStopsAfterAHundredRequests)
{
    // Each reply has a new key and claims that more follow, so only a limit on the number of
    // requests can end the listing. The files found by then are returned, not lost in an error:
    // 100 requests with one file each give 100.
    FakeS3Service service([](const httplib::Request&, httplib::Response& response, int index) {
        response.set_content(
            listReply(true, {listEntry("TvContent/articles/" + std::to_string(index) + ".json")}),
            "application/xml");
    });
    auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));
    EXPECT_EQ(runTask(backend->listFiles(u"articles"_s)).size(), 100);
    EXPECT_EQ(service.seen().size(), 100u);
}

// Refusals and storms reach the engine with their status in the text, never with a secret.
TEST_F(S3BackendTest, FailuresCarryTheStatusAndNoSecret)
{
    for (const int status : {403, 404, 429, 503}) {
        FakeS3Service service([status](const httplib::Request&, httplib::Response& response, int) {
            response.status = status;
            response.set_content("<Error><Code>X</Code></Error>", "application/xml");
        });
        auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));
        // The three calls run while the list is built, before the first check. The replies have no
        // Retry-After header, so each call must report the service's own status and not a pause.
        for (const std::string& text :
             {failureOf([&] { runTask(backend->listFiles(u"articles"_s)); }),
              failureOf([&] { runTask(backend->downloadBytes(u"articles/1.json"_s)); }),
              failureOf([&] { runTask(backend->uploadBytes("x", u"articles/1.json"_s)); })}) {
            EXPECT_NE(text.find("HTTP " + std::to_string(status)), std::string::npos) << text;
            EXPECT_EQ(text.find(kS3TestSecret), std::string::npos) << text;
            EXPECT_EQ(text.find("Signature"), std::string::npos) << text;
        }
        // The connection test meets the same refusal but has to turn it into false; an exception
        // from it would fail the test.
        EXPECT_FALSE(runTask(backend->testConnection()));
    }
    // Read after all four statuses, so it covers each failure above. The check for text comes
    // first because the searches would prove nothing on an empty log.
    const QByteArray log = logText();
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains(kS3TestSecret));
    EXPECT_FALSE(log.contains("Signature="));
    EXPECT_FALSE(log.contains("AWS4-HMAC-SHA256"));
}

// A network that answers in the service's place is never read as a bucket without files.
TEST_F(S3BackendTest, AReplyThatIsNotTheServicesFailsWithItsCause)
{
    const std::string page = "云端返回了网页而不是文件，可能需要先在浏览器里登录当前网络";
    // The rows differ in what gives the reply away: an HTML content type, a page under a plain
    // type, a page sent with a refusal, XML with another root, and a redirect. In the 403 row the
    // message about the page must win over the status.
    const struct {
        const char* name;
        int status;
        const char* type;
        std::string body;
        std::string location;
        std::string message;
    } cases[] = {
        {"a sign-in page", 200, "text/html", "<html><body>login</body></html>", "", page},
        {"a page as text", 200, "text/plain", "<!DOCTYPE html><html></html>", "", page},
        {"a refusal as a page", 403, "text/html", "<html>blocked</html>", "", page},
        {"other XML", 200, "application/xml", "<?xml version=\"1.0\"?><Status>ok</Status>", "",
         "云端的回复不是存储服务的应答，请检查服务器地址，或先在浏览器里登录当前网络"},
        {"a redirect to a portal", 302, "text/plain", "", "http://portal.invalid/login",
         "云端请求被转到了其他网站，可能需要先在浏览器里登录当前网络"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing `c` by reference is enough, as the service ends with this turn of the loop
        // while the table lives on.
        FakeS3Service service([&c](const httplib::Request&, httplib::Response& response, int) {
            response.status = c.status;
            if (!c.location.empty())
                response.set_header("Location", c.location);
            response.set_content(c.body, c.type);
        });
        auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));
        EXPECT_EQ(failureOf([&] { runTask(backend->listFiles(u"articles"_s)); }), c.message);
        EXPECT_EQ(failureOf([&] { runTask(backend->listFolderNames(u"content"_s)); }), c.message);
    }
    // An object's bytes are never a page either.
    FakeS3Service service([](const httplib::Request&, httplib::Response& response, int) {
        // The status is 200 here, so only the content type or the body can show that this is not
        // the image.
        response.set_content("<p>sign in</p>", "text/html");
    });
    auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));
    EXPECT_EQ(failureOf([&] { runTask(backend->downloadBytes(u"content/1/images/a.png"_s)); }), page);
}

// After "Retry-After: 120" nothing goes to the service for two minutes.
TEST_F(S3BackendTest, NoRequestGoesOutBeforeThePauseTheServiceAskedFor)
{
    FakeS3Service service([](const httplib::Request&, httplib::Response& response, int index) {
        // Only the first request is refused. The service would answer the second normally, so the
        // failure of the upload below has to come from the backend itself.
        response.status = index == 0 ? 503 : 200;
        if (index == 0)
            response.set_header("Retry-After", "120");
        response.set_content(index == 0 ? "<Error><Code>SlowDown</Code></Error>" : listReply(false, {}),
                             "application/xml");
    });
    auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));
    EXPECT_NE(failureOf([&] { runTask(backend->listFiles(u"articles"_s)); }).find("HTTP 503"),
              std::string::npos);
    clock_.advance(std::chrono::seconds(60));
    // Of the 120 seconds 60 are left, which the message gives as about 1 minute. The pause began
    // with a listing and holds back an upload too; the request count of one shows that the upload
    // was not sent.
    EXPECT_EQ(failureOf([&] { runTask(backend->uploadBytes("x", u"articles/1.json"_s)); }),
              "云端服务繁忙，要求暂停访问，约 1 分钟后再同步");
    EXPECT_EQ(service.seen().size(), 1u);
    // Now exactly 120 seconds have passed, and the request must go out: the end of the pause no
    // longer belongs to it.
    clock_.advance(std::chrono::seconds(60));
    EXPECT_TRUE(runTask(backend->listFiles(u"articles"_s)).isEmpty());
    EXPECT_EQ(service.seen().size(), 2u);
}

// A service that gives back other bytes than were written fails the test and keeps the object.
TEST_F(S3BackendTest, TheConnectionTestReadingOtherBytesIsFalseAndLeavesTheObject)
{
    FakeS3Service service([](const httplib::Request& request, httplib::Response& response, int) {
        // The GET reply is fixed and ignores what the PUT brought, so the comparison inside the
        // connection test has to fail.
        response.set_content(request.method == "GET" ? "tovani_sync_connection_tesT" : "", "text/plain");
    });
    auto backend = open(s3Credential({{"endpoint", service.endpoint()}}));
    EXPECT_FALSE(runTask(backend->testConnection()));
    std::vector<std::string> methods;
    for (const SeenS3Request& request : service.seen()) {
        methods.push_back(request.method);
        EXPECT_EQ(request.target, "/notes/TvContent/.sync_test");
    }
    // No DELETE may follow: after a mismatch the object stays where it is.
    EXPECT_EQ(methods, (std::vector<std::string>{"PUT", "GET"}));
}

namespace {

// botocore's S3SigV4Auth (Debian's python3-botocore) signs the same requests at the same time.
nlohmann::json signWithBotocore(const nlohmann::json& requests)
{
    QProcess oracle;
    // `LUMORA_SIGV4_ORACLE` must be a string literal set by the build; it names the script to run.
    oracle.start(u"/usr/bin/python3"_s, {QStringLiteral(LUMORA_SIGV4_ORACLE)});
    oracle.write(QByteArray::fromStdString(requests.dump()));
    // Tells the script that its input is complete. One that reads to the end would otherwise wait
    // until the 30 seconds are over.
    oracle.closeWriteChannel();
    // A failure comes back as an object, not an array, so the caller can tell it from a result and
    // print the script's error output. A Python that could not be started ends here as well.
    if (!oracle.waitForFinished(30000) || oracle.exitCode() != 0)
        return {{"error", oracle.readAllStandardError().toStdString() +
                              " (python3-botocore comes with scripts/setup)"}};
    return nlohmann::json::parse(oracle.readAllStandardOutput().toStdString());
}

// The request as the oracle takes it: path and query decoded again from the wire target.
nlohmann::json oracleItem(const SeenS3Request& seen, const std::string& endpoint, const QByteArray& body)
{
    // For example, "/notes?list-type=2&prefix=TvContent%2Fa%2F" becomes the path "/notes" and the
    // pairs "list-type", "2" and "prefix", "TvContent/a/". The oracle gets decoded text, so its
    // target is encoded independently of ours.
    const QString target = QString::fromStdString(seen.target);
    const QString path = target.section(u'?', 0, 0);
    const QString query = target.section(u'?', 1);
    nlohmann::json parameters = nlohmann::json::array();
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts))
        parameters.push_back({QUrl::fromPercentEncoding(pair.section(u'=', 0, 0).toUtf8()).toStdString(),
                              QUrl::fromPercentEncoding(pair.section(u'=', 1).toUtf8()).toStdString()});
    // Key, secret and region must equal those of the credential the test opens its backends with,
    // and the time is the one the request itself carried. If one of them differs, the signatures
    // cannot match.
    return {{"method", seen.method},
            {"baseUrl", endpoint},
            {"path", QUrl::fromPercentEncoding(path.toUtf8()).toStdString()},
            {"query", parameters},
            {"bodyHex", body.toHex().toStdString()},
            {"accessKey", "AKFAKE"},
            {"secretKey", kS3TestSecret},
            {"region", "eu-central-1"},
            {"time", seen.amzDate}};
}

} // namespace

// For frozen requests our whole Authorization header and our wire target equal botocore's: GET
// without body, PUT with one, a listing with prefix and start-after, awkward keys, path-style
// and virtual-host addressing (a host that already begins with the bucket).
TEST_F(S3BackendTest, AgreesWithBotocoreOnEveryHeaderAndTarget)
{
    FakeS3Service service([](const httplib::Request& request, httplib::Response& response, int) {
        // A listing without `start-after` is told that more follows and the next one is not, so
        // each listing takes two requests. The key returns in `start-after` and so brings an
        // apostrophe, brackets, spaces and Chinese characters into a query.
        if (request.method == "GET" && request.target.find("list-type") != std::string::npos) {
            const bool first = request.target.find("start-after") == std::string::npos;
            response.set_content(listReply(first, {listEntry("TvContent/a/it's (1) 中 文.json")}),
                                 "application/xml");
        } else {
            if (request.method == "PUT")
                response.set_header("ETag", "\"" + md5HexOf(request.body) + "\"");
            response.set_content("body", "application/octet-stream");
        }
    });
    const QList<QByteArray> bodies{"", "{\"title\":\"读书\"}", ""};
    nlohmann::json items = nlohmann::json::array();
    std::vector<std::string> ourHeaders;
    std::vector<std::string> ourTargets;
    for (const Json& style :
         {Json{{"endpoint", service.endpoint()}, {"bucket", "notes"}},
          Json{{"endpoint", service.endpoint()}, {"bucket", "127"}, {"pathStyle", "false"}}}) {
        auto backend = open(s3Credential(Json{{"region", "eu-central-1"},
                                              {"endpoint", style["endpoint"]},
                                              {"bucket", style["bucket"]},
                                              {"pathStyle", style.value("pathStyle", "true")}}));
        const size_t before = service.seen().size();
        runTask(backend->downloadBytes(u"a/img(1)!*'~.png"_s));
        runTask(backend->uploadBytes(bodies[1], u"a/读书 笔记.json"_s));
        runTask(backend->listFiles(u"a"_s));
        const std::vector<SeenS3Request> seen = service.seen();
        // One download, one upload and two listing pages make four requests per style, eight in
        // all. The fixed indexes into `ourTargets` below count on this.
        ASSERT_EQ(seen.size(), before + 4);
        for (size_t i = before; i < seen.size(); ++i) {
            items.push_back(
                oracleItem(seen[i], service.endpoint(), seen[i].method == "PUT" ? bodies[1] : QByteArray()));
            ourHeaders.push_back(seen[i].authorization);
            ourTargets.push_back(seen[i].target);
        }
    }
    // In a path the slashes stay, while brackets, "!", "*" and the apostrophe are percent-encoded
    // and "~" is not. In the query value checked next, the slash becomes %2F too.
    EXPECT_EQ(ourTargets[0], "/notes/TvContent/a/img%281%29%21%2A%27~.png");
    EXPECT_TRUE(
        ourTargets[7].ends_with("&start-after=TvContent%2Fa%2Fit%27s%20%281%29%20%E4%B8%AD%20%E6%96%87.json"))
        << ourTargets[7];

    const nlohmann::json signedByBotocore = signWithBotocore(items);
    // When the script failed, this stops the test and shows its error text, before the loop would
    // index into something that is no array.
    ASSERT_TRUE(signedByBotocore.is_array()) << signedByBotocore.dump();
    ASSERT_EQ(signedByBotocore.size(), ourHeaders.size());
    // Entries are paired by index, so the script has to answer in the order of `items`, with one
    // entry for each request.
    for (size_t i = 0; i < ourHeaders.size(); ++i) {
        SCOPED_TRACE(items[i].dump());
        EXPECT_EQ(ourHeaders[i], signedByBotocore[i]["authorization"].get<std::string>());
        EXPECT_EQ(ourTargets[i], signedByBotocore[i]["target"].get<std::string>());
    }
}
