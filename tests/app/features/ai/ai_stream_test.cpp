// Streamed chat requests against the fake chat service: what goes out, what comes back piece by
// piece, how a stream ends, fails and is cancelled.

#include "tests/app/features/ai/ai_test_support.h"
#include "tests/support/qt_printers.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every TEST_P body below runs once for each protocol, so its expectations must hold for both wire
// formats or branch on the parameter.
class AiStreamTest : public AiServiceFixture, public testing::WithParamInterface<AiProtocol> {};

// Wraps the same plain text in the event form of the protocol under test, so the parameterised
// tests can expect identical pieces from either one.
std::string pieceEvent(AiProtocol protocol, const std::string& piece)
{
    return protocol == AiProtocol::anthropic ? FakeChatReply::anthropicEvent(piece)
                                             : FakeChatReply::openAiEvent(piece);
}

// Gives the raw bytes that end an answer. The trailing blank line belongs to the marker, because a
// blank line is what closes an event in an event stream.
std::string endEvent(AiProtocol protocol)
{
    return protocol == AiProtocol::anthropic ? "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"
                                             : "data: [DONE]\n\n";
}

} // namespace

// Walks one stream through two gates: the first piece goes out at once, and each release() lets
// the fake send exactly one more write. Looking at the record between the gates shows that pieces
// are handed on as they come and not gathered until the end. Afterwards the recorded request is
// compared header by header and byte by byte.
TEST_P(AiStreamTest, EachPieceArrivesWhileTheStreamIsOpenAndTheRequestIsTheProtocols)
{
    const AiProtocol protocol = GetParam();
    fake_.script(FakeChatReply::stream()
                     .then(pieceEvent(protocol, "第一"))
                     .thenAfterRelease(pieceEvent(protocol, "第二"))
                     .thenAfterRelease(endEvent(protocol)));
    const AiChatMessages messages{{u"system"_s, u"规则"_s}, {u"user"_s, u"问题"_s}};
    std::unique_ptr<AiChatStream> stream = service_.streamChat(configFor(protocol), messages);
    // streamChat() only builds the request. Sending begins with start(), which listen() calls
    // after it has connected its slots.
    EXPECT_TRUE(fake_.requests().empty()) << "nothing goes out before the stream starts";
    const auto heard = listen(*stream);

    ASSERT_TRUE(waitFor([&] { return heard->pieces.size() == 1; }));
    // The request is still open on the service's side although a piece has been heard, so the
    // piece cannot have waited for the end of the answer.
    EXPECT_EQ(fake_.inFlight(), 1);
    EXPECT_FALSE(heard->done());
    fake_.release();
    ASSERT_TRUE(waitFor([&] { return heard->pieces.size() == 2; }));
    EXPECT_FALSE(heard->done());
    fake_.release();
    ASSERT_TRUE(waitFor([&] { return heard->done(); }));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in the list would otherwise split the macro argument.
    EXPECT_EQ(heard->pieces, (QStringList{u"第一"_s, u"第二"_s}));
    EXPECT_EQ(heard->finished, 1);
    EXPECT_FALSE(heard->failure);

    const std::vector<RecordedRequest> requests = fake_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    // The key travels in one header per protocol: bare in x-api-key for Anthropic, behind "Bearer
    // " in authorization for OpenAI. Each branch also expects the other header to read as empty,
    // so the key is not sent twice.
    const std::string key = kSecretKey.toStdString();
    if (protocol == AiProtocol::anthropic) {
        EXPECT_EQ(request.path, "/v1/messages");
        EXPECT_EQ(request.header("x-api-key"), key);
        EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
        EXPECT_EQ(request.header("authorization"), "");
        // The body is compared as text, so key order counts. Here the system message has left the
        // message list and become the top-level "system" key, and max_tokens is present although
        // the caller gave none.
        EXPECT_EQ(request.body, R"({"model":"model-x","max_tokens":8192,"stream":true,"temperature":0.3,)"
                                R"("system":"规则","messages":[{"role":"user","content":"问题"}]})");
    } else {
        EXPECT_EQ(request.path, "/v1/chat/completions");
        EXPECT_EQ(request.header("authorization"), "Bearer " + key);
        EXPECT_EQ(request.header("x-api-key"), "");
        // In this protocol the system message stays first in the list, and without a given limit
        // there is no max_tokens key at all.
        EXPECT_EQ(request.body, R"({"model":"model-x","messages":[{"role":"system","content":"规则"},)"
                                R"({"role":"user","content":"问题"}],"stream":true,"temperature":0.3})");
    }
}

// Cancels from outside, between two pieces. A cancelled stream is silent: it gives no further
// piece and no ended signal, so waiting for heard->done() after cancel() would only run into the
// timeout.
TEST_P(AiStreamTest, CancellingClosesTheConnectionAndSilencesTheStream)
{
    const AiProtocol protocol = GetParam();
    fake_.script(FakeChatReply::stream()
                     .then(pieceEvent(protocol, "一"))
                     .thenAfterRelease(pieceEvent(protocol, "二"))
                     .thenAfterRelease(endEvent(protocol)));
    std::unique_ptr<AiChatStream> stream = service_.streamChat(configFor(protocol), {{u"user"_s, u"问"_s}});
    const auto heard = listen(*stream);
    ASSERT_TRUE(waitFor([&] { return heard->pieces.size() == 1; }));

    stream->cancel();
    // The fake must have noticed the closed connection before the gates open. Otherwise the
    // released writes could still go to a live client, and the test would depend on timing.
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1 && fake_.inFlight() == 0; }, 10s,
                        "the fake seeing its client go"));
    // Opens both remaining gates, for the second piece and the end marker, so that nothing but the
    // cancellation keeps them from being heard.
    fake_.release(2);
    // Signals may still be queued at this point. Running the posted events first gives a late
    // piece its chance to show up before the record is checked.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(heard->pieces, QStringList{u"一"_s});
    EXPECT_EQ(heard->ended, 0);
}

// Cancels from inside the slot that receives a piece, while the stream is still working through
// the bytes it has read. The loop over those bytes has to notice the cancellation between two
// events, not just at the next read.
TEST_P(AiStreamTest, CancellingFromThePieceSlotStopsReadingAtOnce)
{
    const AiProtocol protocol = GetParam();
    // Both pieces in one write: the second is already read when the first is handed out.
    fake_.script(
        FakeChatReply::stream().then(pieceEvent(protocol, "一") + pieceEvent(protocol, "二")).heldOpen());
    std::unique_ptr<AiChatStream> stream = service_.streamChat(configFor(protocol), {{u"user"_s, u"问"_s}});
    QStringList heard;
    // Connected by hand instead of through listen(), because the slot itself has to cancel and
    // must be in place before start().
    QObject::connect(stream.get(), &AiChatStream::piece, stream.get(), [&](const QString& piece) {
        heard << piece;
        stream->cancel();
    });
    stream->start();
    // The reply is held open, so the fake does not end the exchange by itself; a client counted as
    // gone is the result of the cancel() in the slot.
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1; }));
    // The second piece arrived in the same write and was already in memory, yet it must not be
    // handed out.
    EXPECT_EQ(heard, QStringList{u"一"_s});
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, AiStreamTest,
                         testing::Values(AiProtocol::openaiCompatible, AiProtocol::anthropic),
                         [](const testing::TestParamInfo<AiProtocol>& info) {
                             // The returned text becomes part of the test's name. GoogleTest wants
                             // such names unique and free of spaces and punctuation, hence plain
                             // words.
                             return info.param == AiProtocol::anthropic ? std::string("anthropic")
                                                                        : std::string("openai");
                         });

namespace {

// One row of the byte-level test: what the service writes and what a listener must have heard when
// the stream is over.
struct ByteScript {
    const char* name;
    AiProtocol protocol;
    // Sent in order as separate writes. Where one string stops and the next begins is part of the
    // case, since lines and characters may be cut there.
    std::vector<std::string> writes;
    // The pieces expected in total, also for a failing row: what was heard before the failure
    // stays heard.
    QStringList pieces;
    // Absent: a normal end.
    std::optional<QString> failure = std::nullopt;
};

} // namespace

// Feeds raw bytes through the whole client and checks how it copes with odd framing. Three
// outcomes are told apart: input that is skipped (comments, event lines, data that is no JSON),
// input that fails the stream (broken UTF-8, an Anthropic error event), and a connection that
// closes without an end marker, which counts as a normal end.
TEST_F(AiServiceFixture, ScriptedBytesAcrossWrites)
{
    // Three bytes in UTF-8. The row that stops inside a character sends the first two of them and
    // then ends the reply.
    const std::string zhong = "\xe4\xb8\xad"; // 中
    const std::string piece = FakeChatReply::openAiEvent("中文");
    // Offset of the character's first byte plus one, so the first write ends after one byte of
    // three. This relies on the event holding raw UTF-8: if the text were escaped, find() would
    // give npos, the sum would wrap to 0 and nothing would be cut.
    const size_t cut = piece.find("\xe4\xb8\xad") + 1;
    const AiProtocol openai = AiProtocol::openaiCompatible;
    const AiProtocol anthropic = AiProtocol::anthropic;
    // Rows without a fourth value expect a normal end. The error event's own message does not
    // reach the listener: with "Overloaded" or with no message at all, the failure is the same
    // fixed server error sentence. An error object in an OpenAI stream, by contrast, is passed
    // over and the next piece still arrives.
    const ByteScript scripts[] = {
        {"a data line cut in two",
         openai,
         {"data: {\"choices\":[{\"del", "ta\":{\"content\":\"甲\"}}]}\n\n", "data: [DONE]\n\n"},
         {u"甲"_s}},
        {"a character cut in two",
         openai,
         {piece.substr(0, cut), piece.substr(cut), "data: [DONE]\n\n"},
         {u"中文"_s}},
        {"CRLF lines, comments, event lines",
         openai,
         {": keep-alive\r\n", "event: delta\r\n",
          "data: {\"choices\":[{\"delta\":{\"content\":\"乙\"}}]}\r\n\r\n", "data:[DONE]\r\n\r\n"},
         {u"乙"_s}},
        {"data that is no JSON is skipped",
         openai,
         {"data: {oops\n\n", FakeChatReply::openAiEvent("丙"), "data: [DONE]\n\n"},
         {u"丙"_s}},
        {"after [DONE] in the same write nothing is read",
         openai,
         {FakeChatReply::openAiEvent("丁") + "data: [DONE]\n\n" + FakeChatReply::openAiEvent("后")},
         {u"丁"_s}},
        {"no end marker ends normally, the last unbroken line dropped",
         openai,
         {FakeChatReply::openAiEvent("戊"), "data: {\"choices\":[{\"delta\":{\"content\":\"残\"}}]}"},
         {u"戊"_s}},
        // A chunk is decoded before its lines are read, whatever writes arrive together.
        {"malformed UTF-8 fails",
         openai,
         {"data: \xff\xfe\n\n", FakeChatReply::openAiEvent("己")},
         {},
         u"AI 回复的文字编码有误（不是有效的 UTF-8）"_s},
        {"the answer stops inside a character",
         openai,
         {FakeChatReply::openAiEvent("庚"), zhong.substr(0, 2)},
         {u"庚"_s},
         u"AI 回复的文字编码有误（不是有效的 UTF-8）"_s},
        {"anthropic error event with message",
         anthropic,
         {FakeChatReply::anthropicEvent("辛"),
          "event: error\ndata: "
          "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n",
          FakeChatReply::anthropicEvent("后")},
         {u"辛"_s},
         aiFailureSentence(AiFailureCause::serverError)},
        {"anthropic error event without message",
         anthropic,
         {"event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"x\"}}\n\n"},
         {},
         aiFailureSentence(AiFailureCause::serverError)},
        {"anthropic without message_stop ends normally",
         anthropic,
         {FakeChatReply::anthropicEvent("壬")},
         {u"壬"_s}},
        {"an OpenAI error object in the stream is skipped",
         openai,
         {"data: {\"error\":{\"message\":\"x\"}}\n\n", FakeChatReply::openAiEvent("癸"), "data: [DONE]\n\n"},
         {u"癸"_s}},
    };
    for (const ByteScript& script : scripts) {
        SCOPED_TRACE(script.name);
        FakeChatReply reply = FakeChatReply::stream();
        // then() adds to the reply in place, so the loop has to finish before the reply is handed
        // to the fake.
        for (const std::string& bytes : script.writes)
            reply.then(bytes);
        fake_.script(reply);
        std::unique_ptr<AiChatStream> stream =
            service_.streamChat(configFor(script.protocol), {{u"user"_s, u"问"_s}});
        const auto heard = listen(*stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
        EXPECT_EQ(heard->pieces, script.pieces);
        // Both sides are optional: an absent value demands that no failure was reported, not
        // merely that its text was empty.
        EXPECT_EQ(heard->failure, script.failure);
        // A stream ends either finished or failed. A row with a failure therefore expects a count
        // of 0, any other row exactly 1, which also catches a doubled signal.
        EXPECT_EQ(heard->finished, script.failure ? 0 : 1);
    }
}

// The end marker alone ends the stream, even though the service keeps the connection open and has
// another piece waiting. No messages are passed, since the request's content plays no part here.
TEST_F(AiServiceFixture, NothingAfterTheEndMarkerIsReadAndTheConnectionGoes)
{
    fake_.script(
        FakeChatReply::openAiPieces({"一"}).thenAfterRelease(FakeChatReply::openAiEvent("后")).heldOpen());
    std::unique_ptr<AiChatStream> stream = service_.streamChat(configFor(AiProtocol::openaiCompatible), {});
    const auto heard = listen(*stream);
    ASSERT_TRUE(waitFor([&] { return heard->done(); }));
    // The gate is not released and the reply is held open, so it is the client that has to close.
    // Without that, a service that lingers after its last event would keep the connection
    // occupied.
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1; }, 10s, "the client closing after [DONE]"));
    EXPECT_EQ(heard->pieces, QStringList{u"一"_s});
    EXPECT_EQ(heard->finished, 1);
}

// Checks both sides of a failed status: the listener gets a fixed sentence chosen by cause, while
// the service's own words go to the log only.
TEST_F(AiServiceFixture, FailedStatusesNameTheirCauseAndLogTheServicesText)
{
    struct Case {
        std::string body;
        int status;
        AiFailureCause cause;
        QString logged;
    };
    // An HTML error page as the body of a 501. Its cause is a wrong address and not a server
    // error, unlike the 500, 502 and 503 rows.
    const std::string page =
        "<!DOCTYPE html><html><head><title>Error response</title></head><body>"
        "<p>Error code: 501</p><p>Message: Unsupported method ('POST').</p></body></html>";
    // A 400 is split by its text: one about the model means the model is missing, any other here
    // is a plain refusal. The logged text falls back step by step: error.message, then "error" as
    // a string, then the error object as JSON, then the raw body, and for an empty body "HTTP
    // 500".
    const Case cases[] = {
        {R"({"error":{"message":"Invalid model","type":"invalid_request_error"}})", 400,
         AiFailureCause::modelMissing, u"status=400 error=Invalid model"_s},
        {R"({"error":{"message":"max_tokens too large"}})", 400, AiFailureCause::refused, u"max_tokens"_s},
        {R"({"error":"x"})", 500, AiFailureCause::serverError, u"status=500 error=x"_s},
        {R"({"error":{"code":7}})", 500, AiFailureCause::serverError, u"status=500 error={"_s},
        {"upstream exploded", 502, AiFailureCause::serverError, u"error=upstream exploded"_s},
        {"", 500, AiFailureCause::serverError, u"status=500 error=HTTP 500"_s},
        {R"({"detail":"no"})", 429, AiFailureCause::quota, u"status=429"_s},
        {R"({"error":null})", 503, AiFailureCause::serverError, u"status=503"_s},
        {page, 501, AiFailureCause::wrongAddress, u"Unsupported method ('POST')"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // All rows carry the same JSON label, even the plain text and the page, so the outcome
        // rests on the status and the body and not on the content type.
        fake_.script(FakeChatReply::whole(c.status, c.body, "application/json"));
        std::unique_ptr<AiChatStream> stream =
            service_.streamChat(configFor(AiProtocol::openaiCompatible), {});
        const auto heard = listen(*stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
        EXPECT_EQ(heard->failure, aiFailureSentence(c.cause));
        EXPECT_TRUE(heard->pieces.isEmpty());
        // The log is not reset between rows and logText() returns all of it. A new row needs a
        // fragment that no earlier row has logged, or it would pass on the older entry.
        EXPECT_TRUE(logText().contains(c.logged)) << logText().toStdString();
    }
    // A chunked error body is read whole as well.
    FakeChatReply chunkedError = FakeChatReply::stream().then(R"({"error":{"mess)").then(R"(age":"分块"}})");
    // stream() starts as a successful event stream, so the status and the label are overwritten
    // afterwards. The body is cut inside the key "message", so it parses only once both writes are
    // joined.
    chunkedError.status = 401;
    chunkedError.contentType = "application/json";
    fake_.script(chunkedError);
    std::unique_ptr<AiChatStream> stream = service_.streamChat(configFor(AiProtocol::openaiCompatible), {});
    const auto heard = listen(*stream);
    ASSERT_TRUE(waitFor([&] { return heard->done(); }));
    EXPECT_EQ(heard->failure, aiFailureSentence(AiFailureCause::wrongKey));
    EXPECT_TRUE(logText().contains(u"status=401 error=分块"_s));
}

// A service may ignore the wish for a stream and answer with one JSON object. Its text sits under
// "message" with no data line around it, so the stream finds no events, gives no pieces and still
// ends normally.
TEST_F(AiServiceFixture, AWholeJsonAnswerGivesNoPiecesAndCollectsAsEmpty)
{
    const std::string whole = R"({"choices":[{"message":{"role":"assistant","content":"整段"}}]})";
    fake_.script(FakeChatReply::whole(200, whole));
    std::unique_ptr<AiChatStream> stream = service_.streamChat(configFor(AiProtocol::openaiCompatible), {});
    const auto heard = listen(*stream);
    ASSERT_TRUE(waitFor([&] { return heard->done(); }));
    EXPECT_TRUE(heard->pieces.isEmpty());
    EXPECT_EQ(heard->finished, 1);

    // Scripted anew, as the first reply was used up by the stream above.
    fake_.script(FakeChatReply::whole(200, whole));
    // QString compares a null and an empty string as equal, so this accepts either.
    EXPECT_EQ(runTask(service_.collectChat(configFor(AiProtocol::openaiCompatible), {})), QString());
}

// A login page with status 200 would otherwise look like the harmless empty answer of the test
// above. All three ways to talk to the service must report it as a web page: stream, collected
// chat and connection test.
TEST_F(AiServiceFixture, ASignInPageAnsweredWithStatus200IsNoEmptyAnswer)
{
    // Starts with a line break and spaces on purpose, so the markup must be found behind leading
    // white space.
    const std::string page = "\n  <!DOCTYPE html><html><head><title>登录</title></head><body><form>"
                             "<input name=password></form></body></html>";
    // The first 20 bytes are the white space (3), the doctype (15) and "<h", so the opening html
    // tag is spread over two writes.
    FakeChatReply streamed = FakeChatReply::stream().then(page.substr(0, 20)).then(page.substr(20));
    streamed.contentType = "text/html";
    struct Case {
        const char* name;
        FakeChatReply reply;
    };
    // The last row is labelled as an event stream, so the content type alone cannot give the page
    // away and the body has to be looked at.
    const Case cases[] = {
        {"whole", FakeChatReply::whole(200, page, "text/html; charset=utf-8")},
        {"streamed", streamed},
        // A proxy that labels everything as the stream it was asked for.
        {"labelled as a stream", FakeChatReply::whole(200, page, "text/event-stream")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.script(c.reply);
        std::unique_ptr<AiChatStream> stream =
            service_.streamChat(configFor(AiProtocol::openaiCompatible), {});
        const auto heard = listen(*stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
        EXPECT_EQ(heard->failure, aiFailureSentence(AiFailureCause::webPage));
        EXPECT_EQ(heard->finished, 0);
    }
    EXPECT_TRUE(logText().contains(u"a web page instead of an answer, content-type=text/html"_s));

    fake_.script(FakeChatReply::whole(200, page, "text/html"));
    // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE covers
    // the case in which nothing is thrown.
    try {
        runTask(service_.collectChat(configFor(AiProtocol::anthropic), {}));
        ADD_FAILURE() << "a web page must fail the collected chat";
    } catch (const AiRequestError& error) {
        EXPECT_EQ(error.message(), aiFailureSentence(AiFailureCause::webPage));
    }

    // The connection test does not call a web page a working service either.
    fake_.script(FakeChatReply::whole(200, page, "text/html"));
    // Here the failure comes back as a value, with the sentence as its text, and not as an
    // exception like in collectChat().
    const AiConnectionTestResult tested =
        runTask(service_.testConnection(configFor(AiProtocol::openaiCompatible)));
    EXPECT_EQ(tested, (AiConnectionTestResult{false, aiFailureSentence(AiFailureCause::webPage)}));
}

// collectChat() runs a request to its end and returns the joined pieces. It asks for temperature
// 0.2, while streamChat() sends 0.3. A failure arrives as an AiRequestError with the same sentence
// a stream listener would get.
TEST_F(AiServiceFixture, CollectChatJoinsPiecesAtTemperatureTwoTenthsAndPassesFailuresOn)
{
    fake_.script(FakeChatReply::anthropicPieces({"你", "好"}));
    EXPECT_EQ(runTask(service_.collectChat(configFor(AiProtocol::anthropic), {{u"user"_s, u"嗨"_s}})),
              u"你好"_s);
    // back() is the latest request, the one just collected.
    EXPECT_NE(fake_.requests().back().body.find("\"temperature\":0.2"), std::string::npos);

    fake_.script(FakeChatReply::whole(500, R"({"error":{"message":"坏了"}})"));
    try {
        runTask(service_.collectChat(configFor(AiProtocol::openaiCompatible), {}));
        ADD_FAILURE() << "a failed status must fail the collected chat";
    } catch (const AiRequestError& error) {
        EXPECT_EQ(error.message(), aiFailureSentence(AiFailureCause::serverError));
    }
}

// The limit measures silence, not the total time: it starts again whenever something arrives.
TEST_F(AiServiceFixture, ACollectedChatWithASilenceLimitFailsWhenTheServiceStalls)
{
    // Chosen against the three pauses of 150 ms below: each is well under 400 ms, but together
    // they make 450 ms. A limit on the whole answer would cut the first request off.
    const std::chrono::milliseconds limit(400);
    const AiConfig config = configFor(AiProtocol::openaiCompatible);
    // Pieces that keep coming, each within the limit, end well though the whole takes longer.
    fake_.script(FakeChatReply::stream()
                     .then(FakeChatReply::openAiEvent("一"))
                     .thenAfter(std::chrono::milliseconds(150), FakeChatReply::openAiEvent("二"))
                     .thenAfter(std::chrono::milliseconds(150), FakeChatReply::openAiEvent("三"))
                     .thenAfter(std::chrono::milliseconds(150), "data: [DONE]\n\n"));
    EXPECT_EQ(runTask(service_.collectChat(config, {}, limit)), u"一二三"_s);

    // A piece, then nothing: the request ends once the limit has passed without a byte.
    fake_.script(FakeChatReply::stream().then(FakeChatReply::openAiEvent("一")).heldOpen());
    try {
        runTask(service_.collectChat(config, {}, limit));
        ADD_FAILURE() << "a stalled answer must fail";
    } catch (const AiRequestError& error) {
        // A stall has a sentence of its own, written out here because it is not compared with one
        // of the failure causes.
        EXPECT_EQ(error.message(), u"AI 服务长时间没有回应，请稍后再试"_s);
    }
    // Giving up must also close the connection, since the fake is holding it open. The first
    // request ended normally and is not counted, so the number is 1.
    ASSERT_TRUE(waitFor([&] { return fake_.clientsGone() == 1; }));
}

// Compares what the two special requests send with what the message builders return, so the
// wording is left to the tests of those builders. Explaining uses temperature 0.3, the outline
// 0.2.
TEST_F(AiServiceFixture, ExplainAndOutlineRequestsCarryTheirMessagesAndTemperatures)
{
    // One reply for all requests, as three streams are started below.
    fake_.scriptAll(FakeChatReply::openAiPieces({"好"}));
    const AiConfig config = configFor(AiProtocol::openaiCompatible);
    // Exactly at the limit. Together with the third entry, one character longer, it pins down both
    // sides of the border.
    const QString exact(AiService::kOutlineBodyLimit, u'字');
    // The streams are built here but started one after the other in the loop, so the fake records
    // the requests in the order of this list.
    const struct {
        std::unique_ptr<AiChatStream> stream;
        AiChatMessages messages;
        double temperature;
    } requests[] = {
        {service_.streamExplainText(config, u"题"_s, u"前"_s, u"词"_s, u"后"_s),
         AiService::explainMessages(u"题"_s, u"前"_s, u"词"_s, u"后"_s), 0.3},
        {service_.streamArticleOutline(config, u"题"_s, exact), AiService::outlineMessages(u"题"_s, exact),
         0.2},
        {service_.streamArticleOutline(config, u"题"_s, exact + u"尾"_s),
         AiService::outlineMessages(u"题"_s, exact + u"尾"_s), 0.2},
    };
    // Taken by reference because an entry owns its stream and cannot be copied.
    for (const auto& request : requests) {
        const auto heard = listen(*request.stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
        const nlohmann::ordered_json sent = nlohmann::ordered_json::parse(fake_.requests().back().body);
        EXPECT_EQ(sent["temperature"].get<double>(), request.temperature);
        // Only the messages are compared, so the model name "m" is a mere filler. Ordered JSON
        // keeps the keys as they were sent, which makes the order inside each message count as
        // well.
        EXPECT_EQ(sent["messages"].dump(),
                  AiService::buildOpenAiBody(request.messages, u"m"_s)["messages"].dump());
    }
    // The last request carries the body that is too long. Index 1 is the user message, after the
    // system prompt at 0.
    const std::string lastUser =
        nlohmann::json::parse(fake_.requests().back().body)["messages"][1]["content"];
    EXPECT_NE(lastUser.find("[注：正文已执行12000字符安全截断]"), std::string::npos);
    // Request 1 is the outline with the body exactly at the limit, which must go out without the
    // note.
    const std::string exactUser = nlohmann::json::parse(fake_.requests()[1].body)["messages"][1]["content"];
    EXPECT_EQ(exactUser.find("[注："), std::string::npos);
}

// A bad configuration is not reported by streamChat() itself. The stream is built as usual and
// fails through its signals once started, so callers need a single path for errors.
TEST_F(AiServiceFixture, FailuresBeforeAnyRequest)
{
    struct Case {
        const char* name;
        AiConfig config;
        QString failure;
    };
    // A key of blanks counts as no key. An address without a scheme and one with a scheme other
    // than http or https get the same sentence.
    const Case cases[] = {
        {"blank key", {u"  "_s, fake_.baseUrl(), u"m"_s, AiProtocol::openaiCompatible}, u"未配置 API Key"_s},
        {"no URL",
         {kSecretKey, u"api.example.com/v1"_s, u"m"_s, AiProtocol::openaiCompatible},
         u"服务地址无效，请填写以 https:// 或 http:// 开头的完整地址"_s},
        {"not http",
         {kSecretKey, u"ftp://127.0.0.1/v1"_s, u"m"_s, AiProtocol::anthropic},
         u"服务地址无效，请填写以 https:// 或 http:// 开头的完整地址"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AiChatStream> stream = service_.streamChat(c.config, {{u"user"_s, u"问"_s}});
        const auto heard = listen(*stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
        EXPECT_EQ(heard->failure, c.failure);
    }
    // Proves that the failures came from the checks and not from a reply.
    EXPECT_TRUE(fake_.requests().empty());
}

// Blank settings count as unset and are replaced by the defaults of the protocol, while the key is
// trimmed and kept.
TEST_F(AiServiceFixture, EmptyAddressAndModelTakeTheProtocolsDefaults)
{
    // The default addresses are outside: the stream is only built, never started.
    for (const AiProtocol protocol : {AiProtocol::openaiCompatible, AiProtocol::anthropic}) {
        const std::unique_ptr<AiChatStream> stream = service_.streamChat(
            {u" "_s + kSecretKey + u" "_s, u" "_s, u" "_s, protocol}, {{u"user"_s, u"问"_s}});
        // request() shows the prepared request of a stream that was not started, which keeps this
        // test off the network.
        const AiChatRequest& request = stream->request();
        EXPECT_EQ(request.endpoint.toString(),
                  AiService::normalizeEndpoint(AiConfig::defaultBaseUrlFor(protocol), protocol));
        EXPECT_EQ(request.model, AiConfig::defaultModelFor(protocol));
        EXPECT_EQ(request.apiKey, kSecretKey);
        // Looked for in the raw body, so the default must be in the bytes to be sent and not just
        // in the model field.
        const QByteArray model = "\"model\":\"" + AiConfig::defaultModelFor(protocol).toUtf8() + "\"";
        EXPECT_TRUE(request.body.contains(model));
    }
    EXPECT_TRUE(fake_.requests().empty());
}

// Covers three ways of getting no answer. A refused connection points to a wrong address, while a
// service that stays silent or cannot be reached counts as offline.
TEST_F(AiServiceFixture, ConnectionFailuresAndTheHeadLimit)
{
    // A second service on the same network access with limits of 400 ms, so the two rows that wait
    // for a timeout do not slow the tests down.
    AiService quick(network_, {.streamConnect = 400ms, .testConnect = 400ms});
    // Takes the connection but says nothing, so connecting succeeds and the limit must also cover
    // the wait for the answer's head.
    const SilentPort silent(SilentPort::Mode::AcceptsSilently);
    const SilentPort unreachable(SilentPort::Mode::NeverConnects);
    struct Case {
        const char* name;
        QString baseUrl;
        QString failure;
    };
    const Case cases[] = {
        {"refused", u"http://127.0.0.1:%1"_s.arg(refusedPort()),
         aiFailureSentence(AiFailureCause::wrongAddress)},
        {"no answer to the request", silent.baseUrl(), aiFailureSentence(AiFailureCause::offline)},
        {"no connection", unreachable.baseUrl(), aiFailureSentence(AiFailureCause::offline)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AiChatStream> stream =
            quick.streamChat(configFor(AiProtocol::openaiCompatible, c.baseUrl), {});
        const auto heard = listen(*stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
        EXPECT_EQ(heard->failure, c.failure);
    }
}

// The counterpart to the test above: once the answer has begun, the connect limit no longer
// applies, since a model may pause for long between two pieces.
TEST_F(AiServiceFixture, AStreamMayStallLongerThanTheHeadLimit)
{
    AiService quick(network_, {.streamConnect = 300ms, .testConnect = 300ms});
    // Only the second piece waits at a gate. The end marker follows it directly, so one release()
    // is enough to finish.
    fake_.script(FakeChatReply::stream()
                     .then(FakeChatReply::openAiEvent("先"))
                     .thenAfterRelease(FakeChatReply::openAiEvent("后"))
                     .then("data: [DONE]\n\n"));
    std::unique_ptr<AiChatStream> stream = quick.streamChat(configFor(AiProtocol::openaiCompatible), {});
    const auto heard = listen(*stream);
    ASSERT_TRUE(waitFor([&] { return heard->pieces.size() == 1; }));
    // Three head limits without a byte: the stream waits on (nothing else to wait for here).
    runEventLoopFor(900ms);
    EXPECT_FALSE(heard->done());
    fake_.release();
    ASSERT_TRUE(waitFor([&] { return heard->done(); }));
    EXPECT_EQ(heard->pieces, (QStringList{u"先"_s, u"后"_s}));
    EXPECT_EQ(heard->finished, 1);
}

// Runs two successes and two failures, then reads the log once. The key may show up only in masked
// form, whether it comes from the configuration or from the service's own text.
TEST_F(AiServiceFixture, TheLogNamesRequestAndOutcomeButNeverTheKey)
{
    // The four replies are queued first and used up in this order, one for each configuration in
    // the loop.
    fake_.script(FakeChatReply::openAiPieces({"一", "二二"}));
    fake_.script(FakeChatReply::openAiPieces({"三"}, /*done=*/false));
    fake_.script(FakeChatReply::whole(401, R"({"error":{"message":"bad key sk-test-SECRET-7f3a"}})"));
    fake_.script(FakeChatReply::anthropicPieces({}, false).then(
        "data: {\"type\":\"error\",\"error\":{\"message\":\"busy\"}}\n\n"));
    // The second address carries a query with a key of its own, which must not reach the log
    // either.
    const AiConfig configs[] = {
        configFor(AiProtocol::openaiCompatible),
        configFor(AiProtocol::openaiCompatible, fake_.baseUrl() + u"/v1?api_key=abc"_s),
        configFor(AiProtocol::openaiCompatible), configFor(AiProtocol::anthropic)};
    for (const AiConfig& config : configs) {
        std::unique_ptr<AiChatStream> stream = service_.streamChat(config, {{u"user"_s, u"问"_s}});
        const auto heard = listen(*stream);
        ASSERT_TRUE(waitFor([&] { return heard->done(); }));
    }
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"ai_explain_request: url="_s + fake_.baseUrl() +
                             u"/v1/chat/completions model=model-x protocol=openai key=...7f3a msgCount=1"_s));
    EXPECT_TRUE(log.contains(u"ai_explain_success: durationMs="_s));
    // 3 characters, from pieces of 1 and 2. The quote right after the number rules out the
    // "(stream end)" remark, which belongs to answers that close without an end marker, like the
    // second one.
    EXPECT_TRUE(log.contains(u" chars=3\""_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u" chars=1 (stream end)"_s));
    EXPECT_TRUE(log.contains(u"ai_explain_failure: status=401 error="_s));
    // The log keeps the service's word "busy", whereas the listener gets a fixed sentence.
    EXPECT_TRUE(log.contains(u"ai_explain_failure: stream error event busy"_s));
    EXPECT_FALSE(log.contains(u"api_key=abc"_s));
    // Even the service's own error text that echoes the key is logged masked.
    EXPECT_TRUE(log.contains(u"error=bad key ...7f3a"_s));
    EXPECT_FALSE(log.contains(kSecretKey));
}
