#include "account/src/cloud/transport/cloud_rate_limit.h"
#include "account/src/cloud/transport/foreign_reply.h"
#include "account/src/cloud/transport/storage_failure_cause.h"
#include "account/src/cloud/transport/storage_pause.h"
#include "account/src/cloud/transport/transport_failure.h"
#include "tests/support/qt_printers.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

HttpFailure withStatus(int status, const QString& detail)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, detail,
                       HttpResponse{status, {}, "<Error/>", QString()});
}

// What never shows: the query (tokens, signatures), the user info and the host.
void expectNoSecretIn(const QString& text)
{
    for (const QString& secret : {u"tok-SECRET"_s, u"s3cr3t"_s, u"deadbeefsig"_s, u"AKIDEXAMPLE"_s,
                                  u"alice"_s, u"storage.example.com"_s, u"?"_s, u"Authorization"_s})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in: " << text.toStdString();
}

} // namespace

TEST(TransportFailureTest, RendersMethodPathStatusAndReasonOnly)
{
    const QUrl presigned(
        u"https://storage.example.com/bucket/TvContent/articles/1.json?X-Amz-Algorithm=AWS4-HMAC-SHA256"
        "&X-Amz-Credential=AKIDEXAMPLE%2F20260101&X-Amz-Signature=deadbeefsig"_s);
    const QUrl baidu(u"https://storage.example.com/rest/2.0/xpan/file?method=list&access_token=tok-SECRET"_s);
    const QUrl dav(u"https://alice:s3cr3t@storage.example.com/dav/TvContent/a%20b.json"_s);

    const struct {
        QByteArray method;
        QUrl url;
        int status;
        QString text;
    } cases[] = {
        {"PUT", presigned, 429, u"PUT /bucket/TvContent/articles/1.json: HTTP 429 Too Many Requests"_s},
        {"GET", baidu, 503, u"GET /rest/2.0/xpan/file: HTTP 503 Service Unavailable"_s},
        {"PROPFIND", dav, 404, u"PROPFIND /dav/TvContent/a%20b.json: HTTP 404 Not Found"_s},
        {"MKCOL", dav, 409, u"MKCOL /dav/TvContent/a%20b.json: HTTP 409 Conflict"_s},
        {"GET", QUrl(u"https://storage.example.com"_s), 599, u"GET /: HTTP 599"_s},
    };
    for (const auto& [method, url, status, text] : cases) {
        // The client's own text holds the whole URL, as Qt's errorString() does.
        const HttpFailure raw =
            withStatus(status, u"Error transferring "_s + url.toString() + u" - server replied"_s);
        const HttpFailure rendered = transportFailure(method, url, raw);
        EXPECT_EQ(rendered.detail(), text);
        EXPECT_EQ(QString::fromUtf8(rendered.what()), text);
        expectNoSecretIn(rendered.detail());
        ASSERT_TRUE(rendered.response());
        EXPECT_EQ(rendered.response()->status, status) << "the status stays for the rate-limit check";
        EXPECT_EQ(rendered.kind(), HttpFailure::Kind::BadResponse);
    }
}

TEST(TransportFailureTest, KeepsTheWordsTheRetryAndRateLimitChecksRead)
{
    const QUrl url(u"https://alice:s3cr3t@storage.example.com/dav/x.json?access_token=tok-SECRET"_s);
    const auto lowered = [&url](const HttpFailure& failure) {
        return describeTransportFailure("GET", url, failure).toLower();
    };
    EXPECT_TRUE(lowered(withStatus(429, {})).contains(u" 429"_s));
    EXPECT_TRUE(lowered(withStatus(429, {})).contains(u"too many requests"_s));
    EXPECT_TRUE(lowered(withStatus(503, {})).contains(u" 503"_s));
    EXPECT_TRUE(lowered(withStatus(503, {})).contains(u"service unavailable"_s));
    EXPECT_TRUE(lowered(withStatus(504, {})).contains(u"504"_s));
    EXPECT_TRUE(lowered(withStatus(409, {})).contains(u"conflict"_s));
    EXPECT_TRUE(lowered(withStatus(404, {})).contains(u"not found"_s));
    EXPECT_FALSE(lowered(withStatus(500, {})).contains(u" 503"_s));

    const struct {
        HttpFailure::Kind kind;
        QString detail;
        QString text;
    } transportCases[] = {
        {HttpFailure::Kind::ConnectTimeout, u"request timed out"_s,
         u"GET /dav/x.json: connection timeout: request timed out"_s},
        {HttpFailure::Kind::ReceiveTimeout, u"request timed out"_s,
         u"GET /dav/x.json: receive timeout: request timed out"_s},
        {HttpFailure::Kind::SendTimeout, {}, u"GET /dav/x.json: send timeout"_s},
        {HttpFailure::Kind::ConnectionError, u"Connection refused"_s,
         u"GET /dav/x.json: connection error: Connection refused"_s},
        {HttpFailure::Kind::Unknown, u"Connection closed"_s,
         u"GET /dav/x.json: request failed: Connection closed"_s},
        {HttpFailure::Kind::BadCertificate, u"SSL handshake failed"_s,
         u"GET /dav/x.json: bad certificate: SSL handshake failed"_s},
        // A text of the network layer that holds the address is left out whole.
        {HttpFailure::Kind::Unknown, u"Error transferring "_s + url.toString() + u" - server replied: "_s,
         u"GET /dav/x.json: request failed"_s},
        {HttpFailure::Kind::ConnectionError, u"Host storage.example.com not found at alice@x"_s,
         u"GET /dav/x.json: connection error"_s},
    };
    for (const auto& [kind, detail, text] : transportCases) {
        const QString rendered = describeTransportFailure("GET", url, HttpFailure(kind, detail));
        EXPECT_EQ(rendered, text);
        expectNoSecretIn(rendered);
    }
}

TEST(StorageFailureCauseTest, NamesWhatTheStorageSaidInsteadOfAStatusNumber)
{
    const struct {
        std::exception_ptr failure;
        std::optional<QString> cause;
    } cases[] = {
        {std::make_exception_ptr(withStatus(503, u"x"_s)), u"云端服务繁忙（HTTP 503），请稍后再同步"_s},
        {std::make_exception_ptr(withStatus(429, u"x"_s)), u"云端请求过于频繁（HTTP 429），请稍后再同步"_s},
        {std::make_exception_ptr(withStatus(404, u"x"_s)), u"云端缺少该文件（HTTP 404）"_s},
        {std::make_exception_ptr(withStatus(401, u"x"_s)), u"云端拒绝了密码（HTTP 401），请检查账号和密码"_s},
        {std::make_exception_ptr(withStatus(403, u"x"_s)), u"云端拒绝访问（HTTP 403），请检查账号权限"_s},
        {std::make_exception_ptr(ForeignReplyError(ForeignReplyError::Kind::WebPage)),
         u"云端返回了网页而不是文件，可能需要先在浏览器里登录当前网络"_s},
        {std::make_exception_ptr(StoragePausedError(std::chrono::seconds(40))),
         u"云端服务繁忙，要求暂停访问，约 40 秒后再同步"_s},
        {std::make_exception_ptr(CloudRateLimitedException(3)),
         u"云盘限流（连续 3 次 429/503），已中止本轮，稍后自动续传"_s},
        // Causes the callers put in their own words.
        {std::make_exception_ptr(withStatus(502, u"x"_s)), std::nullopt},
        {std::make_exception_ptr(HttpFailure(HttpFailure::Kind::ConnectionError, u"refused"_s)),
         std::nullopt},
        {std::make_exception_ptr(std::runtime_error("disk")), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storageFailureCause(c.failure), c.cause);
}

TEST(RetryAfterTest, ReadsSecondsOrADateOfABusyReplyUpToTheLongestPause)
{
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 0), QTimeZone::utc());
    auto reply = [](int status, QByteArray value) {
        return HttpResponse{status, {}, {}, QString(), {{"Retry-After", value}}};
    };
    using std::chrono::milliseconds;
    const struct {
        HttpResponse reply;
        std::optional<milliseconds> wait;
    } cases[] = {
        {reply(503, "120"), milliseconds(120'000)},
        {reply(429, " 7 "), milliseconds(7'000)},
        {reply(503, "Thu, 15 Jan 2026 10:01:30 GMT"), milliseconds(90'000)},
        {reply(503, "Thu, 15 Jan 2026 09:00:00 GMT"), milliseconds(0)},
        {reply(503, "86400"), std::chrono::duration_cast<milliseconds>(StoragePauses::kLongestPause)},
        {reply(503, "soon"), std::nullopt},
        {reply(503, "-5"), std::nullopt},
        {reply(500, "120"), std::nullopt},
        {HttpResponse{503, {}, {}, QString()}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryAfterOf(c.reply, now), c.wait) << c.reply.headers.value(0).second.toStdString();
}
