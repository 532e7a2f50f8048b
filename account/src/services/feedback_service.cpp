#include "account/src/services/feedback_service.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_client.h"
#include "account/src/network/http_failure.h"
#include "account/src/services/session_storage.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"FeedbackService"_s;
const QString kNetworkFailure = u"网络异常，请稍后再试"_s;
const QString kSubmitFailure = u"提交失败，请稍后再试"_s;
const QString kListFailure = u"获取反馈列表失败，请稍后再试"_s;
// The feedback requests name the platform this way, unlike the account requests.
const QString kDeviceType = u"Linux"_s;

// The reply's JSON object; throws FeedbackException for an empty or non-object reply, and a JSON
// parse error for text that is not JSON.
Json replyObject(const HttpResponse& response)
{
    if (const Json* json = std::get_if<Json>(&response.body)) {
        if (json->is_object())
            return *json;
        throw FeedbackException(u"网络返回格式异常，请稍后再试"_s);
    }
    const QString text = std::get<QString>(response.body).trimmed();
    if (text.isEmpty())
        throw FeedbackException(u"网络返回为空，请稍后再试"_s);
    Json decoded = Json::parse(text.toStdString());
    if (!decoded.is_object())
        throw FeedbackException(u"网络返回格式异常，请稍后再试"_s);
    return decoded;
}

// A number truncated to an integer; -1 when absent; any other type is not a reply.
qint64 replyCode(const Json& body)
{
    const Json* code = jsonField(body, "code");
    if (code == nullptr || code->is_null())
        return -1;
    if (!code->is_number())
        throw std::runtime_error("reply code is not a number");
    return jsonInt(code);
}

// The server's own message, else `fallback`.
FeedbackException refusal(const Json& body, const QString& fallback)
{
    const Json* msg = jsonField(body, "msg");
    return FeedbackException(msg != nullptr && !msg->is_null() ? jsonText(*msg) : fallback);
}

} // namespace

FeedbackException::FeedbackException(const QString& msg)
    : UserFacingError(msg, u"FeedbackException: "_s + msg)
{}

FeedbackService::FeedbackService(TovaniAccountConfig config, SessionStorage& storage, HttpClient& client)
    : config_(std::move(config))
    , storage_(storage)
    , client_(client)
{}

QCoro::Task<QString> FeedbackService::submit(FeedbackSubmission feedback)
{
    feedback.title = feedback.title.trimmed();
    feedback.content = feedback.content.trimmed();
    feedback.contact = feedback.contact.trimmed();
    if (feedback.title.isEmpty() || feedback.content.isEmpty())
        throw FeedbackException(u"标题和内容必须填写"_s);
    if (feedback.title.size() > kMaxTitle || feedback.content.size() > kMaxContent ||
        feedback.contact.size() > kMaxContact)
        throw FeedbackException(u"内容超出长度限制，请精简后再提交"_s);
    try {
        co_return co_await send(std::move(feedback));
    } catch (const FeedbackException&) {
        throw;
    } catch (const HttpFailure&) {
        throw FeedbackException(kNetworkFailure);
    } catch (...) {
        // The user reads the general text; the cause goes to the log.
        logCaught(kTag, u"submit failed"_s);
        throw FeedbackException(kSubmitFailure);
    }
}

QCoro::Task<QString> FeedbackService::send(FeedbackSubmission feedback)
{
    const QString deviceId = co_await storage_.getDeviceId();
    const std::optional<AccountSession> session = co_await storage_.getSession();
    QString token;
    if (session)
        token = session->token;
    FormFields fields{{u"appId"_s, config_.appId},
                      {u"deviceId"_s, deviceId},
                      {u"title"_s, feedback.title},
                      {u"content"_s, feedback.content},
                      {u"contact"_s, feedback.contact},
                      {u"token"_s, token},
                      {u"appVersion"_s, config_.appVersion},
                      {u"deviceType"_s, kDeviceType},
                      {u"kind"_s, QString::number(feedback.kind)},
                      {u"logs"_s, feedback.logs}};
    const QString path = u"/feedback/submit"_s;
    const HttpResponse response = co_await client_.postForm(path, std::move(fields));
    const Json body = replyObject(response);
    if (replyCode(body) != 600)
        throw refusal(body, kSubmitFailure);
    const std::optional<Json> data = jsonMap(jsonField(body, "data"));
    QString id;
    if (const Json* value = data ? jsonField(*data, "id") : nullptr; value != nullptr && !value->is_null())
        id = jsonText(*value);
    co_return id;
}

QCoro::Task<QList<FeedbackItem>> FeedbackService::listMy()
{
    try {
        co_return co_await fetchList();
    } catch (const FeedbackException&) {
        throw;
    } catch (const HttpFailure&) {
        throw FeedbackException(kNetworkFailure);
    } catch (...) {
        logCaught(kTag, u"list failed"_s);
        throw FeedbackException(kListFailure);
    }
}

QCoro::Task<QList<FeedbackItem>> FeedbackService::fetchList()
{
    const QString deviceId = co_await storage_.getDeviceId();
    FormFields fields{{u"appId"_s, config_.appId}, {u"deviceId"_s, deviceId}};
    const QString path = u"/feedback/list"_s;
    const HttpResponse response = co_await client_.postForm(path, std::move(fields));
    const Json body = replyObject(response);
    if (replyCode(body) != 600)
        throw refusal(body, u"获取反馈列表失败"_s);
    QList<FeedbackItem> items;
    if (const std::optional<Json> data = jsonMap(jsonField(body, "data"))) {
        for (const Json& entry : jsonMapList(jsonField(*data, "list")))
            items.append(FeedbackItem::fromJson(entry));
    }
    co_return items;
}
