/*
 * Maps a failure of the HTTP client to an error with a type, a message for the user and a separate
 * diagnostic text. from() picks these by the kind of failure; a reply with a failed status goes
 * through fromBadResponse(), the only path here that records an HTTP status.
 */
#include "account/src/network/api_error.h"

#include "account/src/network/http_failure.h"
#include "account/src/network/network_presence.h"

using namespace Qt::StringLiterals;

namespace {

using Kind = HttpFailure::Kind;

ApiError fromBadResponse(const HttpFailure& failure)
{
    const int status = failure.response() ? failure.response()->status : 0;
    // For example, 404 is a Business error and 503 a Server error.
    const ApiErrorType type = status < 500 ? ApiErrorType::Business : ApiErrorType::Server;
    QString msg;
    if (failure.response()) {
        if (const Json* body = failure.response()->jsonObject())
            msg = jsonString(jsonField(*body, "msg"));
    }
    // The server's own "msg" wins; this text with the status stands in when the body is no JSON
    // object or its message is empty.
    if (msg.isEmpty())
        msg = u"请求失败（HTTP %1）"_s.arg(status);
    return ApiError(type, msg, status);
}

// The parts are optional: a Server error with status 503 starts "ApiError(server, http=503)", and
// one without a status or message is just "ApiError(timeout)".
QString describe(ApiErrorType type, const QString& msg, std::optional<int> http)
{
    QString text = u"ApiError("_s + ApiError::typeName(type);
    if (http)
        text += u", http="_s + QString::number(*http);
    text += u")"_s;
    if (!msg.isEmpty())
        text += u": "_s + msg;
    return text;
}

} // namespace

// The base is constructed before `type_` and `http_`, so describe() takes the parameters and must
// not read the members.
ApiError::ApiError(ApiErrorType type, QString msg, std::optional<int> http)
    : UserFacingError(msg, describe(type, msg, http))
    , type_(type)
    , http_(http)
{}

ApiError ApiError::from(const HttpFailure& failure, std::optional<bool> networkUp)
{
    switch (failure.kind()) {
    case Kind::ConnectTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout:
        return ApiError(ApiErrorType::Timeout, u"请求超时，请稍后再试"_s);
    case Kind::BadCertificate:
        return ApiError(ApiErrorType::Network, u"网络证书异常，请稍后再试"_s);
    case Kind::BadResponse:
        return fromBadResponse(failure);
    case Kind::Canceled:
        // The message is empty, so code that displays errors has no text to show for a canceled
        // call.
        return ApiError(ApiErrorType::Canceled, QString());
    case Kind::ConnectionError:
        return ApiError(ApiErrorType::Network, networkUp.value_or(networkAppearsUp())
                                                   ? u"连不上账号服务器，请稍后再试"_s
                                                   : u"网络不可用，请检查网络后重试"_s);
    // These kinds share the general network message after the switch.
    case Kind::TooLarge:
    case Kind::Unknown:
        break;
    }
    return ApiError(ApiErrorType::Network, u"网络异常，请稍后再试"_s);
}

QString ApiError::typeName(ApiErrorType type)
{
    switch (type) {
    case ApiErrorType::Network:
        return u"network"_s;
    case ApiErrorType::Timeout:
        return u"timeout"_s;
    case ApiErrorType::Server:
        return u"server"_s;
    case ApiErrorType::Business:
        return u"business"_s;
    case ApiErrorType::Canceled:
        return u"canceled"_s;
    }
    return {};
}
