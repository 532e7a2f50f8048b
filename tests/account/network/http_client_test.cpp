/*
 * Exercises the HTTP client against local servers: where requests land, how replies are decoded,
 * which statuses count as failures, and how timeouts and size caps end a request. Requests are
 * coroutines that runTask drives to completion, so each test reads as sequential code. Failures
 * arrive as HttpFailure exceptions, which failureOf turns into values to inspect. The timing tests
 * depend on gaps between server delays, client limits and the asserted bounds, so these numbers
 * have to be changed together.
 */
#include "account/src/network/http_failure.h"
#include "account/src/network/http_host.h"
#include "tests/support/fake_account_server.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives each test its own network manager, fake account server and host, so scripted replies and
// recorded requests do not carry over between tests.
class HttpClientTest : public testing::Test {
protected:
    HttpClient& accountClient() { return host_.accountClient(); }

    // Runs `request` and gives the failure it ended with.
    static HttpFailure failureOf(QCoro::Task<HttpResponse> request)
    {
        // Only HttpFailure is caught. Any other exception passes through and fails the test, so an
        // unexpected error is not mistaken for the expected one.
        try {
            runTask(std::move(request));
        } catch (const HttpFailure& failure) {
            return failure;
        }
        // A request that succeeds must not look like a failure, so this throws a different type.
        throw std::logic_error("the request did not fail");
    }

    // The declaration order matters: host_ is built from network_ and server_, so both must come
    // before it. Members are destroyed in reverse, which ends host_ first.
    QNetworkAccessManager network_;
    FakeAccountServer server_;
    // The server's address ends with "/", as the build's does.
    HttpHost host_{network_, server_.baseUrl()};
};

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // Listening without naming a port lets the system pick a free one. Closing the probe
    // afterwards leaves a number where a connection attempt is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST_F(HttpClientTest, TheAccountClientPostsFormsDirectlyUnderTheServerRoot)
{
    server_.script("POST", "/app/config", FakeAccountReply::envelope(600, "ok", Json{{"a", 1}}));

    const HttpResponse response = runTask(accountClient().postForm(
        u"app/config"_s,
        {{u"appId"_s, u"1011"_s}, {u"deviceId"_s, std::nullopt}, {u"email"_s, u"a b@x.cn"_s}}));

    EXPECT_EQ(response.status, 200);
    ASSERT_NE(response.jsonObject(), nullptr);
    EXPECT_EQ((*response.jsonObject())["data"]["a"], 1);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/app/config");
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    // deviceId has no value, so its bare name is sent; in the email the space becomes "+" and the
    // "@" becomes %40.
    EXPECT_EQ(requests[0].body, "appId=1011&deviceId&email=a+b%40x.cn");
}

TEST_F(HttpClientTest, SlashLeadingPathsAndPutsReachTheSamePlace)
{
    server_.script("POST", "/feedback/list", FakeAccountReply::envelope(600));
    server_.script("PUT", "/account/updateNick", FakeAccountReply::envelope(600));
    // One path starts with a slash and the other does not; both must arrive with exactly one,
    // although the base address already ends with a slash.
    runTask(accountClient().postForm(u"/feedback/list"_s, {{u"appId"_s, u"1"_s}}));
    runTask(accountClient().putForm(u"account/updateNick"_s, {{u"nickname"_s, u"n"_s}}));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/feedback/list");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, "/account/updateNick");
}

TEST_F(HttpClientTest, DecodesJsonContentTypesAndHandsOtherBodiesOverAsText)
{
    // json tells whether the body should arrive parsed; otherwise it must come through unchanged
    // as text.
    struct Case {
        std::string contentType;
        std::string body;
        bool json;
    };
    // The content type decides, not the look of the body: the same {"code":600} is parsed under a
    // "+json" type but stays text under text/plain.
    const Case cases[] = {
        {"application/json; charset=utf-8", R"({"code":600})", true},
        {"text/json", R"({"code":600})", true},
        {"application/problem+json", R"({"code":600})", true},
        {"text/plain", R"({"code":600})", false},
        {"text/html", "<p>坏</p>", false},
    };
    for (const Case& c : cases) {
        // Queued for a single use, so each round gets its own reply from the same path.
        server_.scriptOnce("GET", "/probe", FakeAccountReply{200, c.body, c.contentType, {}, false});
        const HttpResponse response = runTask(accountClient().get(u"probe"_s));
        EXPECT_EQ(std::holds_alternative<Json>(response.body), c.json) << c.contentType;
        if (!c.json) {
            EXPECT_EQ(std::get<QString>(response.body), QString::fromStdString(c.body)) << c.contentType;
        }
    }
}

TEST_F(HttpClientTest, StatusesOutsideTheAcceptedRangeFailWithTheReply)
{
    server_.script("POST", "/account/login", FakeAccountReply::envelope(601, "坏请求", std::nullopt, 404));
    const HttpFailure failure = failureOf(accountClient().postForm(u"account/login"_s, {}));
    EXPECT_EQ(failure.kind(), HttpFailure::Kind::BadResponse);
    ASSERT_TRUE(failure.response());
    EXPECT_EQ(failure.response()->status, 404);
    // The body of a rejected reply is still decoded, because the error mapping takes the server's
    // msg from it.
    ASSERT_NE(failure.response()->jsonObject(), nullptr);
    EXPECT_EQ((*failure.response()->jsonObject())["msg"], "坏请求");
}

TEST_F(HttpClientTest, AStandaloneClientKeepsItsOwnHeadersAndStatusRule)
{
    FakeHttpServer plain;
    plain.on("GET", "/x", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_header("Connection", "close");
        response.set_content("gone", "text/plain");
    });
    // This client has its own base address, headers and status rule. Its rule accepts 404 and
    // nothing else, so the reply below comes back as a result where the account client would
    // throw.
    auto client = HttpHost::clientFor(network_, {.baseUrl = plain.url().toString(),
                                                 .connectTimeout = {},
                                                 .sendTimeout = {},
                                                 .receiveTimeout = {},
                                                 .totalTimeout = {},
                                                 .maxReplyBytes = {},
                                                 .headers = {{"X-Probe", "1"}},
                                                 .contentType = {},
                                                 .validateStatus = [](int status) {
                                                     return status == 404;
                                                 }});

    const HttpResponse response = runTask(client->get(u"/x"_s));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(std::get<QString>(response.body), u"gone"_s);
    EXPECT_EQ(plain.requests().at(0).header("X-Probe"), "1");
}

TEST_F(HttpClientTest, BrokenJsonInAnAcceptedReplyIsAFailure)
{
    server_.script("GET", "/probe", FakeAccountReply{200, "{not json", "application/json", {}, false});
    // The status 200 is accepted, so this is not a BadResponse: the failure comes from parsing the
    // body.
    EXPECT_EQ(failureOf(accountClient().get(u"probe"_s)).kind(), HttpFailure::Kind::Unknown);
}

// A network failure, which transports may try again (not an unknown one).
TEST_F(HttpClientTest, AConnectionDroppedAfterTheHeadersIsAConnectionError)
{
    FakeAccountReply dropped = FakeAccountReply::envelope(600, "ok");
    // The headers still go out before the connection is dropped, so the client has already seen
    // the start of a reply when the failure happens.
    dropped.dropConnection = true;
    server_.script("POST", "/app/config", dropped);
    EXPECT_EQ(failureOf(accountClient().postForm(u"app/config"_s, {})).kind(),
              HttpFailure::Kind::ConnectionError);
}

TEST_F(HttpClientTest, ARefusedConnectionIsAConnectionError)
{
    HttpHost nowhere(network_, u"http://127.0.0.1:%1/"_s.arg(closedPort()));
    EXPECT_EQ(failureOf(nowhere.accountClient().postForm(u"app/config"_s, {})).kind(),
              HttpFailure::Kind::ConnectionError);
}

TEST_F(HttpClientTest, AReplyThatKeepsTheClientWaitingTimesOut)
{
    FakeAccountReply slow = FakeAccountReply::envelope(600, "ok");
    // The reply is due after 1500 ms and the client gives up after 200 ms. The upper bound of 1000
    // ms lies between the two, so a client that waited for the reply would fail the check.
    slow.delay = 1500ms;
    server_.script("POST", "/app/config", slow);
    HttpClientOptions options = HttpHost::accountClientOptions(server_.baseUrl());
    options.receiveTimeout = 200ms;
    HttpClient impatient(network_, options);

    QElapsedTimer elapsed;
    elapsed.start();
    // The form has a field, so there is a body to send. Once it has gone out, the wait counts as
    // receiving, hence ReceiveTimeout.
    EXPECT_EQ(failureOf(impatient.postForm(u"app/config"_s, {{u"appId"_s, u"1011"_s}})).kind(),
              HttpFailure::Kind::ReceiveTimeout);
    EXPECT_LT(elapsed.elapsed(), 1000);

    // Without a body the request never reports going out: connecting and waiting share one limit.
    options.connectTimeout = 200ms;
    HttpClient bodiless(network_, options);
    elapsed.restart();
    const HttpFailure failure = failureOf(bodiless.postForm(u"app/config"_s, {}));
    EXPECT_TRUE(failure.kind() == HttpFailure::Kind::ConnectTimeout) << int(failure.kind());
    // The shared limit is the sum of both settings, 200 ms + 200 ms = 400 ms. The lower bound of
    // 350 ms leaves some slack for timers, yet would catch a client that stopped after only one of
    // them.
    EXPECT_GE(elapsed.elapsed(), 350);
    EXPECT_LT(elapsed.elapsed(), 1000);
}

// Serves "/trickle", one byte every 50 ms for at most `lasting`, and "/chunked" and "/sized",
// `size` bytes in 64 KiB pieces without and with a length.
class FeedingServer {
public:
    FeedingServer(std::chrono::milliseconds lasting, std::size_t size)
    {
        server_.on("GET", "/trickle", [lasting](const httplib::Request&, httplib::Response& response) {
            // The end is computed per request, so the time starts when the request arrives and not
            // when the server is built.
            const auto until = std::chrono::steady_clock::now() + lasting;
            response.set_chunked_content_provider("text/plain", [until](size_t, httplib::DataSink& sink) {
                if (std::chrono::steady_clock::now() >= until) {
                    // A chunked reply has no announced length, so the provider has to say when it
                    // is complete; otherwise it would be called again.
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(50ms);
                return sink.write("x", 1);
            });
        });
        // Writes the next piece; false when the client went away.
        const auto feed = [size](size_t offset, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, 'y');
            // The last piece is cut to what remains. With a size of 8 MiB there are 128 full
            // pieces; with 100 KiB the second piece would be 36 KiB.
            return sink.write(piece.data(), std::min(piece.size(), size - offset));
        };
        // feed and size are captured by value because the handlers run after the constructor has
        // returned.
        server_.on("GET", "/chunked", [feed, size](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                                                  [feed, size](size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= size) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return feed(offset, sink);
                                                  });
        });
        server_.on("GET", "/sized", [feed, size](const httplib::Request&, httplib::Response& response) {
            // The length is announced up front, so the library knows when the body is complete and
            // the provider needs no done() call.
            response.set_content_provider(
                size, "text/plain",
                [feed](size_t offset, size_t, httplib::DataSink& sink) { return feed(offset, sink); });
        });
    }

    QString url(const QString& path) const { return server_.url(path).toString(); }

private:
    FakeHttpServer server_;
};

TEST_F(HttpClientTest, AReplyTricklingInStopsAtTheWholeRequestDeadline)
{
    // The size is 0 because this test uses only the trickling path.
    FeedingServer server(5s, 0);
    HttpClientOptions options;
    // With a byte every 50 ms, a limit on waiting for data is not what should end this request. At
    // 3 s it is also well above the 800 ms total, so the two can be told apart by the elapsed
    // time.
    options.receiveTimeout = 3s;
    options.totalTimeout = 800ms;
    HttpClient client(network_, options);

    QElapsedTimer elapsed;
    elapsed.start();
    // Bytes keep coming for 5 s; only the whole request's deadline ends it sooner.
    EXPECT_EQ(failureOf(client.get(server.url(u"/trickle"_s))).kind(), HttpFailure::Kind::ReceiveTimeout);
    // 700 ms allows for timer slack below the 800 ms deadline; 3000 ms proves that the receive
    // limit was not what ended the request.
    EXPECT_GE(elapsed.elapsed(), 700);
    EXPECT_LT(elapsed.elapsed(), 3000);
}

TEST_F(HttpClientTest, AReplyPastItsCapFailsAsItArrivesWithOrWithoutALength)
{
    // 256 * 1024 is 262144, the number quoted in the failure detail below.
    constexpr qint64 cap = 256 * 1024;
    // 8 MiB is 32 times the cap, so a reply in either form passes it long before its end.
    FeedingServer server(0ms, 8u << 20);
    HttpClientOptions options;
    options.maxReplyBytes = cap;
    options.decodeBody = false;
    HttpClient client(network_, options);
    // Both forms must end alike: one announces its length in advance, while the other reveals its
    // size only as the bytes arrive.
    for (const QString& path : {u"/chunked"_s, u"/sized"_s}) {
        SCOPED_TRACE(path.toStdString());
        const HttpFailure failure = failureOf(client.get(server.url(path)));
        EXPECT_EQ(failure.kind(), HttpFailure::Kind::TooLarge);
        EXPECT_EQ(failure.detail(), u"reply larger than 262144 bytes"_s);
    }
    // Under a cap it keeps within, the same reply comes whole.
    options.maxReplyBytes = 64 << 20;
    HttpClient roomy(network_, options);
    EXPECT_GT(runTask(roomy.get(server.url(u"/chunked"_s))).bytes.size(), cap);
}

TEST(HttpHostTest, TheAccountClientWaitsFifteenSecondsToConnectAndToReceive)
{
    const HttpClientOptions options = HttpHost::accountClientOptions(u"https://a.test/"_s);
    // A slash is added even though the address already ends with one. joinUrl collapses the pair
    // when a path is appended.
    EXPECT_EQ(options.baseUrl, u"https://a.test//"_s);
    EXPECT_EQ(options.connectTimeout, 15s);
    EXPECT_EQ(options.receiveTimeout, 15s);
    // No send limit is set, which is not the same as a limit of zero.
    EXPECT_EQ(options.sendTimeout, std::nullopt);
    EXPECT_EQ(options.contentType, u"application/x-www-form-urlencoded"_s);
}
