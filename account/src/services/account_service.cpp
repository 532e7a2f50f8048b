/*
 * Builds form requests for the account server, sends them and checks that each reply is a JSON
 * object before parsing it. Sign-in and registration meet in one request path that also stores the
 * session of a successful reply; deletion and the e-mail check share another that stores nothing.
 * A reply with a refusing code is returned, not thrown, so the caller has to test it. Local
 * logout, reading and saving go straight to the session storage without a request.
 */
#include "account/src/services/account_service.h"

#include "account/src/network/api_error.h"
#include "account/src/network/http_client.h"
#include "account/src/network/http_failure.h"
#include "account/src/services/session_storage.h"

using namespace Qt::StringLiterals;

namespace {

ApiError malformedReply()
{
    return ApiError(ApiErrorType::Server, u"响应格式异常"_s);
}

// Transport failures become ApiError; everything else passes on as it is.
QCoro::Task<HttpResponse> sendConverted(HttpClient& client, HttpRequest request)
{
    // Only HttpFailure is translated; the co_await has to stay inside the try, because the failure
    // surfaces when the awaited send resumes.
    try {
        co_return co_await client.send(std::move(request));
    } catch (const HttpFailure& failure) {
        throw ApiError::from(failure);
    }
}

HttpRequest formRequest(QByteArray method, QString path, const FormFields& fields)
{
    // The fields are encoded into a body here and the map is only read, so the caller may still
    // inspect it afterwards.
    return HttpRequest{std::move(method), std::move(path), encodeForm(fields), {}, {}};
}

// One path segment: "/", "?", "#" and the like are percent-encoded, an ordinary address is not.
QString pathSegment(const QString& text)
{
    // For example "a/b" becomes "a%2Fb" and cannot split the path, while "a+b@c" stays as it is.
    // The result is plain ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,;=:@"));
}

} // namespace

// The client and the storage are held by reference and must outlive the service and its running
// operations.
AccountService::AccountService(QString appId, HttpClient& client, SessionStorage& storage,
                               DeviceReportPolicy deviceReportPolicy)
    : appId_(std::move(appId))
    , client_(client)
    , storage_(storage)
    , deviceReportPolicy_(std::move(deviceReportPolicy))
{}

QCoro::Task<ApiResponse<AccountSession>> AccountService::login(QString email, QString password)
{
    // Read before any request is built; if the storage throws here, nothing is sent and the
    // exception reaches the caller.
    const QString deviceId = co_await storage_.getDeviceId();
    FormFields fields{{u"email"_s, email},
                      {u"password"_s, password},
                      {u"appid"_s, appId_},
                      {u"deviceId"_s, deviceId},
                      {u"deviceType"_s, accountDeviceType()}};
    const QString path = u"account/login"_s;
    co_return co_await sessionRequest(path, std::move(fields));
}

QCoro::Task<ApiResponse<AccountSession>> AccountService::registerAccount(QString email, QString password,
                                                                         QString nickname)
{
    const QString deviceId = co_await storage_.getDeviceId();
    FormFields fields{{u"email"_s, email},       {u"password"_s, password},
                      {u"nickname"_s, nickname}, {u"appid"_s, appId_},
                      {u"deviceId"_s, deviceId}, {u"deviceType"_s, accountDeviceType()}};
    const QString path = u"account/register"_s;
    co_return co_await sessionRequest(path, std::move(fields));
}

QCoro::Task<ApiResponse<AccountSession>> AccountService::sessionRequest(QString path, FormFields fields)
{
    HttpRequest request = formRequest("POST", path, fields);
    const HttpResponse response = co_await sendConverted(client_, std::move(request));
    const Json* body = response.jsonObject();
    if (body == nullptr)
        throw malformedReply();
    // The session parser is handed an empty object in place of data of another kind, so it need
    // not deal with arrays or plain values.
    auto reply = ApiResponse<AccountSession>::fromJson(*body, [](const Json& data) {
        return AccountSession::fromJson(data.is_object() ? data : Json::object());
    });
    // A "session" that is no object names nobody: it is not a sign-in.
    if (!jsonMap(jsonField(*body, "data")))
        reply.data.reset();
    // A refused reply, or one whose data was reset above, leaves the stored session as it was. The
    // write is awaited, so a failing save fails the whole sign-in.
    if (reply.succeeded() && reply.data)
        co_await storage_.saveSession(*reply.data);
    co_return reply;
}

QCoro::Task<ApiResponse<Json>> AccountService::deleteAccount(QString email, QString token)
{
    // This request removes nothing locally; SessionNotifier clears the stored session through
    // logout() once the reply has succeeded.
    FormFields fields{{u"email"_s, email}, {u"appid"_s, appId_}, {u"token"_s, token}};
    const QByteArray method = "POST";
    const QString path = u"account/logout"_s;
    co_return co_await mapRequest(method, path, std::move(fields));
}

QCoro::Task<ApiResponse<Json>> AccountService::checkEmailStatus(QString email)
{
    const QByteArray method = "GET";
    const QString path = u"account/"_s + pathSegment(email) + u"/"_s + appId_;
    // No fields tells mapRequest() to send the request without a body; the e-mail and app id
    // travel in the path.
    FormFields none;
    co_return co_await mapRequest(method, path, std::move(none));
}

QCoro::Task<ApiResponse<Json>> AccountService::mapRequest(QByteArray method, QString path, FormFields fields)
{
    HttpRequest request = formRequest(std::move(method), std::move(path), fields);
    // Covers the GET of the e-mail check: whatever encoding an empty form gave is discarded.
    if (fields.empty())
        request.body.clear();
    const HttpResponse response = co_await sendConverted(client_, std::move(request));
    const Json* body = response.jsonObject();
    if (body == nullptr)
        throw malformedReply();
    // Absent or null data stays absent: the e-mail check tells a reply without data apart.
    auto reply = ApiResponse<Json>::fromJson(
        *body, [](const Json& data) { return data.is_object() ? data : Json::object(); });
    co_return reply;
}

QCoro::Task<> AccountService::logout()
{
    // Clears the local session only; telling the server is the job of signout(), which must come
    // first if the session's id is to be taken from the storage.
    co_await storage_.clearSession();
}

QCoro::Task<std::optional<AccountSession>> AccountService::getLocalSession()
{
    // Reads the storage without asking the server, so the session may be older than the server's;
    // refreshSession() compares the two.
    co_return co_await storage_.getSession();
}

QCoro::Task<> AccountService::saveSession(AccountSession session)
{
    co_await storage_.saveSession(std::move(session));
}
