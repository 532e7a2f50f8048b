/*
 * Prepares requests to chat services and translates what goes wrong into a sentence for the user.
 * A failure arrives as a network error, an HTTP status with a body, or an error text inside a
 * stream; each has its own function that picks a cause, and a single function turns causes into
 * sentences. Separate functions extract more detailed reasons. Service texts are judged by
 * keywords, so the order of the checks decides the result when several match.
 */
#include "app/features/ai/ai_http.h"

#include "account/src/utils/utf8.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using nlohmann::json;

QNetworkRequest aiNetworkRequest(const QUrl& endpoint, const QString& apiKey, AiProtocol protocol,
                                 bool acceptEventStream)
{
    QNetworkRequest request(endpoint);
    // Redirects are not followed, so the key header is not passed on to another address. A 3xx
    // answer reaches the caller as its own status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    // Anthropic's API expects the key in x-api-key along with a version header, while OpenAI-style
    // services take a bearer token.
    if (protocol == AiProtocol::anthropic) {
        request.setRawHeader("x-api-key", apiKey.toUtf8());
        request.setRawHeader("anthropic-version", "2023-06-01");
    } else {
        request.setRawHeader("authorization", "Bearer " + apiKey.toUtf8());
    }
    if (acceptEventStream)
        request.setRawHeader("accept", "text/event-stream");
    return request;
}

std::optional<QUrl> aiEndpointUrl(const QString& endpoint, QString* problem)
{
    // Strict mode rejects malformed text instead of repairing it. QUrl lowercases the scheme, so
    // "HTTPS" passes the comparison below, while an address without a scheme fails it.
    const QUrl url(endpoint, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == u"https"_s || scheme == u"http"_s) && !url.host().isEmpty())
        return url;
    // The caller may pass null when it needs no message; on success the text is left as it was.
    if (problem)
        *problem = u"服务地址无效，请填写以 https:// 或 http:// 开头的完整地址"_s;
    return std::nullopt;
}

QString aiNetworkFailureReason(QNetworkReply::NetworkError error, bool timedOut,
                               std::chrono::milliseconds limit)
{
    // Checked before the error code, because a request aborted by our own timer reports a
    // cancelled operation, not a time-out. Rounding up turns 1500 ms into 2 and keeps a positive
    // limit from showing as 0 seconds.
    if (timedOut)
        return u"%1 秒内没有响应"_s.arg(std::chrono::ceil<std::chrono::seconds>(limit).count());
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return u"连接被拒绝"_s;
    case QNetworkReply::HostNotFoundError:
        return u"找不到该服务器"_s;
    case QNetworkReply::RemoteHostClosedError:
        return u"连接被服务器关闭"_s;
    case QNetworkReply::TimeoutError:
        return u"连接超时"_s;
    case QNetworkReply::SslHandshakeFailedError:
        return u"服务器证书校验失败"_s;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return u"代理服务器连接失败"_s;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return u"网络暂不可用"_s;
    default:
        return u"网络错误（%1）"_s.arg(static_cast<int>(error));
    }
}

QString aiStatusErrorText(int status, const QByteArray& body)
{
    const QString fallback = u"HTTP "_s + QString::number(status);
    json decoded;
    try {
        decoded = json::parse(body.toStdString());
    } catch (const json::exception&) {
        // A proxy's or web server's page: its start is enough for the log.
        constexpr qsizetype kLoggedChars = 300;
        // Collapsing white space puts a whole page on one line. The caller also classifies by this
        // text, so a keyword within the first 300 characters can decide the cause.
        const QString text = QString::fromUtf8(body).simplified();
        if (text.isEmpty())
            return fallback;
        return text.size() > kLoggedChars ? text.left(kLoggedChars) + u"…"_s : text;
    }
    if (!decoded.is_object())
        return fallback;
    const auto error = decoded.find("error");
    if (error == decoded.end() || error->is_null())
        return fallback;
    // Strings are taken raw, as dump() would put quotes around them. {"error":"busy"} and
    // {"error":{"message":"busy"}} both give busy, while {"error":{"code":7}} gives {"code":7}.
    const auto textOf = [](const json& value) {
        return value.is_string() ? QString::fromStdString(value.get<std::string>())
                                 : QString::fromStdString(value.dump());
    };
    if (!error->is_object())
        return textOf(*error);
    const auto message = error->find("message");
    if (message != error->end() && !message->is_null())
        return textOf(*message);
    return textOf(*error);
}

namespace {

bool mentionsAny(const QString& text, std::initializer_list<QStringView> words)
{
    for (QStringView word : words) {
        // Matches inside longer words too, so "credit" also finds "credits".
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool mentionsQuota(const QString& text)
{
    return mentionsAny(text, {u"quota", u"insufficient", u"balance", u"billing", u"credit", u"rate limit",
                              u"rate_limit", u"余额", u"额度"});
}

bool mentionsModel(const QString& text)
{
    return mentionsAny(text, {u"model", u"模型"});
}

} // namespace

AiFailureCause aiStatusFailureCause(int status, const QString& serviceText)
{
    // Some services refuse an empty account with these statuses: 403 with "insufficient balance"
    // gives quota, not wrongKey.
    if (status == 401 || status == 403)
        return mentionsQuota(serviceText) ? AiFailureCause::quota : AiFailureCause::wrongKey;
    // The keyword test holds for every status that gets this far, so a 500 that mentions "quota"
    // is a quota failure. It must stay ahead of the checks for 404 and for 500 and above.
    if (status == 402 || status == 429 || mentionsQuota(serviceText))
        return AiFailureCause::quota;
    // A 404 can mean an unknown path or an unknown model, and only the text tells them apart.
    if (status == 404)
        return mentionsModel(serviceText) ? AiFailureCause::modelMissing : AiFailureCause::wrongAddress;
    // A web server that is no chat service answers a POST it does not take with these.
    if (status == 405 || status == 501)
        return AiFailureCause::wrongAddress;
    // 501 has already left as a wrong address, so this range must come after that check.
    if (status >= 500)
        return AiFailureCause::serverError;
    // What remains includes 400 and unfollowed redirects: a 400 saying "unknown model" gives
    // modelMissing, a 302 without such a word gives refused.
    return mentionsModel(serviceText) ? AiFailureCause::modelMissing : AiFailureCause::refused;
}

// The HTTP status was already a success when such an event arrives, so the text is all there is to
// go by.
AiFailureCause aiStreamErrorCause(const QString& serviceText)
{
    return mentionsQuota(serviceText) ? AiFailureCause::quota : AiFailureCause::serverError;
}

AiFailureCause aiNetworkFailureCause(QNetworkReply::NetworkError error, bool timedOut)
{
    if (timedOut)
        return AiFailureCause::offline;
    // A mistyped host, port or scheme typically shows up as one of these errors, so the user is
    // sent to the address setting. Anything else is put down to the network.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return AiFailureCause::wrongAddress;
    default:
        return AiFailureCause::offline;
    }
}

bool aiAnswerIsWebPage(const QString& contentType, const QByteArray& bodyStart)
{
    if (contentType.contains(u"html"_s, Qt::CaseInsensitive))
        return true;
    // Trimming comes before the cut, so leading blank lines do not use up the 16 bytes; "<!doctype
    // html" needs 14 of them. Lowercasing makes "<!DOCTYPE HTML" match as well.
    const QByteArray start = bodyStart.trimmed().left(16).toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

QString aiFailureSentence(AiFailureCause cause)
{
    switch (cause) {
    case AiFailureCause::wrongKey:
        return u"API Key 不正确或已失效，请在 AI 设置中检查 Key。"_s;
    case AiFailureCause::wrongAddress:
        return u"连不上这个服务地址，请在 AI 设置中检查 Base URL。"_s;
    case AiFailureCause::modelMissing:
        return u"服务里没有这个模型，请在 AI 设置中检查模型名称。"_s;
    case AiFailureCause::quota:
        return u"额度已用完或请求太频繁，请查看账户余额或稍后再试。"_s;
    case AiFailureCause::serverError:
        return u"AI 服务出了故障，请稍后再试。"_s;
    case AiFailureCause::offline:
        return u"网络不通或服务没有响应，请检查电脑的网络后再试。"_s;
    case AiFailureCause::webPage:
        return u"服务返回的是一个网页而不是 AI 回答（可能要求先登录，或 Base URL 不是接口地址），请在 AI 设置中检查 Base URL。"_s;
    // Leaves for the final return, which also gives a value outside the enum a sentence.
    case AiFailureCause::refused:
        break;
    }
    return u"AI 服务拒绝了这次请求，请在 AI 设置中检查模型与 Base URL。"_s;
}
