// The connection test of the AI settings against the fake chat service.

#include "tests/app/features/ai/ai_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST_F(AiServiceFixture, ConnectionTestSendsATinyUnstreamedRequest)
{
    // One scripted reply serves both protocols: a 200 with no choices in it is enough for success,
    // and the Anthropic test accepts it too.
    fake_.scriptAll(FakeChatReply::whole(200, R"({"choices":[]})"));
    const AiConnectionTestResult openai =
        runTask(service_.testConnection(configFor(AiProtocol::openaiCompatible)));
    const AiConnectionTestResult anthropic =
        runTask(service_.testConnection(configFor(AiProtocol::anthropic)));
    EXPECT_EQ(openai, (AiConnectionTestResult{true, u"连接成功！模型响应正常。"_s}));
    EXPECT_EQ(anthropic, openai);

    const std::vector<RecordedRequest> requests = fake_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    // Whole bodies are compared, so the key order counts. The protocols also differ in the token
    // limit, 5 here and 8 for Anthropic.
    EXPECT_EQ(
        requests[0].body,
        R"({"model":"model-x","messages":[{"role":"user","content":"Hi"}],"stream":false,"max_tokens":5})");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + kSecretKey.toStdString());
    EXPECT_EQ(requests[1].path, "/v1/messages");
    EXPECT_EQ(
        requests[1].body,
        R"({"model":"model-x","max_tokens":8,"stream":false,"messages":[{"role":"user","content":"Hi"}]})");
    EXPECT_EQ(requests[1].header("x-api-key"), kSecretKey.toStdString());
    EXPECT_EQ(requests[1].header("anthropic-version"), "2023-06-01");
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("accept"), "");
        EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8");
    }
}

TEST_F(AiServiceFixture, ConnectionTestFailureTexts)
{
    struct Case {
        int status;
        std::string body;
        AiFailureCause cause;
        // A piece of text expected in the log; the result itself carries only the sentence for the
        // cause.
        QString logged;
    };
    // The status alone does not decide the cause. A 404 with a JSON error means a missing model,
    // but with an HTML page a wrong address; an HTML 501 is a wrong address too, while a JSON 500
    // is a server error. A plain text body is logged as it stands, and a null message leaves the
    // logged error empty.
    const Case cases[] = {
        {401, R"({"error":{"message":"Incorrect API key"}})", AiFailureCause::wrongKey,
         u"Incorrect API key"_s},
        {404, R"({"error":{"message":"no such model"}})", AiFailureCause::modelMissing, u"no such model"_s},
        {404, "<html><body>Not Found</body></html>", AiFailureCause::wrongAddress,
         u"<html><body>Not Found"_s},
        {501, "<html><h1>Unsupported method ('POST')</h1></html>", AiFailureCause::wrongAddress,
         u"Unsupported method"_s},
        {500, R"({"error":{"message":"内部错误"}})", AiFailureCause::serverError, u"内部错误"_s},
        {503, "Service Unavailable", AiFailureCause::serverError, u"status=503 error=Service Unavailable"_s},
        {429, R"({"error":{"message":null}})", AiFailureCause::quota, u"status=429 error="_s},
        {402, R"({"error":{"message":"Insufficient Balance"}})", AiFailureCause::quota,
         u"Insufficient Balance"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fake_.script(FakeChatReply::whole(c.status, c.body));
        EXPECT_EQ(runTask(service_.testConnection(configFor(AiProtocol::openaiCompatible))),
                  (AiConnectionTestResult{false, aiFailureSentence(c.cause)}));
        // The loop does not clear the log between cases, so each expected text has to differ from
        // what earlier cases logged.
        EXPECT_TRUE(logText().contains(c.logged)) << "the technical text goes to the log";
    }
}

TEST_F(AiServiceFixture, ConnectionTestWithoutKeyOrConnection)
{
    AiConfig blank = configFor(AiProtocol::openaiCompatible);
    // Spaces alone count as no key, and the test ends before a request is sent.
    blank.apiKey = u"   "_s;
    EXPECT_EQ(runTask(service_.testConnection(blank)),
              (AiConnectionTestResult{false, u"请先输入 API Key"_s}));
    EXPECT_TRUE(fake_.requests().empty());

    // A refused connection is reported as a wrong address, unlike the silent port below, which
    // counts as offline.
    EXPECT_EQ(runTask(service_.testConnection(
                  configFor(AiProtocol::anthropic, u"http://127.0.0.1:%1"_s.arg(refusedPort())))),
              (AiConnectionTestResult{false, aiFailureSentence(AiFailureCause::wrongAddress)}));
    EXPECT_TRUE(logText().contains(u"connection test: no answer: 连接被拒绝"_s));

    // The 400 ms limits keep the wait for an answer that does not come short.
    AiService quick(network_, {.streamConnect = 400ms, .testConnect = 400ms});
    const SilentPort silent;
    EXPECT_EQ(runTask(quick.testConnection(configFor(AiProtocol::openaiCompatible, silent.baseUrl()))),
              (AiConnectionTestResult{false, aiFailureSentence(AiFailureCause::offline)}));

    // An address that is no URL is thrown as an error rather than returned as a failed result, so
    // a caller has to handle both.
    EXPECT_THROW(runTask(service_.testConnection(configFor(AiProtocol::openaiCompatible, u"not a url"_s))),
                 AiRequestError);
}
