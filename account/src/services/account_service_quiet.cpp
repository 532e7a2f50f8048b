// The operations of AccountService that never fail: they answer with their result and log.

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_client.h"
#include "account/src/network/http_failure.h"
#include "account/src/services/account_service.h"
#include "account/src/services/log_masking.h"
#include "account/src/services/session_storage.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AccountService"_s;
// Shared by the operations below except refreshSession(), which logs its failures at Info because
// it can still answer with the stored session.
const CaughtLogOptions kWarnWithType{.level = LogLevel::Warn, .detail = CaughtDetail::TypeAndMessage};

// The reply's body as an object; anything else is a failure of the reply.
const Json& objectBody(const HttpResponse& response)
{
    // The caller keeps the response in a local while it uses the returned reference. The exception
    // thrown for a non-object never leaves the class: each caller's catch turns it into that
    // operation's failure result.
    const Json* body = response.jsonObject();
    if (body == nullptr)
        throw std::runtime_error("the reply is not a JSON object");
    return *body;
}

QString responseSummary(const HttpResponse& response, const Json& body)
{
    // "null" is the fallback text, so a field that yields no string still appears in the log line
    // under its key.
    const auto text = [&body](const char* key) {
        return jsonString(jsonField(body, key), u"null"_s);
    };
    return u"statusCode="_s + QString::number(response.status) + u", code="_s + text("code") + u", msg="_s +
           text("msg") + u", data="_s + text("data");
}

bool isSuccess(const Json& body)
{
    // Success is decided by the code inside the body, not by the HTTP status: a reply with status
    // 200 and code 500 counts as failed, one with code 600 as done.
    return jsonInt(jsonField(body, "code")) == 600;
}

} // namespace

QCoro::Task<bool> AccountService::sendCaptcha(QString email)
{
    // The device id is read inside the try, so a storage failure also ends as false and no request
    // goes out.
    try {
        const QString deviceId = co_await storage_.getDeviceId();
        UnifiedLog::info(kTag, u"sendCaptcha email="_s + maskEmail(email) + u", appid="_s + appId_ +
                                   u", deviceId="_s + deviceId);
        FormFields fields{{u"email"_s, email}, {u"appid"_s, appId_}, {u"deviceId"_s, deviceId}};
        const QString path = u"captcha/send"_s;
        // The client is called directly, without the conversion to ApiError: the catch below needs
        // no more than std::exception.
        const HttpResponse response = co_await client_.postForm(path, std::move(fields));
        const Json& body = objectBody(response);
        UnifiedLog::info(kTag, u"sendCaptcha response "_s + responseSummary(response, body));
        co_return isSuccess(body);
    } catch (const std::exception&) {
        logCaught(kTag, u"sendCaptcha error: "_s, kWarnWithType);
        co_return false;
    }
}

QCoro::Task<bool> AccountService::modifyPassword(QString email, QString password, QString captcha)
{
    try {
        // Neither the password nor its length, nor the captcha, reaches the log.
        UnifiedLog::info(kTag, u"modifyPassword email="_s + maskEmail(email) + u", appid="_s + appId_);
        FormFields fields{
            {u"email"_s, email}, {u"password"_s, password}, {u"captcha"_s, captcha}, {u"appid"_s, appId_}};
        const QString path = u"account/modify"_s;
        const HttpResponse response = co_await client_.putForm(path, std::move(fields));
        // A reply that is no object jumps to the catch from here, so its summary is not logged but
        // the error is.
        const Json& body = objectBody(response);
        UnifiedLog::info(kTag, u"modifyPassword response "_s + responseSummary(response, body));
        co_return isSuccess(body);
    } catch (const std::exception&) {
        logCaught(kTag, u"modifyPassword error: "_s, kWarnWithType);
        co_return false;
    }
}

QCoro::Task<std::optional<AccountSession>> AccountService::updateNickname(QString nickname)
{
    try {
        // The request is identified by the stored session, not by the notifier's state. Without
        // one nothing is sent and the caller gets none.
        const std::optional<AccountSession> stored = co_await storage_.getSession();
        if (!stored)
            co_return std::nullopt;
        FormFields fields{{u"userid"_s, stored->userid},
                          {u"sessionId"_s, stored->objectId},
                          {u"nickname"_s, nickname},
                          {u"appid"_s, appId_}};
        const QString path = u"account/updateNick"_s;
        const HttpResponse response = co_await client_.putForm(path, std::move(fields));
        const Json& body = objectBody(response);
        const Json* data = jsonField(body, "data");
        // The fallback of -1 makes a missing code a refusal. Code 600 with null data is refused
        // too, as there would be no session to store.
        if (jsonInt(jsonField(body, "code"), -1) != 600 || data == nullptr || data->is_null())
            co_return std::nullopt;
        const AccountSession renamed = AccountSession::fromJson(*data);
        // Saved before it is returned, so when SessionNotifier publishes the new name the storage
        // already holds it. A save that throws gives none, and the state then stays unchanged.
        co_await storage_.saveSession(renamed);
        co_return renamed;
    } catch (const std::exception&) {
        logCaught(kTag, u"updateNick error: "_s, kWarnWithType);
        co_return std::nullopt;
    }
}

QCoro::Task<bool> AccountService::signout(QString sessionId)
{
    // An empty id names no session, so the answer is false without a request or a log line.
    if (sessionId.isEmpty())
        co_return false;
    try {
        UnifiedLog::info(kTag, u"signout requested"_s);
        FormFields fields{{u"sessionId"_s, sessionId}};
        const QString path = u"account/signout"_s;
        const HttpResponse response = co_await client_.postForm(path, std::move(fields));
        // Read without objectBody(): here a reply that is no object is a plain false, not an
        // exception with a warning.
        const Json* body = response.jsonObject();
        co_return body != nullptr&& isSuccess(*body);
    } catch (const std::exception&) {
        logCaught(kTag, u"signout failed (ignored): "_s, kWarnWithType);
        co_return false;
    }
}

QCoro::Task<std::optional<AccountSession>> AccountService::refreshSession()
{
    // Declared outside the try so that the return after the catch can still answer with it.
    std::optional<AccountSession> stored;
    try {
        stored = co_await storage_.getSession();
        if (!stored)
            co_return std::nullopt;
        const QString deviceId = co_await storage_.getDeviceId();
        // The policy is asked on each refresh. When it declines, the device id field is given an
        // empty optional instead of the id read above.
        const bool reportDevice = co_await deviceReportPolicy_();
        FormFields fields{{u"appId"_s, appId_},
                          {u"email"_s, stored->email},
                          {u"deviceId"_s, reportDevice ? std::optional(deviceId) : std::nullopt},
                          {u"deviceType"_s, accountDeviceType()}};
        const QString path = u"app/config"_s;
        const HttpResponse response = co_await client_.postForm(path, std::move(fields));
        const Json& body = objectBody(response);
        const Json* data = jsonField(body, "data");
        // Absent or null data is a valid answer meaning no session, and leads to the stored one.
        // An array or a text is treated as a broken reply; it also ends with the stored session,
        // but through the catch and with a log entry.
        if (data != nullptr && !data->is_null() && !data->is_object())
            throw std::runtime_error("the reply's data is not an object");
        const std::optional<Json> session = data ? jsonMap(jsonField(*data, "session")) : std::nullopt;
        UnifiedLog::info(kTag, u"config session response code="_s +
                                   QString::number(jsonInt(jsonField(body, "code"), -1)) + u", msg="_s +
                                   jsonString(jsonField(body, "msg")) + u", hasSession="_s +
                                   (session ? u"true"_s : u"false"_s));
        // The server naming no session does not sign the user out; the stored session stays in
        // force.
        if (!session)
            co_return stored;
        const AccountSession fresh = AccountSession::fromJson(*session);
        // Both the user id and the e-mail have to match. If either differs, the answer is dropped
        // before it can overwrite the stored session.
        if (fresh.userid != stored->userid || fresh.email != stored->email) {
            UnifiedLog::warn(kTag, u"config session ignored: it names another user"_s);
            co_return stored;
        }
        // A change saved while the request was out (a new nickname, a sign-out) is newer than
        // the server's answer to it.
        std::optional<AccountSession> current = co_await storage_.getSession();
        // Say the request left with nickname A and the user saved B meanwhile: the storage holds
        // B, so B is returned and the answer built from A is not written. After a sign-out the
        // storage is empty, so none is returned and the old session does not come back.
        if (current != stored) {
            UnifiedLog::info(kTag, u"config session ignored: the stored session changed meanwhile"_s);
            co_return current;
        }
        // Reached only when the storage still equals what the request was based on.
        co_await storage_.saveSession(fresh);
        co_return fresh;
    } catch (const std::exception&) {
        logCaught(kTag, u"config session refresh failed: "_s,
                  {.level = LogLevel::Info, .detail = CaughtDetail::TypeAndMessage});
    }
    // Only the catch leads here. The value is the session read at the start, or none when that
    // very read was what failed.
    co_return stored;
}
