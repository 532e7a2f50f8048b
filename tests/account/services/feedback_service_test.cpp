/*
 * Runs a real feedback service through the account client against the scripted fake server and
 * checks both directions: the form that goes out, and the id, list or message that comes back. The
 * fixture's helpers turn a FeedbackException into a pair of success and text, so a table of
 * replies can be compared row by row. Storage, server and log are shared within a test, so a reply
 * has to be scripted before the call that uses it, and the recorded requests are read after that
 * call.
 */
#include "account/src/services/feedback_service.h"
#include "tests/account/services/services_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// The body goes out exactly as written and labelled as JSON, which lets a case send a bare array
// or an object without a code.
FakeAccountReply json(const std::string& body, int status = 200)
{
    return FakeAccountReply{status, body, "application/json", {}, false};
}

// A reply to the next submission and the outcome the user sees.
struct ReplyCase {
    // Printed when a row fails, to tell which one it was.
    const char* name;
    FakeAccountReply reply;
    // The id or an empty text when the call succeeds, the message of the exception when `fails` is
    // set.
    QString expected;
    bool fails;
};

// The app id is the same one the base fixture gives to storage_. Both values come back as form
// fields in the submission test.
TovaniAccountConfig feedbackConfig()
{
    TovaniAccountConfig config;
    config.appId = u"1011"_s;
    config.appVersion = u"0.1.0"_s;
    return config;
}

class FeedbackServiceTest : public ServicesFixture {
protected:
    // Meets every limit, so a test that starts from it sees the effect of the reply or of the one
    // field it changes.
    FeedbackSubmission valid() const
    {
        return {.title = u"闪退"_s,
                .content = u"打开文章就退出"_s,
                .contact = u"me@lumora.test"_s,
                .kind = 0,
                .logs = {}};
    }

    // The id, or the message of the failure.
    std::pair<bool, QString> submit(FeedbackSubmission feedback)
    {
        // Only FeedbackException becomes a pair. Another exception type leaves the helper and
        // fails the test, so an error the service did not wrap is noticed.
        try {
            return {true, runTask(service_.submit(std::move(feedback)))};
        } catch (const FeedbackException& e) {
            return {false, e.msg()};
        }
    }

    // The counterpart of submit for the list. The items are dropped and success gives an empty
    // text, so this tells nothing about what was listed.
    std::pair<bool, QString> listFailure()
    {
        try {
            runTask(service_.listMy());
            return {true, {}};
        } catch (const FeedbackException& e) {
            return {false, e.msg()};
        }
    }

    // storage_ and host_ belong to the base class, so they are built before the service and
    // destroyed after it.
    FeedbackService service_{feedbackConfig(), storage_, host_.accountClient()};
};

} // namespace

TEST_F(FeedbackServiceTest, ChecksTheLimitsAfterTrimmingBeforeAnyRequest)
{
    // Stays in place for the whole test and answers both accepted rows. The numeric id 9 comes
    // back as the text "9".
    server_.script("POST", "/feedback/submit", FakeAccountReply::envelope(600, "ok", Json{{"id", 9}}));
    const QString tooLong = u"内容超出长度限制，请精简后再提交"_s;
    const QString required = u"标题和内容必须填写"_s;
    struct LimitCase {
        QString title;
        QString content;
        QString contact;
        // Empty when the row must be accepted.
        std::optional<QString> refusal;
    };
    // Each limit is tried on both sides: a title of 30 passes and 31 fails, content 500 and 501,
    // contact 50 and 51. The first title is 34 characters long with its four spaces, so it passes
    // only if trimming comes before counting. Blanks or a lone line break count as a missing
    // field.
    const std::vector<LimitCase> cases = {
        {u"  "_s + QString(30, u'题') + u"  "_s, u"内容"_s, u""_s, std::nullopt},
        {QString(31, u'题'), u"内容"_s, u""_s, tooLong},
        {u"标题"_s, QString(500, u'字'), QString(50, u'a'), std::nullopt},
        {u"标题"_s, QString(501, u'字'), u""_s, tooLong},
        {u"标题"_s, u"内容"_s, QString(51, u'a'), tooLong},
        {u"   "_s, u"内容"_s, u""_s, required},
        {u"标题"_s, u"\n"_s, u""_s, required},
    };
    for (const LimitCase& limit : cases) {
        // Without this the count at the end of the round would include the requests of earlier
        // rows.
        server_.clearRequests();
        const auto [ok, text] =
            submit({.title = limit.title, .content = limit.content, .contact = limit.contact});
        SCOPED_TRACE(limit.title.left(5).toStdString() + " / " + std::to_string(limit.content.size()));
        EXPECT_EQ(ok, !limit.refusal);
        EXPECT_EQ(text, limit.refusal.value_or(u"9"_s));
        // A refused form must not reach the server at all, so the count separates a local refusal
        // from one the server made.
        EXPECT_EQ(server_.requestsTo("/feedback/submit").size(), limit.refusal ? 0u : 1u);
    }
}

TEST_F(FeedbackServiceTest, SendsTheFormWithTheDeviceAndTheStoredSessionsToken)
{
    // The service already exists when the session is saved, so the token has to be read at
    // submission and not when the service is built.
    AccountSession session;
    session.token = u"tok-1"_s;
    runTask(storage_.saveSession(session));
    server_.script("POST", "/feedback/submit", FakeAccountReply::envelope(600, "ok", Json{{"id", "fb-7"}}));

    FeedbackSubmission feedback = valid();
    // Title and logs are both padded with blanks: the title must arrive trimmed, the logs
    // untouched, since leading space can belong to a log line.
    feedback.kind = 1;
    feedback.logs = u"  log line  "_s;
    feedback.title = u"  闪退  "_s;
    EXPECT_EQ(submit(feedback), std::make_pair(true, u"fb-7"_s));

    const FakeAccountRequest request = server_.requestsTo("/feedback/submit").at(0);
    // Compared as a list, so a missing, additional or reordered field fails.
    EXPECT_EQ(request.fieldNames(),
              (QStringList{u"appId"_s, u"deviceId"_s, u"title"_s, u"content"_s, u"contact"_s, u"token"_s,
                           u"appVersion"_s, u"deviceType"_s, u"kind"_s, u"logs"_s}));
    EXPECT_EQ(request.field(u"appId"_s), u"1011"_s);
    // The storage makes the id once and then returns the same one, so asking again here gives the
    // value that was sent.
    EXPECT_EQ(request.field(u"deviceId"_s), runTask(storage_.getDeviceId()));
    EXPECT_EQ(request.field(u"title"_s), u"闪退"_s);
    EXPECT_EQ(request.field(u"token"_s), u"tok-1"_s);
    EXPECT_EQ(request.field(u"appVersion"_s), u"0.1.0"_s);
    EXPECT_EQ(request.field(u"deviceType"_s), u"Linux"_s);
    EXPECT_EQ(request.field(u"kind"_s), u"1"_s);
    EXPECT_EQ(request.field(u"logs"_s), u"  log line  "_s);

    // Without a session the token is empty.
    runTask(storage_.clearSession());
    submit(valid());
    // Index 1 is the second submission, because the requests were not cleared in between.
    EXPECT_EQ(server_.requestsTo("/feedback/submit").at(1).field(u"token"_s), u""_s);
}

TEST_F(FeedbackServiceTest, ReadsTheReplyOfASubmission)
{
    // The code has to be a number: 600.9 counts as 600, while the text "600" is a failure. An id
    // may be a number or a text, and its absence is still a success with an empty id. On a
    // refusal, a missing msg gives the general text but an empty msg is passed on empty. JSON sent
    // as plain text is parsed after all, and an unreadable body, a wrong shape and a bad HTTP
    // status have separate messages.
    const std::vector<ReplyCase> cases = {
        {"id", FakeAccountReply::envelope(600, "ok", Json{{"id", 42}}), u"42"_s, false},
        {"no data", FakeAccountReply::envelope(600, "ok"), u""_s, false},
        {"data without id", FakeAccountReply::envelope(600, "ok", Json::object()), u""_s, false},
        {"fractional code", json(R"({"code": 600.9, "data": {"id": "a"}})"), u"a"_s, false},
        {"json sent as text", FakeAccountReply::text(R"(  {"code": 600, "data": {"id": 5}} )"), u"5"_s,
         false},
        {"code as text", FakeAccountReply::envelope("600", "ok", Json{{"id", 1}}), u"提交失败，请稍后再试"_s,
         true},
        {"refused without msg", json(R"({"code": 500})"), u"提交失败，请稍后再试"_s, true},
        {"refused with msg", FakeAccountReply::envelope(500, "太频繁"), u"太频繁"_s, true},
        {"refused with empty msg", FakeAccountReply::envelope(500, ""), u""_s, true},
        {"no code", json(R"({"msg": "维护中"})"), u"维护中"_s, true},
        {"empty text", FakeAccountReply::text("   "), u"网络返回为空，请稍后再试"_s, true},
        {"array", json("[1, 2]"), u"网络返回格式异常，请稍后再试"_s, true},
        {"json text that is no object", FakeAccountReply::text("[]"), u"网络返回格式异常，请稍后再试"_s,
         true},
        {"not json", FakeAccountReply::text("<html>"), u"提交失败，请稍后再试"_s, true},
        {"server error status", FakeAccountReply::envelope(600, "ok", std::nullopt, 502),
         u"网络异常，请稍后再试"_s, true},
    };
    for (const ReplyCase& replyCase : cases) {
        // Serves a single request, so every row meets its own reply.
        server_.scriptOnce("POST", "/feedback/submit", replyCase.reply);
        EXPECT_EQ(submit(valid()), std::make_pair(!replyCase.fails, replyCase.expected)) << replyCase.name;
    }
}

TEST_F(FeedbackServiceTest, AConnectionThatDropsIsANetworkFailure)
{
    // The envelope itself reports success, which leaves the lost connection as the one cause of
    // the failure. The user reads the same text as for a 502.
    FakeAccountReply dropped = FakeAccountReply::envelope(600, "ok");
    dropped.dropConnection = true;
    server_.script("POST", "/feedback/submit", dropped);
    EXPECT_EQ(submit(valid()), std::make_pair(false, u"网络异常，请稍后再试"_s));
}

TEST_F(FeedbackServiceTest, ListsThisDevicesFeedbackInTheServersOrder)
{
    // The text between the two objects must be skipped without losing its neighbours. The second
    // entry has no content and gives its status as the text "1".
    server_.script("POST", "/feedback/list",
                   FakeAccountReply::envelope(600, "ok",
                                              Json{{"list", Json::array({
                                                                Json{{"title", "闪退"},
                                                                     {"content", "打开就退"},
                                                                     {"status", 2},
                                                                     {"reply", "已修复"},
                                                                     {"createdAt", 1767225600000}},
                                                                "not an entry",
                                                                Json{{"title", "建议"}, {"status", "1"}},
                                                            })}}));

    const QList<FeedbackItem> items = runTask(service_.listMy());

    // Stops the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, u"闪退"_s);
    EXPECT_EQ(items[0].reply, u"已修复"_s);
    // Milliseconds since 1970, too large for 32 bits.
    EXPECT_EQ(items[0].createdAt, 1767225600000);
    EXPECT_EQ(items[0].statusLabel(), u"已处理"_s);
    EXPECT_EQ(items[1].content, u""_s);
    // The label of status 1, so the text "1" was read as a number, unlike a reply code sent as
    // text.
    EXPECT_EQ(items[1].statusLabel(), u"处理中"_s);
    const FakeAccountRequest request = server_.requestsTo("/feedback/list").at(0);
    // Unlike a submission, the list is asked for by app and device alone, with no token.
    EXPECT_EQ(request.fieldNames(), (QStringList{u"appId"_s, u"deviceId"_s}));
    EXPECT_EQ(request.field(u"deviceId"_s), runTask(storage_.getDeviceId()));
}

TEST_F(FeedbackServiceTest, ReadsTheReplyOfTheList)
{
    // Two general texts differ here: a numeric refusal without msg gives the short one, a code
    // that is no number or a body that is no JSON the longer one with the advice to retry. A
    // missing list or missing data is an empty list and no failure.
    const std::vector<ReplyCase> cases = {
        {"no list", FakeAccountReply::envelope(600, "ok", Json::object()), u""_s, false},
        {"no data", FakeAccountReply::envelope(600, "ok"), u""_s, false},
        {"code as text", FakeAccountReply::envelope("600", "ok"), u"获取反馈列表失败，请稍后再试"_s, true},
        {"refused without msg", json(R"({"code": 401})"), u"获取反馈列表失败"_s, true},
        {"refused with msg", FakeAccountReply::envelope(401, "设备未知"), u"设备未知"_s, true},
        {"not json", FakeAccountReply::text("oops"), u"获取反馈列表失败，请稍后再试"_s, true},
        {"server error status", json("{}", 500), u"网络异常，请稍后再试"_s, true},
    };
    for (const ReplyCase& replyCase : cases) {
        server_.scriptOnce("POST", "/feedback/list", replyCase.reply);
        EXPECT_EQ(listFailure(), std::make_pair(!replyCase.fails, replyCase.expected)) << replyCase.name;
    }
}

TEST_F(FeedbackServiceTest, AFailureTheUserReadsInGeneralTermsIsLoggedWithItsCause)
{
    server_.scriptOnce("POST", "/feedback/submit", FakeAccountReply::text("<html>"));
    EXPECT_EQ(submit(valid()), std::make_pair(false, u"提交失败，请稍后再试"_s));
    server_.scriptOnce("POST", "/feedback/list", FakeAccountReply::text("oops"));
    EXPECT_EQ(listFailure(), std::make_pair(false, u"获取反馈列表失败，请稍后再试"_s));
    // The log is read oldest first, so the two records must appear in the order of the calls.
    EXPECT_EQ(logged(u"FeedbackService"_s), (QStringList{u"submit failed"_s, u"list failed"_s}));
}

TEST(FeedbackItemTest, StatusLabels)
{
    // Any status other than 0 and 1 reads as handled, including 7 and -1, which have no label of
    // their own.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, u"待处理"_s}, {1, u"处理中"_s}, {2, u"已处理"_s}, {7, u"已处理"_s}, {-1, u"已处理"_s}};
    for (const auto& [status, label] : cases) {
        FeedbackItem item;
        item.status = status;
        EXPECT_EQ(item.statusLabel(), label) << status;
    }
    EXPECT_EQ(FeedbackException(u"太频繁"_s).toString(), u"FeedbackException: 太频繁"_s);
}
