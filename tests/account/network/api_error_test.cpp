/*
 * Pins how failed requests become errors with a type, an optional HTTP status and a message for
 * the user, and how the server's reply envelope is read. A table feeds hand-built failures through
 * ApiError::from; a later test obtains real ones from a fake server, so that the client's decoding
 * and the mapping are checked together. The envelope tests cover the code, message and data that a
 * reply carries.
 */
#include "account/src/network/api_error.h"
#include "account/src/network/api_response.h"
#include "account/src/network/http_failure.h"
#include "account/src/network/http_host.h"
#include "tests/support/fake_account_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = HttpFailure::Kind;

namespace {

// The body is decoded according to the content type, as the mapping needs: a msg can be taken from
// a reply decoded as JSON, while the same bytes sent as text/html yield plain text.
HttpFailure badResponse(int status, const QString& contentType, const QByteArray& body)
{
    return HttpFailure(Kind::BadResponse, u"status"_s,
                       HttpResponse{status, contentType, body, decodeBody(contentType, body)});
}

// One failure with the error expected from it. An empty text means that the toString() form is not
// compared with a literal for that case.
struct ErrorCase {
    const char* name;
    HttpFailure failure;
    ApiErrorType type;
    // Empty when the failure carries no HTTP status, as with timeouts. This differs from 0, which
    // is expected for a BadResponse without a reply.
    std::optional<int> http;
    QString msg;
    QString text;
};

} // namespace

TEST(ApiErrorTest, MapsEveryTransportFailure)
{
    const QString json = u"application/json"_s;
    // Statuses 400, 404 and 409 map to Business, 500 and 502 to Server. The message is the reply's
    // msg when there is one, even a number (42 becomes "42"); an empty msg or a body that is not
    // JSON falls back to the text naming the status. A cancelled request has an empty message, and
    // its toString() then drops the colon too.
    const ErrorCase cases[] = {
        {"connect timeout",
         HttpFailure(Kind::ConnectTimeout, {}),
         ApiErrorType::Timeout,
         {},
         u"请求超时，请稍后再试"_s,
         u"ApiError(timeout): 请求超时，请稍后再试"_s},
        {"send timeout",
         HttpFailure(Kind::SendTimeout, {}),
         ApiErrorType::Timeout,
         {},
         u"请求超时，请稍后再试"_s,
         {}},
        {"receive timeout",
         HttpFailure(Kind::ReceiveTimeout, {}),
         ApiErrorType::Timeout,
         {},
         u"请求超时，请稍后再试"_s,
         {}},
        {"bad certificate",
         HttpFailure(Kind::BadCertificate, {}),
         ApiErrorType::Network,
         {},
         u"网络证书异常，请稍后再试"_s,
         {}},
        {"404 with empty msg", badResponse(404, json, R"({"code":601,"msg":""})"), ApiErrorType::Business,
         404, u"请求失败（HTTP 404）"_s, u"ApiError(business, http=404): 请求失败（HTTP 404）"_s},
        {"400 with msg",
         badResponse(400, json, R"({"msg":"参数错误"})"),
         ApiErrorType::Business,
         400,
         u"参数错误"_s,
         {}},
        {"msg that is a number",
         badResponse(409, json, R"({"msg":42})"),
         ApiErrorType::Business,
         409,
         u"42"_s,
         {}},
        {"502 with text body",
         badResponse(502, u"text/html"_s, R"({"msg":"not json typed"})"),
         ApiErrorType::Server,
         502,
         u"请求失败（HTTP 502）"_s,
         {}},
        {"500 with msg",
         badResponse(500, json, R"({"msg":"服务繁忙"})"),
         ApiErrorType::Server,
         500,
         u"服务繁忙"_s,
         {}},
        {"no reply at all",
         HttpFailure(Kind::BadResponse, {}),
         ApiErrorType::Business,
         0,
         u"请求失败（HTTP 0）"_s,
         {}},
        {"cancelled",
         HttpFailure(Kind::Canceled, {}),
         ApiErrorType::Canceled,
         {},
         u""_s,
         u"ApiError(canceled)"_s},
        {"connection error with the network up",
         HttpFailure(Kind::ConnectionError, {}),
         ApiErrorType::Network,
         {},
         u"连不上账号服务器，请稍后再试"_s,
         {}},
        {"anything else",
         HttpFailure(Kind::Unknown, {}),
         ApiErrorType::Network,
         {},
         u"网络异常，请稍后再试"_s,
         u"ApiError(network): 网络异常，请稍后再试"_s},
    };
    for (const ErrorCase& c : cases) {
        // With the network reported as up, a connection error blames the account server; the
        // offline wording has its own test below.
        const ApiError error = ApiError::from(c.failure, /*networkUp=*/true);
        EXPECT_EQ(error.type(), c.type) << c.name;
        EXPECT_EQ(error.http(), c.http) << c.name;
        EXPECT_EQ(error.msg(), c.msg) << c.name;
        if (!c.text.isEmpty()) {
            EXPECT_EQ(error.toString(), c.text) << c.name;
        }
        // what() must hold the same text in UTF-8, since the messages contain Chinese characters.
        EXPECT_EQ(QString::fromUtf8(error.what()), error.toString()) << c.name;
    }
}

TEST(ApiErrorTest, AConnectionThatCannotBeMadeBlamesTheNetworkOnlyWhenThereIsNone)
{
    // The same failure kind as in the table, but with networkUp false: the type stays Network and
    // only the message changes.
    const ApiError offline = ApiError::from(HttpFailure(Kind::ConnectionError, {}), /*networkUp=*/false);
    EXPECT_EQ(offline.type(), ApiErrorType::Network);
    EXPECT_EQ(offline.msg(), u"网络不可用，请检查网络后重试"_s);
    // Other failures do not depend on it.
    EXPECT_EQ(ApiError::from(HttpFailure(Kind::ConnectTimeout, {}), false).msg(), u"请求超时，请稍后再试"_s);
}

TEST(ApiErrorTest, RealFailuresOfTheAccountServerGetTheirMessages)
{
    QNetworkAccessManager network;
    FakeAccountServer server;
    HttpHost host(network, server.baseUrl());
    // Both replies are queued for the same path and each is used once, in this order: the first
    // call below meets the 404, the second the 502.
    server.scriptOnce("POST", "/account/login", FakeAccountReply::envelope(601, "", std::nullopt, 404));
    server.scriptOnce("POST", "/account/login", FakeAccountReply::text("bad gateway", 502));

    // Sends one login request and converts its failure. Each call uses up one scripted reply, so
    // the order of the calls matters.
    const auto errorOf = [&]() -> ApiError {
        try {
            runTask(host.accountClient().postForm(u"account/login"_s, {}));
        } catch (const HttpFailure& failure) {
            return ApiError::from(failure);
        }
        // Reached when the request succeeds. Throwing fails the test instead of returning an error
        // that never happened.
        throw std::logic_error("no failure");
    };
    const ApiError notFound = errorOf();
    // The envelope's code 601 and its empty msg leave no trace: the status 404 provides both the
    // type and the text.
    EXPECT_EQ(notFound.toString(), u"ApiError(business, http=404): 请求失败（HTTP 404）"_s);
    const ApiError badGateway = errorOf();
    EXPECT_EQ(badGateway.type(), ApiErrorType::Server);
    EXPECT_EQ(badGateway.msg(), u"请求失败（HTTP 502）"_s);
}

TEST(ApiResponseTest, ReadsTheEnvelope)
{
    // Converts the data member. ApiResponse takes the converter as an argument, so the envelope
    // code does not need to know the type it carries.
    const auto asText = [](const Json& data) {
        return jsonString(&data);
    };

    // A missing code reads as -1, which keeps an empty object from passing as the success code
    // 600.
    const auto empty = ApiResponse<QString>::fromJson(Json::object(), asText);
    EXPECT_EQ(empty.code, -1);
    EXPECT_EQ(empty.msg, u""_s);
    EXPECT_FALSE(empty.data);

    // A code sent as text still counts: "600" is read as the number 600 and makes the response a
    // success.
    const auto textCode =
        ApiResponse<QString>::fromJson(Json::parse(R"({"code":"600","msg":"ok","data":7})"), asText);
    EXPECT_EQ(textCode.code, 600);
    EXPECT_TRUE(textCode.succeeded());
    EXPECT_EQ(textCode.msg, u"ok"_s);
    EXPECT_EQ(textCode.data, u"7"_s);

    // Null data leaves the optional empty instead of holding an empty string.
    const auto nullData = ApiResponse<QString>::fromJson(Json::parse(R"({"code":601,"data":null})"), asText);
    EXPECT_FALSE(nullData.data);
    EXPECT_FALSE(nullData.succeeded());
}
