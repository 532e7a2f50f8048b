#include "app/features/ai/ai_http.h"

#include "account/src/utils/utf8.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using nlohmann::json;

QNetworkRequest aiNetworkRequest(const QUrl& endpoint, const QString& apiKey, AiProtocol protocol,
                                 bool acceptEventStream)
{
    QNetworkRequest request(endpoint);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("content-type", "application/json; charset=utf-8");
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
    const QUrl url(endpoint, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == u"https"_s || scheme == u"http"_s) && !url.host().isEmpty())
        return url;
    if (problem)
        *problem = u"服务地址无效，请填写以 https:// 或 http:// 开头的完整地址"_s;
    return std::nullopt;
}

QString aiNetworkFailureReason(QNetworkReply::NetworkError error, bool timedOut,
                               std::chrono::milliseconds limit)
{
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
        const QString text = QString::fromUtf8(body);
        return text.isEmpty() ? fallback : text;
    }
    if (!decoded.is_object())
        return fallback;
    const auto error = decoded.find("error");
    if (error == decoded.end() || error->is_null())
        return fallback;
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
