/*
 * Runs a parse service against fake HTTP servers in the same process and checks the article it
 * returns, the requests the servers saw and the records it logged. A test first gives `api_` or
 * `jike_` its reply, then runs parse() to its end with runTask, and only then reads the recorded
 * requests or the log. A link to a Jike post or repost is read from Jike directly and goes to the
 * parse API only when that read fails; with a parse server set, other links go straight to it.
 * Failures surface as a ParseException, and the checks compare its wording.
 */
#include "app/features/library/jike_post.h"
#include "app/features/library/parse_service.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/fake_parse_service.h"
#include "tests/support/qt_printers.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <gmock/gmock.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The order of the members matters: C++ builds them top to bottom and destroys them bottom to top.
// The servers must exist before `service_` asks for their addresses, and `service_` must be gone
// before the network manager it was given.
class ParseServiceTest : public testing::Test, public LoggedTest {
protected:
    // The body runs once every member is built, so the home and the clock that startLog needs are
    // already there.
    ParseServiceTest() { startLog(clock_); }

    // Reads the addresses of both fakes, so it may only be called once they are built. The
    // defaults are long enough for prompt replies; a test about time limits passes a short value
    // for just the server it slows down.
    ParseServiceOptions options(std::chrono::milliseconds apiTimeout = 30s,
                                std::chrono::milliseconds jikeTimeout = 10s)
    {
        // The values are matched by position, so they must follow the order of the fields in
        // ParseServiceOptions. The reply size cap is not given here and keeps its default.
        return ParseServiceOptions{api_.baseUrl(), jike_.baseUrl(), apiTimeout, jikeTimeout};
    }

    // The message of the ParseException that parsing `url` fails with.
    static QString failureOf(ParseService& service, const QString& url)
    {
        // Only a ParseException counts as the expected failure. An exception of another type
        // leaves this method and fails the test by itself.
        try {
            runTask(service.parse(url));
        } catch (const ParseException& e) {
            // what() must be the bare message behind the type's name. The check sits here so that
            // each failing parse that goes through this helper also covers it.
            EXPECT_EQ(QString::fromUtf8(e.what()), u"ParseException: "_s + e.msg());
            return e.msg();
        }
        // Records the failure without stopping the test, then hands back an empty text.
        ADD_FAILURE() << "parsing " << url.toStdString() << " did not fail";
        return {};
    }

    // `code` is Json rather than int so that a case can send the text "0" as well as the number 0.
    // With `data` as nullopt the key is left out, while Json(nullptr) sends the key with a null;
    // both replies occur in the failure table.
    static Json serviceReply(const Json& code, const std::string& msg, const std::optional<Json>& data)
    {
        Json body{{"code", code}, {"msg", msg}};
        if (data)
            body["data"] = *data;
        return body;
    }

    // Built first and destroyed last, so the folder outlasts the members declared below it.
    TempHome home_;
    FakeClock clock_;
    FakeParseService api_;
    FakeJikeApi jike_;
    // Gone before the fakes, so its kept-alive connections do not hold their threads up.
    QNetworkAccessManager network_;
    // Stays last, because its initialiser calls options(), which reads `api_` and `jike_`.
    ParseService service_{network_, options()};
};

// The blanks around the link and its `from=timeline` parameter are dropped, while `b=1` and the
// fragment stay. The page is registered under the shortened URL, so the unshortened one would not
// find it.
TEST_F(ParseServiceTest, PostsTheNormalisedUrlAndReadsTheArticle)
{
    // The fake takes source, content, title, author and date, in that order; the ParseResult
    // compared below starts with the title and ends with the source.
    api_.addPage("https://example.com/a?b=1#top",
                 {"wechat", "# 正文\n\n第二段", "标题", "作者", "2025-01-02"});

    const ParseResult result = runTask(service_.parse(u"  https://example.com/a?b=1&from=timeline#top "_s));

    EXPECT_EQ(result,
              (ParseResult{u"标题"_s, u"作者"_s, u"2025-01-02"_s, u"# 正文\n\n第二段"_s, u"wechat"_s}));
    const auto requests = api_.requests();
    // Stops the test here if the count is off, since the next lines index into the list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/lumora/parse");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(requests[0].body), (Json{{"url", "https://example.com/a?b=1#top"}}));
    EXPECT_TRUE(jike_.requests().empty());
}

// The line break gains two trailing spaces for jike, weibo and x. This set is not the one used for
// rendering: coolapk text leaves parse() unchanged, though normalizeMarkdownForRender hardens it.
TEST_F(ParseServiceTest, HardensTheTextOfPostSourcesOnly)
{
    const std::vector<std::pair<std::string, bool>> sources{
        {"jike", true}, {"weibo", true}, {"x", true}, {"coolapk", false}, {"wechat", false}, {"", false}};
    for (const auto& [source, hardened] : sources) {
        const std::string url = "https://example.com/" + source;
        api_.addPage(url, {source, "line one\nline two", "t", "", ""});
        const ParseResult result = runTask(service_.parse(QString::fromStdString(url)));
        EXPECT_EQ(result.content, hardened ? u"line one  \nline two"_s : u"line one\nline two"_s) << source;
        // The source comes back as the service sent it. For the last row that is an empty text,
        // which differs from the nullopt of a post read directly from Jike.
        EXPECT_EQ(result.source, QString::fromStdString(source));
    }
}

// The number 42 becomes the text "42", while the null author and the three absent fields become
// empty texts. A partly filled result is therefore no failure.
TEST_F(ParseServiceTest, MissingFieldsOfTheResultReadAsEmptyAndOthersAsText)
{
    api_.script("https://example.com/a",
                FakeParseReply::json(serviceReply(0, "ok", Json{{"title", 42}, {"author", nullptr}})));
    const ParseResult result = runTask(service_.parse(u"https://example.com/a"_s));
    EXPECT_EQ(result, (ParseResult{u"42"_s, u""_s, u""_s, u""_s, u""_s}));
}

// One reply and the message it must lead to. `expected` is UTF-8, so it goes through fromUtf8
// before it is compared.
struct FailureCase {
    const char* name;
    FakeParseReply reply;
    const char* expected;
};

// The rows pin the order of the checks. A status other than 200 wins even over a body with code 0,
// as the 404 and 201 rows show. Then the body must be a JSON object, then `code` must be the
// number 0, and last `data` must be an object. A text "0" is a failure although its message reads
// code=0, and an absent code is shown as null. A non-empty `msg` takes the place of the message
// built from the code.
TEST_F(ParseServiceTest, EveryFailureOfTheServiceHasItsText)
{
    const std::vector<FailureCase> cases{
        {"server error", FakeParseReply::text("boom", 500), "解析服务 HTTP 500"},
        {"not found with a JSON body", FakeParseReply::json(serviceReply(0, "", Json::object()), 404),
         "解析服务 HTTP 404"},
        {"created is no 200", FakeParseReply::json(serviceReply(0, "", Json::object()), 201),
         "解析服务 HTTP 201"},
        {"data null", FakeParseReply::json(serviceReply(0, "ok", Json(nullptr))), "解析结果为空"},
        {"data missing", FakeParseReply::json(serviceReply(0, "ok", std::nullopt)), "解析结果为空"},
        {"data a list", FakeParseReply::json(serviceReply(0, "ok", Json::array())), "解析结果为空"},
        {"code with msg", FakeParseReply::json(serviceReply(7, "该平台暂不支持", std::nullopt)),
         "该平台暂不支持"},
        {"code without msg", FakeParseReply::json(serviceReply(5, "", std::nullopt)), "解析失败（code=5）"},
        {"code zero as text", FakeParseReply::json(serviceReply("0", "", Json::object())),
         "解析失败（code=0）"},
        {"code zero as text with msg", FakeParseReply::json(serviceReply("0", "服务繁忙", Json::object())),
         "服务繁忙"},
        {"code missing", FakeParseReply::json(Json{{"msg", ""}}), "解析失败（code=null）"},
        {"reply a list", FakeParseReply::json(Json::array({1, 2})), "解析服务响应格式异常"},
        {"reply a text", FakeParseReply::text("\"just text\""), "解析服务响应格式异常"},
    };
    // One service handles the whole table, so a failed parse must not affect the next one.
    for (const FailureCase& c : cases) {
        api_.scriptAll(c.reply);
        EXPECT_EQ(failureOf(service_, u"https://example.com/x"_s), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(ParseServiceTest, UnknownPagesFailWithTheServicesMessage)
{
    EXPECT_EQ(failureOf(service_, u"https://example.com/unknown"_s), u"暂不支持该链接"_s);
}

// A body that cannot be parsed as JSON is reported like a lost connection. One that parses but has
// the wrong shape, such as the quoted text in the table above, gets the format message instead.
TEST_F(ParseServiceTest, BrokenRepliesAndNetworkFailuresAreNetworkErrors)
{
    api_.scriptAll(FakeParseReply::text("{not json", 200));
    EXPECT_THAT(failureOf(service_, u"https://example.com/x"_s).toStdString(), StartsWith("网络错误："));
    // The same body under a JSON content type: the label does not change the outcome.
    api_.scriptAll(FakeParseReply{200, "{not json", "application/json", {}});
    EXPECT_THAT(failureOf(service_, u"https://example.com/x"_s).toStdString(), StartsWith("网络错误："));

    QString closedAddress;
    {
        // The server lives only inside this block. Its address is kept and then refers to a port
        // where it no longer listens, so the connection fails without leaving the machine.
        FakeHttpServer closed;
        closedAddress = closed.url().toString();
    }
    ParseService unreachable(network_, ParseServiceOptions{closedAddress, closedAddress});
    const QString failure = failureOf(unreachable, u"https://example.com/x"_s);
    EXPECT_THAT(failure.toStdString(), StartsWith("网络错误："));
    // The prefix alone is not enough; some detail of the failure must follow it.
    EXPECT_GT(failure.size(), QStringLiteral("网络错误：").size());
}

TEST_F(ParseServiceTest, ASlowServiceTimesOutAtTheGivenLimit)
{
    ParseService impatient(network_, options(150ms));
    // The reply would come after 1500 ms, ten times the limit. Ending in under 1200 ms shows that
    // the parse gave up by itself and did not wait for the reply and judge it afterwards.
    api_.scriptAll(FakeParseReply::json(serviceReply(0, "ok", Json::object())).after(1500ms));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(failureOf(impatient, u"https://example.com/slow"_s), u"解析超时，请稍后再试"_s);
    EXPECT_LT(elapsed.elapsed(), 1200);
}

TEST_F(ParseServiceTest, ATricklingOrEndlessReplyEndsWithItsOwnMessage)
{
    // A byte every 50 ms for up to 5 s, or a chunked reply of 4 MiB.
    FakeHttpServer server;
    server.on("POST", "/lumora/parse", [](const httplib::Request& request, httplib::Response& response) {
        // The posted JSON holds the link, so a word in the link picks the behaviour of the server.
        const bool trickle = request.body.find("trickle") != std::string::npos;
        // Taken when the request arrives, so each request has its own 5 s.
        const auto until = std::chrono::steady_clock::now() + 5s;
        response.set_chunked_content_provider("application/json",
                                              [trickle, until](size_t offset, httplib::DataSink& sink) {
                                                  if (trickle) {
                                                      std::this_thread::sleep_for(50ms);
                                                      if (std::chrono::steady_clock::now() >= until) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      // The write fails once the client has hung up, and
                                                      // returning that result stops the provider instead
                                                      // of letting it run on to `until`.
                                                      return sink.write(" ", 1);
                                                  }
                                                  // Static, so the 64 KiB of blanks are built once and
                                                  // outlive the handler, which returns before the
                                                  // provider is called.
                                                  static const std::string piece(64 * 1024, ' ');
                                                  // `offset` is the number of bytes sent so far: 64
                                                  // pieces of 65,536 bytes make 4,194,304, and the
                                                  // next call ends the reply.
                                                  if (offset >= (4u << 20)) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return sink.write(piece.data(), piece.size());
                                              });
    });
    ParseServiceOptions limits = options(400ms);
    limits.apiBaseUrl = server.url().toString();
    // 1,048,576 bytes, a quarter of what the endless reply sends. Sixteen pieces just fill it and
    // the seventeenth goes over.
    limits.maxReplyBytes = 1 << 20;
    ParseService service(network_, limits);

    QElapsedTimer elapsed;
    elapsed.start();
    // A byte keeps arriving every 50 ms, so a limit on silence would never be reached. The 400 ms
    // must cover the whole request.
    EXPECT_EQ(failureOf(service, u"https://example.com/trickle"_s), u"解析超时，请稍后再试"_s);
    EXPECT_LT(elapsed.elapsed(), 2500);
    // Time enough for the whole reply, however busy the machine: only the cap ends it.
    limits.apiTimeout = 30s;
    ParseService patient(network_, limits);
    EXPECT_EQ(failureOf(patient, u"https://example.com/endless"_s), u"解析结果过大（超过 1 MB）"_s);
}

// The picture list covers the choice of address: the middle size is preferred, then `picUrl`, then
// `smallPicUrl`. An empty `middlePicUrl` drops the picture even though `picUrl` is filled, and an
// entry that is no object is passed over, so five entries yield three pictures.
Json sampleJikePost(qint64 createdAt)
{
    return Json{{"content", "  第一行\n第二行  "},
                {"user", {{"screenName", "小明"}}},
                {"topic", {{"content", "读书"}}},
                {"pictures",
                 {{{"middlePicUrl", "https://img.example/1m.jpg"}, {"picUrl", "https://img.example/1.jpg"}},
                  {{"picUrl", "https://img.example/2.jpg"}},
                  {{"middlePicUrl", ""}, {"picUrl", "https://img.example/skipped.jpg"}},
                  "not an object",
                  {{"smallPicUrl", "https://img.example/3s.jpg"}}}},
                {"createdAt", createdAt}};
}

TEST_F(ParseServiceTest, ReadsAJikePostDirectly)
{
    // Built from local time, because the publish time is shown in local time too; the expected
    // text then holds in any zone. The 30 seconds are cut off.
    const qint64 createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30)).toMSecsSinceEpoch();
    jike_.addPost("66a1b2", sampleJikePost(createdAt));

    const ParseResult result =
        runTask(service_.parse(u"https://m.okjike.com/originalPosts/66a1b2?from=wechat"_s));

    EXPECT_EQ(result.title, u"#读书"_s);
    EXPECT_EQ(result.author, u"小明"_s);
    EXPECT_EQ(result.publishTime, u"2024-03-05 09:07"_s);
    // The blanks at both ends are trimmed, the inner line break is hardened, and each picture
    // becomes a paragraph of its own.
    EXPECT_EQ(result.content,
              u"第一行  \n第二行\n\n![](https://img.example/1m.jpg)\n\n![](https://img.example/2.jpg)"
              u"\n\n![](https://img.example/3s.jpg)"_s);
    // A direct read names no source at all, unlike a service reply with an empty one.
    EXPECT_EQ(result.source, std::nullopt);
    EXPECT_TRUE(api_.requests().empty());
    const auto requests = jike_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/1.0/originalPosts/get");
    EXPECT_THAT(requests[0].header("User-Agent"), HasSubstr("Chrome/126"));
    EXPECT_TRUE(behaviors("jike_parse_fallback").empty());
}

// The original sits under `referencedPost.data`, and each of its lines is quoted, pictures
// included. Without a topic the title is built from the author's name, and without an author it is
// the bare fallback. The two links also cover both spellings of the path, `repost` and `reposts`.
TEST_F(ParseServiceTest, AJikeRepostQuotesTheOriginal)
{
    jike_.addRepost("r1", Json{{"content", "转一下"},
                               {"user", {{"screenName", "A"}}},
                               {"referencedPost",
                                {{"data",
                                  {{"content", "原文1\n原文2"},
                                   {"user", {{"screenName", "B"}}},
                                   {"pictures", {{{"picUrl", "https://img.example/q.jpg"}}}}}}}}});
    jike_.addRepost(
        "r2", Json{{"content", "只有我的话"}, {"pictures", {{{"picUrl", "https://img.example/m.jpg"}}}}});

    const ParseResult quoted = runTask(service_.parse(u"https://web.okjike.com/u/someone/repost/r1"_s));
    EXPECT_EQ(quoted.title, u"A 的即刻动态"_s);
    EXPECT_EQ(quoted.content,
              u"转一下\n\n> **转发 @B**\n>\n> 原文1  \n> 原文2\n\n\n> ![](https://img.example/q.jpg)"_s);
    EXPECT_EQ(quoted.publishTime, u""_s);

    // The quoted post is gone: the reposter's own text and pictures only.
    const ParseResult alone = runTask(service_.parse(u"https://okjike.com/reposts/r2"_s));
    EXPECT_EQ(alone.title, u"即刻动态"_s);
    EXPECT_EQ(alone.content, u"只有我的话\n\n![](https://img.example/m.jpg)"_s);
    for (const auto& request : jike_.requests())
        EXPECT_EQ(request.path, "/1.0/reposts/get");
}

// The id is decoded from the link's path and must be encoded again for the query. Otherwise its
// `&` would split it into two parameters, `id=a` and `b=c d`, and Jike would be asked for another
// post.
TEST_F(ParseServiceTest, TheJikeIdTravelsAsOneQueryValue)
{
    jike_.addPost("a&b=c d", Json{{"content", "ok"}});
    const ParseResult result =
        runTask(service_.parse(u"https://web.okjike.com/originalPosts/a%26b%3Dc%20d"_s));
    EXPECT_EQ(result.content, u"ok"_s);
    const auto requests = jike_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, (std::multimap<std::string, std::string>{{"id", "a&b=c d"}}));
}

TEST_F(ParseServiceTest, AFailedJikeReadFallsBackToTheServiceAndIsLogged)
{
    // Only the slow read is given a short limit: a prompt answer must not run into it on a loaded
    // machine.
    ParseService patient(network_, options());
    ParseService impatient(network_, options(30s, 150ms));
    // `service` is a reference, so both services are declared before the table and outlive it.
    struct Case {
        FakeParseReply reply;
        std::string message;
        ParseService& service;
    };
    const std::vector<Case> cases{
        {FakeParseReply::json({{"success", false}}, 404), "即刻接口 HTTP 404", patient},
        {FakeParseReply::json(Json::array()), "即刻响应格式异常", patient},
        {FakeParseReply::json({{"data", nullptr}}), "即刻响应缺少数据（帖子可能已删除）", patient},
        {FakeParseReply::json({{"data", "gone"}}), "即刻响应缺少数据（帖子可能已删除）", patient},
        {FakeParseReply::text("<html>", 200), "即刻直连失败：", patient},
        {FakeParseReply::json({{"data", Json::object()}}).after(1500ms), "即刻解析超时", impatient},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new id for each row keeps its scripted reply, its page and its log line apart from
        // those of the other rows.
        const std::string id = "p" + std::to_string(i);
        const std::string url = "https://web.okjike.com/originalPosts/" + id;
        jike_.script(id, cases[i].reply);
        // The text has two lines so that the hardening shows: an article that arrives by the
        // fallback is treated like any other with the source jike.
        api_.addPage(url, {"jike", "来自服务\n第二行", "服务标题", "", ""});

        const ParseResult result = runTask(cases[i].service.parse(QString::fromStdString(url)));

        EXPECT_EQ(result.title, u"服务标题"_s) << cases[i].message;
        EXPECT_EQ(result.content, u"来自服务  \n第二行"_s);
        EXPECT_EQ(api_.postedUrls().back(), url);
        // Records come oldest first, so the last one belongs to this row.
        const std::string warning = messages("ParseService", "warn").back();
        // Only the start is compared, because some messages, such as the one for the HTML reply,
        // go on with details of the error.
        EXPECT_THAT(warning, StartsWith("jike direct failed, fallback to api: " + url +
                                        " (ParseException: " + cases[i].message));
        const Json event = behaviors("jike_parse_fallback").back();
        EXPECT_EQ(event["input"], (Json{{"url", url}}));
        EXPECT_EQ(event["err"]["type"], "ParseException");
        EXPECT_THAT(event["err"]["msg"].get<std::string>(), HasSubstr(cases[i].message));
    }
    // Exactly one event for each fallback, none doubled.
    EXPECT_EQ(behaviors("jike_parse_fallback").size(), cases.size());
}

// A Jike link without a post id is no failed read: Jike is not asked, and neither a warning nor a
// fallback event is written.
TEST_F(ParseServiceTest, AJikeUrlOfNoPostGoesStraightToTheService)
{
    api_.addPage("https://web.okjike.com/topic/123", {"jike", "话题页", "话题", "", ""});
    const ParseResult result = runTask(service_.parse(u"https://web.okjike.com/topic/123"_s));
    EXPECT_EQ(result.title, u"话题"_s);
    EXPECT_TRUE(jike_.requests().empty());
    EXPECT_TRUE(behaviors("jike_parse_fallback").empty());
    EXPECT_TRUE(messages("ParseService", "warn").empty());
}

// Leaving `apiBaseUrl` at its default is what selects local reading. The Jike address is still
// given, so only the parse server is absent.
TEST_F(ParseServiceTest, WithoutAParseServerPagesAreReadHereAndNothingIsPosted)
{
    // The page reader of the app's root is absent here: the parse fails with a reason to retry,
    // and no server hears of the URL.
    ParseService local(network_, ParseServiceOptions{.jikeApiBaseUrl = jike_.baseUrl()});
    EXPECT_EQ(failureOf(local, u"https://example.com/a"_s), u"网页读取尚未就绪，请稍后再试"_s);
    EXPECT_TRUE(api_.requests().empty());
}

// The setting is trimmed first and wins if anything is left. Blanks alone keep the built-in
// server, and with both empty the result is empty, which means that pages are read locally.
TEST(ParseServiceOptionsTest, AServerSetInTheSettingsFileReplacesTheBuildsAndABlankOneDoesNot)
{
    const struct {
        QString built;
        QString setting;
        QString used;
    } cases[] = {
        {u""_s, u""_s, u""_s},
        {u""_s, u"  https://parse.example.org  "_s, u"https://parse.example.org"_s},
        {u"https://built.example.org"_s, u" "_s, u"https://built.example.org"_s},
        {u"https://built.example.org"_s, u"http://127.0.0.1:8080"_s, u"http://127.0.0.1:8080"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseServiceOptions{.apiBaseUrl = c.built}.withServerFrom(c.setting).apiBaseUrl, c.used)
            << c.setting.toStdString();
}

// A count of milliseconds is accepted as an integer, as a text of digits and as a fraction. An ISO
// text, zero, a negative number, a boolean and null give an empty text instead of a wrong date.
TEST(JikeTime, ReadsEpochMillisecondsOnly)
{
    const qint64 ms = QDateTime(QDate(2024, 3, 5), QTime(9, 7)).toMSecsSinceEpoch();
    const QString shown = u"2024-03-05 09:07"_s;
    const std::vector<std::pair<Json, QString>> cases{
        {Json(ms), shown},
        {Json(std::to_string(ms)), shown},
        {Json(static_cast<double>(ms) + 0.9), shown},
        {Json("2024-03-05T09:07:00.000Z"), u""_s},
        {Json(0), u""_s},
        {Json(-5), u""_s},
        {Json(true), u""_s},
        {Json(nullptr), u""_s},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(formatJikeTime(&value), expected) << value.dump();
    // The parameter is a pointer, and a null one stands for a field the post does not have.
    EXPECT_EQ(formatJikeTime(nullptr), u""_s);
}

} // namespace
