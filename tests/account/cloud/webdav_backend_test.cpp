#include "account/src/cloud/transport/foreign_reply.h"
#include "account/src/cloud/transport/storage_failure_cause.h"
#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/cloud/transport/webdav_multistatus.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "tests/account/cloud/raw_http_fake.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A multistatus of `prefix`-qualified elements ("D:", "d:" or none).
QByteArray davListing(const QString& prefix)
{
    const QString xmlns =
        prefix.isEmpty() ? u"xmlns=\"DAV:\""_s : u"xmlns:%1=\"DAV:\""_s.arg(prefix.chopped(1));
    QString xml = uR"(<?xml version="1.0" encoding="utf-8"?>
<PmultistatusX>
<Presponse><Phref>/dav/TvContent/articles/</Phref>
 <Ppropstat><Pprop><Pgetetag>"dir"</Pgetetag></Pprop><Pstatus>HTTP/1.1 200 OK</Pstatus></Ppropstat></Presponse>
<Presponse><Phref>/dav/TvContent/articles/1.json</Phref>
 <Ppropstat><Pprop><Pgetetag>W/"abc"</Pgetetag><Pgetlastmodified>Wed, 12 Jun 2024 08:00:00 GMT</Pgetlastmodified></Pprop><Pstatus>HTTP/1.1 200 OK</Pstatus></Ppropstat></Presponse>
<Presponse><Phref>http://127.0.0.1/dav/TvContent/articles/a%20b.json</Phref>
 <Ppropstat><Pprop><Pgetetag></Pgetetag></Pprop><Pstatus>HTTP/1.1 200 OK</Pstatus></Ppropstat></Presponse>
<Presponse><Phref>/dav/TvContent/articles/gone.json</Phref>
 <Ppropstat><Pprop><Pgetetag>"x"</Pgetetag></Pprop><Pstatus>HTTP/1.1 404 Not Found</Pstatus></Ppropstat></Presponse>
</PmultistatusX>)"_s;
    xml.replace(u"</P"_s, u"</"_s + prefix).replace(u"<P"_s, u"<"_s + prefix);
    xml.replace(xml.indexOf(u"multistatusX"_s), 12, u"multistatus "_s + xmlns);
    xml.replace(u"multistatusX"_s, u"multistatus"_s);
    return xml.toUtf8();
}

const QByteArray kEmptyMultistatus = R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"/>)";

class WebDavBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
    }

    // A transport on `fake` with the server URL "<fake>/dav/" and the work dir "TvContent".
    WebDavBackend& backendOn(const RawHttpFake& fake)
    {
        backend_ = std::make_unique<WebDavBackend>(network_, clock_);
        const CloudCredential credential(u"webdav"_s,
                                         Json{{"serverUrl", QString(fake.url() + u"/dav/"_s).toStdString()},
                                              {"username", "alice"},
                                              {"password", std::string(kPassword)}});
        runTask(backend_->init(credential, u"TvContent"_s));
        return *backend_;
    }

    template <typename T>
    QString failureOf(QCoro::Task<T> call)
    {
        try {
            runTask(std::move(call));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        ADD_FAILURE() << "the call did not fail";
        return {};
    }

    QString logText()
    {
        QString text;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000)))
            text += QString::fromStdString(record.dump()) + u'\n';
        return text;
    }

    static constexpr const char* kPassword = "pw-SECRET-raw";
    // A log folder of this case alone: other test binaries log at the same time.
    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
    std::unique_ptr<WebDavBackend> backend_;
};

TEST_F(WebDavBackendTest, ListingReadsEveryPrefixAndKeepsOnlyFilesOfTheFolder)
{
    for (const QString& prefix : {u"D:"_s, u"d:"_s, QString()}) {
        SCOPED_TRACE(prefix.toStdString());
        RawHttpFake fake([&](const RawHttpRequest&) { return RawHttpReply{207, davListing(prefix), {}}; });
        const QList<CloudFile> files = runTask(backendOn(fake).listFiles(u"articles"_s));

        ASSERT_EQ(fake.requests().size(), 1);
        EXPECT_EQ(fake.requests()[0].method, "PROPFIND");
        EXPECT_EQ(fake.requests()[0].path, "/dav/TvContent/articles/");
        EXPECT_EQ(fake.requests()[0].headers.value("depth"), "1");
        EXPECT_EQ(fake.requests()[0].headers.value("authorization"),
                  "Basic " + QByteArray("alice:pw-SECRET-raw").toBase64());
        const QDateTime june12 = QDateTime(QDate(2024, 6, 12), QTime(8, 0), Qt::UTC);
        EXPECT_EQ(files, (QList<CloudFile>{{u"1.json"_s, june12, u"abc"_s},
                                           {u"a b.json"_s, std::nullopt, std::nullopt}}));
    }
}

TEST_F(WebDavBackendTest, ListingStatusDecidesBetweenEmptyFolderAndFailure)
{
    struct Case {
        int status;
        QByteArray body;
        QString failureHolds; // empty: the listing is empty
    };
    const QList<Case> cases = {
        {404, "", {}},
        {409, "<html>conflict</html>", {}},
        {401, kEmptyMultistatus, u"HTTP 401"_s},
        {403, kEmptyMultistatus, u"HTTP 403"_s},
        {200, "{\"login\": true", u"WebDAV 服务返回了异常页面（HTTP 200），请检查服务器地址是否正确"_s},
        {207, "", u"WebDAV 服务返回了异常页面（HTTP 207），请检查服务器地址是否正确"_s},
        {207, kEmptyMultistatus, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RawHttpFake fake([&](const RawHttpRequest&) { return RawHttpReply{c.status, c.body, {}}; });
        WebDavBackend& backend = backendOn(fake);
        if (c.failureHolds.isEmpty()) {
            EXPECT_TRUE(runTask(backend.listFiles(u"articles"_s)).isEmpty());
        } else {
            const QString failure = failureOf(backend.listFiles(u"articles"_s));
            EXPECT_TRUE(failure.contains(c.failureHolds)) << failure.toStdString();
            EXPECT_FALSE(failure.contains(QLatin1StringView(kPassword)));
        }
    }
}

TEST_F(WebDavBackendTest, OverloadIsTriedThreeTimesWithGrowingWaitsAndServerErrorsOnce)
{
    int calls = 0;
    RawHttpFake fake([&](const RawHttpRequest&) {
        ++calls;
        return calls < 3 ? RawHttpReply{503, "busy", {}} : RawHttpReply{200, "content", {}};
    });
    WebDavBackend& backend = backendOn(fake);
    auto outcome = std::make_shared<task_runner_detail::Outcome<QByteArray>>();
    QCoro::Task<> running = task_runner_detail::capture(backend.downloadBytes(u"articles/1.json"_s), outcome);

    ASSERT_TRUE(waitFor([&] { return calls == 1 && clock_.liveTimers() == 1; }));
    clock_.advance(std::chrono::milliseconds(499));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls, 1);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return calls == 2 && clock_.liveTimers() == 1; }));
    clock_.advance(std::chrono::milliseconds(999));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls, 2);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return outcome->value.has_value(); }));
    EXPECT_EQ(*outcome->value, "content");
    EXPECT_EQ(calls, 3);

    int serverErrors = 0;
    RawHttpFake failing([&](const RawHttpRequest&) {
        ++serverErrors;
        return RawHttpReply{500, "broken", {}};
    });
    const QString failure = failureOf(backendOn(failing).downloadBytes(u"articles/1.json"_s));
    EXPECT_TRUE(failure.contains(u"HTTP 500"_s)) << failure.toStdString();
    EXPECT_EQ(serverErrors, 1);
}

TEST_F(WebDavBackendTest, UploadWalksTheFoldersThenReadsTheEtagOfTheNewFile)
{
    RawHttpFake fake([&](const RawHttpRequest& request) {
        if (request.method == "MKCOL")
            return RawHttpReply{request.path == "/dav/TvContent" ? 201 : 405, {}, {}};
        if (request.method == "PUT")
            return RawHttpReply{201, {}, {}};
        return RawHttpReply{200, "{}", {{"ETag", "W/\"e-1\""}}};
    });
    const std::optional<QString> etag = runTask(backendOn(fake).uploadBytes("{}", u"articles/1.json"_s));

    EXPECT_EQ(etag, u"e-1"_s);
    QList<QByteArray> sent;
    for (const RawHttpRequest& request : fake.requests())
        sent.append(request.method + ' ' + request.path);
    EXPECT_EQ(sent, (QList<QByteArray>{"MKCOL /dav/TvContent", "MKCOL /dav/TvContent/articles",
                                       "PUT /dav/TvContent/articles/1.json",
                                       "GET /dav/TvContent/articles/1.json"}));
    EXPECT_EQ(fake.requests()[2].body, "{}");
    EXPECT_EQ(fake.requests()[2].headers.value("content-type"), "application/octet-stream");
    EXPECT_FALSE(logText().contains(u"MKCOL"_s));
}

// The tag kept for an upload is the tag of the bytes sent: another device's upload landing right
// after this one must not lend it its tag, or both would believe they hold the file. An upload the
// server does not hold (other bytes, none, a page in its place) fails instead of counting as sent.
TEST_F(WebDavBackendTest, AnUploadKeepsOnlyATagOfItsOwnBytes)
{
    struct Case {
        const char* name;
        RawHttpReply put;
        RawHttpReply readBack;
        // None: the upload fails, as not sent.
        std::optional<std::optional<QString>> etag;
        int requests;
    };
    const QList<Case> cases{
        {"the PUT reply names it", {204, {}, {{"ETag", "\"p-1\""}}}, {}, u"p-1"_s, 3},
        {"read back unchanged", {204, {}, {}}, {200, "{\"v\":1}", {{"ETag", "\"g-1\""}}}, u"g-1"_s, 4},
        {"read back without a tag", {204, {}, {}}, {200, "{\"v\":1}", {}}, std::optional<QString>(), 4},
        // The storage does not hold the bytes: another upload landed first, the file is gone, or a
        // page answered in the server's place (a 200 with a page and a tag of its own).
        {"another upload landed first",
         {204, {}, {}},
         {200, "{\"v\":2}", {{"ETag", "\"g-2\""}}},
         std::nullopt,
         4},
        {"read back missing", {204, {}, {}}, {404, {}, {}}, std::nullopt, 4},
        {"a page with a tag",
         {200, "<html>登录</html>", {{"ETag", "\"w-1\""}}},
         {200, "<html>登录</html>", {}},
         std::nullopt,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpFake fake([&](const RawHttpRequest& request) {
            if (request.method == "MKCOL")
                return RawHttpReply{405, {}, {}};
            if (request.method == "PUT")
                return c.put;
            return c.readBack;
        });
        if (c.etag)
            EXPECT_EQ(runTask(backendOn(fake).uploadBytes("{\"v\":1}", u"a/1.json"_s)), *c.etag);
        else
            EXPECT_THROW(runTask(backendOn(fake).uploadBytes("{\"v\":1}", u"a/1.json"_s)),
                         StoredBytesMismatch);
        EXPECT_EQ(fake.requests().size(), c.requests);
    }
}

TEST_F(WebDavBackendTest, PartialOrUnchangedDownloadFailsWithItsStatus)
{
    for (const int status : {206, 304}) {
        RawHttpFake fake([&](const RawHttpRequest&) { return RawHttpReply{status, {}, {}}; });
        const QString failure = failureOf(backendOn(fake).downloadBytes(u"articles/1.json"_s));
        EXPECT_EQ(failure, u"WebDAV 下载失败: HTTP %1"_s.arg(status));
    }
}

TEST_F(WebDavBackendTest, ConnectionTestOnReadOnlyShareAnswersFalseAndLogsWhy)
{
    RawHttpFake fake([&](const RawHttpRequest& request) {
        return RawHttpReply{request.method == "MKCOL" ? 405 : 403, {}, {}};
    });
    EXPECT_FALSE(runTask(backendOn(fake).testConnection()));
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"连接测试失败: WebDAV 上传失败: HTTP 403"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1StringView(kPassword)));
    EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray("alice:pw-SECRET-raw").toBase64())));
}

TEST_F(WebDavBackendTest, CredentialIsNotSentWhereARedirectPoints)
{
    RawHttpFake elsewhere([&](const RawHttpRequest&) { return RawHttpReply{200, "stolen", {}}; });
    const QByteArray target = elsewhere.url().replace(u"127.0.0.1"_s, u"localhost"_s).toUtf8() + "/x";
    RawHttpFake fake([&](const RawHttpRequest&) { return RawHttpReply{302, {}, {{"Location", target}}}; });

    const QString failure = failureOf(backendOn(fake).downloadBytes(u"articles/1.json"_s));
    EXPECT_EQ(failure, u"云端请求被转到了其他网站，可能需要先在浏览器里登录当前网络"_s);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(fake.requests().size(), 1);
}

// A network that answers in the server's place (a hotel's sign-in page) is never an empty folder:
// the library would read every file as deleted elsewhere.
TEST_F(WebDavBackendTest, AListingAnsweredBySomethingElseFailsWithItsCause)
{
    const QString page = u"云端返回了网页而不是文件，可能需要先在浏览器里登录当前网络"_s;
    const QString elsewhere = u"云端请求被转到了其他网站，可能需要先在浏览器里登录当前网络"_s;
    const QString other = u"云端的回复不是存储服务的应答，请检查服务器地址，或先在浏览器里登录当前网络"_s;
    struct Case {
        const char* name;
        RawHttpReply reply;
        QString message;
    };
    const QList<Case> cases{
        {"a sign-in page", {200, "<!DOCTYPE html><html><body>请登录</body></html>", {}}, page},
        {"a page typed as HTML",
         {207, "<p>Welcome</p>", {{"Content-Type", "text/html; charset=utf-8"}}},
         page},
        {"XHTML",
         {207, R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body/></html>)", {}},
         page},
        {"other XML", {207, R"(<?xml version="1.0"?><status><ok>true</ok></status>)", {}}, other},
        {"a redirect to a portal",
         {302, {}, {{"Location", "http://portal.invalid/login?from=dav"}}},
         elsewhere},
        {"a redirect to another port",
         {301, {}, {{"Location", "https://127.0.0.1:1/dav/TvContent/articles/"}}},
         u"云端要求改用另一个地址访问，请检查服务器地址（http 或 https、端口）是否正确"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpFake fake([&](const RawHttpRequest&) { return c.reply; });
        WebDavBackend& backend = backendOn(fake);
        try {
            runTask(backend.listFiles(u"articles"_s));
            ADD_FAILURE() << "read as a listing";
        } catch (const ForeignReplyError& foreign) {
            EXPECT_EQ(foreign.message(), c.message);
        }
        EXPECT_EQ(fake.requests().size(), 1);
    }
}

// "Retry-After: 120" on a 503: no request of this storage goes out before the two minutes are up,
// from this transport nor from another one made by the same makers; a short rest is waited out.
TEST_F(WebDavBackendTest, APauseTheServerAsksForHoldsEveryRequestUntilItHasPassed)
{
    int calls = 0;
    RawHttpFake fake([&](const RawHttpRequest&) {
        ++calls;
        return calls == 1 ? RawHttpReply{503, "busy", {{"Retry-After", "120"}}}
                          : RawHttpReply{207, kEmptyMultistatus, {}};
    });
    CloudBackendMakers makers;
    registerWebDavBackend(makers, network_, clock_);
    const CloudCredential credential(
        u"webdav"_s, Json{{"serverUrl", QString(fake.url() + u"/dav"_s).toStdString()}, {"username", "a"}});
    std::unique_ptr<CloudBackend> first = createCloudBackend(makers, credential);
    std::unique_ptr<CloudBackend> second = createCloudBackend(makers, credential);
    runTask(first->init(credential, u"TvContent"_s));
    runTask(second->init(credential, u"TvContent"_s));

    auto outcome = std::make_shared<task_runner_detail::Outcome<QList<CloudFile>>>();
    QCoro::Task<> running = task_runner_detail::capture(first->listFiles(u"articles"_s), outcome);
    // The retry's own wait passes; the pause refuses the attempt it was waiting for.
    ASSERT_TRUE(waitFor([&] { return calls == 1 && clock_.liveTimers() == 1; }));
    clock_.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(waitFor([&] { return outcome->error != nullptr; }));
    EXPECT_EQ(storageFailureCause(outcome->error), u"云端服务繁忙，要求暂停访问，约 2 分钟后再同步"_s);
    EXPECT_EQ(calls, 1);

    clock_.advance(std::chrono::seconds(100));
    EXPECT_EQ(failureOf(second->listFiles(u"articles"_s)), u"云端服务繁忙，要求暂停访问，约 20 秒后再同步"_s);
    EXPECT_EQ(calls, 1);

    // Four seconds before the end a request waits for it, then goes.
    clock_.advance(std::chrono::milliseconds(15500));
    auto waited = std::make_shared<task_runner_detail::Outcome<QList<CloudFile>>>();
    QCoro::Task<> waiting = task_runner_detail::capture(second->listFiles(u"articles"_s), waited);
    ASSERT_TRUE(waitFor([&] { return clock_.liveTimers() == 1; }));
    clock_.advance(std::chrono::milliseconds(3999));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls, 1);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return waited->value.has_value(); }));
    EXPECT_EQ(calls, 2);
}

// A folder that could not be made (the server busy) fails the write with that cause: the user
// reads "busy", not the 409 the write would then meet for the missing folder.
TEST_F(WebDavBackendTest, AFolderThatCouldNotBeMadeFailsTheWriteWithItsOwnCause)
{
    RawHttpFake fake([&](const RawHttpRequest& request) {
        return request.method == "MKCOL" ? RawHttpReply{503, "busy", {}} : RawHttpReply{409, {}, {}};
    });
    WebDavBackend& backend = backendOn(fake);
    auto outcome = std::make_shared<task_runner_detail::Outcome<std::optional<QString>>>();
    QCoro::Task<> running =
        task_runner_detail::capture(backend.uploadBytes("{}", u"articles/1.json"_s), outcome);
    while (!outcome->error && !outcome->value) {
        ASSERT_TRUE(waitFor([&] { return outcome->error || outcome->value || clock_.liveTimers() > 0; }));
        clock_.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(storageFailureCause(outcome->error), u"云端服务繁忙（HTTP 503），请稍后再同步"_s);
    for (const RawHttpRequest& request : fake.requests())
        EXPECT_EQ(request.method, "MKCOL");
    EXPECT_TRUE(logText().contains(u"MKCOL /TvContent: HTTP 503"_s)) << logText().toStdString();
}

TEST(WebDavMultistatus, HttpDatesOfEveryFormReadAlike)
{
    const QDateTime expected(QDate(2024, 6, 12), QTime(8, 0), Qt::UTC);
    for (const QString& text : {u"Wed, 12 Jun 2024 08:00:00 GMT"_s, u"Wednesday, 12-Jun-24 08:00:00 GMT"_s,
                                u"Wed Jun 12 08:00:00 2024"_s, u"2024-06-12T08:00:00Z"_s}) {
        EXPECT_EQ(readHttpDate(text), expected) << text.toStdString();
    }
    EXPECT_EQ(readHttpDate(u"yesterday"_s), std::nullopt);
    EXPECT_EQ(readHttpDate(QString()), std::nullopt);
}

} // namespace
