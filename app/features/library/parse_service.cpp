/*
 * Takes a URL through up to two roads: a Jike post is first tried over Jike's interface, and a
 * failure there is logged and followed by the general road, which other URLs take at once. The
 * constructor builds one HTTP client per interface and fixes whether the general road means the
 * server or the local page reader. On both HTTP roads the reply goes from bytes to a JSON object
 * to a ParseResult, and failures on the way become ParseExceptions with a text for their cause.
 */
#include "app/features/library/parse_service.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_client.h"
#include "account/src/network/http_failure.h"
#include "account/src/network/http_host.h"
#include "app/features/library/jike_post.h"
#include "app/features/library/page_reader.h"
#include "app/features/library/site_hosts.h"

#include <QUrl>

#ifndef LUMORA_PARSE_SERVICE_URL
#error "LUMORA_PARSE_SERVICE_URL is set by the build"
#endif
#ifndef LUMORA_JIKE_API_URL
#error "LUMORA_JIKE_API_URL is set by the build"
#endif

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ParseService"_s;
const QString kParsePath = u"/lumora/parse"_s;
const QByteArray kDesktopUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 "
                                     "(KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36";

// Every phase of a request (connecting, sending, waiting for and reading the reply), and the
// request as a whole, gets `limit`. Only 200 is a reply; any other status fails with its response
// attached. Replies are read as bytes only: the JSON is parsed from them once.
HttpClientOptions clientOptions(const QString& baseUrl, std::chrono::milliseconds limit, qint64 maxReplyBytes)
{
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeout = limit;
    options.sendTimeout = limit;
    options.receiveTimeout = limit;
    options.totalTimeout = limit;
    options.maxReplyBytes = maxReplyBytes;
    options.decodeBody = false;
    options.validateStatus = [](int status) {
        return status == 200;
    };
    return options;
}

// "解析结果过大（超过 30 MB）"
ParseException tooLarge(qint64 maxBytes)
{
    // The shift turns bytes into whole MB, rounded down: 31457280 >> 20 gives 30.
    return ParseException(u"解析结果过大（超过 %1 MB）"_s.arg(maxBytes >> 20));
}

bool isTimeout(const HttpFailure& failure)
{
    switch (failure.kind()) {
    case HttpFailure::Kind::ConnectTimeout:
    case HttpFailure::Kind::SendTimeout:
    case HttpFailure::Kind::ReceiveTimeout:
        return true;
    default:
        return false;
    }
}

// The reply body as UTF-8 JSON; a syntax error throws, a value that is no object gives none.
std::optional<Json> jsonObjectOf(const QByteArray& bytes)
{
    // An empty body is a syntax error as well and ends in the callers' last handler; a valid "[]"
    // gives none, which they report after their try block as a malformed reply.
    Json json = Json::parse(bytes.begin(), bytes.end());
    if (!json.is_object())
        return std::nullopt;
    return json;
}

// The sites whose posts the service delivers as plain text, line breaks meant as breaks.
bool isDynamicServerSource(const QString& source)
{
    return source == u"jike"_s || source == u"weibo"_s || source == u"x"_s;
}

// Success needs an integer code 0 and an object under "data". Otherwise the service's own "msg"
// becomes the error text if it is a non-empty string, and failing that the code is shown, as
// "null" where the field is missing.
ParseResult resultOfServiceReply(const Json& reply)
{
    const Json* code = jsonField(reply, "code");
    // The type is tested before get, which would throw on a string; a code of "0" or 0.0 therefore
    // counts as a failure.
    if (code != nullptr && code->is_number_integer() && code->get<qint64>() == 0) {
        const Json* data = jsonField(reply, "data");
        if (data == nullptr || !data->is_object())
            throw ParseException(u"解析结果为空"_s);
        ParseResult result;
        const QString source = jsonString(jsonField(*data, "source"));
        result.source = source;
        result.content = jsonString(jsonField(*data, "content"));
        result.title = jsonString(jsonField(*data, "title"));
        result.author = jsonString(jsonField(*data, "author"));
        result.publishTime = jsonString(jsonField(*data, "publishTime"));
        if (isDynamicServerSource(source))
            result.content = hardenPlainTextNewlines(result.content);
        return result;
    }
    const Json* msg = jsonField(reply, "msg");
    if (msg != nullptr && msg->is_string() && !msg->get<std::string>().empty())
        throw ParseException(QString::fromStdString(msg->get<std::string>()));
    const QString codeText = code != nullptr ? jsonText(*code) : u"null"_s;
    throw ParseException(u"解析失败（code="_s + codeText + u"）"_s);
}

// The host is lowercased before the comparison. The path is handed over fully decoded, so an id
// taken from it must be percent-encoded again before it goes into a request.
std::optional<JikePostRef> jikePostOf(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || !site_hosts::isJikeHost(parsed.host().toLower()))
        return std::nullopt;
    return ParseService::parseJikePath(parsed.path(QUrl::FullyDecoded));
}

} // namespace

ParseServiceOptions ParseServiceOptions::fromBuild()
{
    return ParseServiceOptions{QStringLiteral(LUMORA_PARSE_SERVICE_URL), QStringLiteral(LUMORA_JIKE_API_URL)};
}

ParseServiceOptions ParseServiceOptions::withServerFrom(const QString& preferredServerUrl) const
{
    ParseServiceOptions options = *this;
    // Only the server address is replaced; time-outs, size cap and page reader stay as they were.
    // A setting of only spaces counts as blank.
    if (!preferredServerUrl.trimmed().isEmpty())
        options.apiBaseUrl = preferredServerUrl.trimmed();
    return options;
}

// The API client is built even without a server address; viaServer_ then keeps parse from using
// it.
ParseService::ParseService(QNetworkAccessManager& network, ParseServiceOptions options)
    : apiClient_(HttpHost::clientFor(
          network, clientOptions(options.apiBaseUrl, options.apiTimeout, options.maxReplyBytes)))
    , viaServer_(!options.apiBaseUrl.trimmed().isEmpty())
    , pageReader_(options.pageReader)
{
    HttpClientOptions jike =
        clientOptions(options.jikeApiBaseUrl, options.jikeTimeout, options.maxReplyBytes);
    // Only Jike requests carry the desktop browser's user agent; it has to be in the options
    // before they are moved into the client.
    jike.headers.append({"User-Agent", kDesktopUserAgent});
    jikeClient_ = HttpHost::clientFor(network, std::move(jike));
}

// Defined here because the header only forward-declares HttpClient, and unique_ptr needs the
// complete type to delete it.
ParseService::~ParseService() = default;

QCoro::Task<ParseResult> ParseService::parse(QString url)
{
    const QString normalized = normalizeUrl(url);
    if (const std::optional<JikePostRef> post = jikePostOf(normalized)) {
        try {
            QCoro::Task<ParseResult> reading = parseJikeDirect(*post);
            // Awaited inside the try, so that a failure of the read is caught here rather than by
            // the caller.
            co_return co_await std::move(reading);
        } catch (const std::exception&) {
            const QString logged = urlForLog(normalized);
            logCaught(kTag, u"jike direct failed, fallback to api: "_s + logged + u" ("_s,
                      {.level = LogLevel::Warn, .after = u")"_s});
            UnifiedLog::behavior(u"jike_parse_fallback"_s, {.input = Json{{"url", logged.toStdString()}},
                                                            .error = LogError::current()});
        }
    }
    // Stands after the handler because C++ allows no co_await inside a catch block; a failed Jike
    // read gets here by falling out of it.
    QCoro::Task<ParseResult> parsing = viaServer_ ? parseViaApi(normalized) : parseLocally(normalized);
    co_return co_await std::move(parsing);
}

QCoro::Task<ParseResult> ParseService::parseLocally(QString url)
{
    if (pageReader_ == nullptr)
        throw ParseException(u"网页读取尚未就绪，请稍后再试"_s);
    try {
        QCoro::Task<ParseResult> reading = pageReader_->read(url);
        co_return co_await std::move(reading);
    } catch (const ParseException&) {
        // Must come before the general handler, which would replace the reader's own reason with
        // the generic text.
        throw;
    } catch (const std::exception&) {
        // Only a ParseException leaves the service; what went wrong inside stays in the log.
        logCaught(kTag, u"local read failed: "_s + urlForLog(url) + u" ("_s,
                  {.level = LogLevel::Warn, .after = u")"_s});
        throw ParseException(u"网页读取失败，请稍后再试"_s);
    }
}

QCoro::Task<ParseResult> ParseService::parseJikeDirect(JikePostRef post)
{
    // The id is encoded so that it stays one query value: "a&b" is sent as "a%26b". The encoded
    // form is plain ASCII, so Latin-1 loses nothing.
    const QString path = (post.repost ? u"/1.0/reposts/get?id="_s : u"/1.0/originalPosts/get?id="_s) +
                         QString::fromLatin1(QUrl::toPercentEncoding(post.id));
    // Declared outside the try so that the checks after it throw past the handlers; inside, the
    // last handler would wrap their texts in its own.
    std::optional<Json> reply;
    try {
        QCoro::Task<HttpResponse> sending = jikeClient_->get(path);
        const HttpResponse response = co_await std::move(sending);
        reply = jsonObjectOf(response.bytes);
    } catch (const HttpFailure& failure) {
        if (isTimeout(failure))
            throw ParseException(u"即刻解析超时"_s);
        // Dereferencing the cap is valid because clientOptions sets it for both clients.
        if (failure.kind() == HttpFailure::Kind::TooLarge)
            throw tooLarge(*jikeClient_->options().maxReplyBytes);
        // With a response attached the status is named, so a 404 gives "即刻接口 HTTP 404"; without
        // one the failure falls through to the general text.
        if (failure.kind() == HttpFailure::Kind::BadResponse && failure.response())
            throw ParseException(u"即刻接口 HTTP "_s + QString::number(failure.response()->status));
        throw ParseException(u"即刻直连失败："_s + QString::fromUtf8(failure.what()));
    } catch (const std::exception& e) {
        throw ParseException(u"即刻直连失败："_s + QString::fromUtf8(e.what()));
    }
    if (!reply)
        throw ParseException(u"即刻响应格式异常"_s);
    const Json* data = jsonField(*reply, "data");
    if (data == nullptr || !data->is_object())
        throw ParseException(u"即刻响应缺少数据（帖子可能已删除）"_s);
    // Runs outside the try, so an exception from the assembly leaves unwrapped; parse catches it
    // and goes on to the general road.
    co_return assembleJikeResult(*data, post.repost);
}

QCoro::Task<ParseResult> ParseService::parseViaApi(QString url)
{
    std::optional<Json> reply;
    try {
        // The nested braces make an object, {"url":"…"}, and dump escapes quotes and backslashes
        // in the URL.
        const QByteArray body = QByteArray::fromStdString(Json{{"url", url.toStdString()}}.dump());
        QCoro::Task<HttpResponse> sending =
            apiClient_->send(HttpRequest{"POST", kParsePath, body, u"application/json"_s, {}});
        const HttpResponse response = co_await std::move(sending);
        reply = jsonObjectOf(response.bytes);
    } catch (const HttpFailure& failure) {
        if (isTimeout(failure))
            throw ParseException(u"解析超时，请稍后再试"_s);
        if (failure.kind() == HttpFailure::Kind::TooLarge)
            throw tooLarge(*apiClient_->options().maxReplyBytes);
        if (failure.kind() == HttpFailure::Kind::BadResponse && failure.response())
            throw ParseException(u"解析服务 HTTP "_s + QString::number(failure.response()->status));
        throw ParseException(u"网络错误："_s + QString::fromUtf8(failure.what()));
    } catch (const std::exception& e) {
        throw ParseException(u"网络错误："_s + QString::fromUtf8(e.what()));
    }
    if (!reply)
        throw ParseException(u"解析服务响应格式异常"_s);
    // Called after the handlers so that the service's own error text reaches the user without the
    // network error prefix.
    co_return resultOfServiceReply(*reply);
}
