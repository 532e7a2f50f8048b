/*
 * Hands out a Baidu access token and renews it through the token server when it nears expiry or
 * the service has refused it. accessToken and refreshAfterRefusal both lead to refresh, which lets
 * one caller execute runRefresh while the others wait for refreshSettled and share its outcome.
 * runRefresh sends the held refresh token with callApi, builds a credential from the reply and
 * passes it to swap, which installs it before telling the callback. Replaced or refused refresh
 * tokens collect in spentRefreshTokens_, which adopt consults so that an old copy cannot return.
 */
#include "account/src/cloud/transport/baidu_oauth_token_manager.h"

#include "account/src/cloud/transport/transport_failure.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "account/src/network/http_host.h"
#include "account/src/utils/clock.h"

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kBaiduRefreshAheadMs = 86'400'000;
// Thirty days in seconds, used when the reply has no readable "expires_in".
constexpr qint64 kBaiduDefaultExpiresInSeconds = 2'592'000;

// An absent credential and an absent field both give empty text, so callers test for emptiness
// alone.
QString baiduField(const std::optional<CloudCredential>& credential, const char* key)
{
    return credential ? (*credential)[key].value_or(QString()) : QString();
}

} // namespace

BaiduOAuthTokenManager::BaiduOAuthTokenManager(QNetworkAccessManager& network, const Clock& clock,
                                               BaiduCredentialChanged onCredentialChanged, QString serverBase)
    : clock_(clock)
    , onCredentialChanged_(std::move(onCredentialChanged))
    , serverBase_(std::move(serverBase))
{
    HttpClientOptions options;
    // One stalled refresh would otherwise hold every later sync run.
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(60);
    options.sendTimeout = std::chrono::seconds(60);
    client_ = HttpHost::clientFor(network, std::move(options));
}

BaiduOAuthTokenManager::~BaiduOAuthTokenManager() = default;

void BaiduOAuthTokenManager::adopt(const CloudCredential& credential)
{
    const QString refreshToken = credential["refreshToken"].value_or(QString());
    // A credential without a refresh token skips this test and is adopted, since there is nothing
    // to look up.
    if (!refreshToken.isEmpty() && spentRefreshTokens_.contains(refreshToken))
        return;
    credential_ = credential;
}

bool BaiduOAuthTokenManager::isExpiring(const CloudCredential& credential) const
{
    // Without a readable expiry the token counts as not expiring and stays in use until the
    // service refuses it.
    const std::optional<qint64> expiresAt = parseIntegerText(credential["expiresAt"].value_or(QString()));
    if (!expiresAt)
        return false;
    // With the clock at 1'000'000'000, an expiry of 1'086'399'999 gives 999'999'999 and is
    // expiring; 1'086'400'000 gives exactly the clock's value and is not.
    return *expiresAt - kBaiduRefreshAheadMs < clock_.nowMs();
}

QCoro::Task<QString> BaiduOAuthTokenManager::accessToken()
{
    // Also covers an absent credential, which the dereference of credential_ below relies on.
    if (baiduField(credential_, "accessToken").isEmpty())
        throw BaiduTokenInvalidException(u"未授权或凭据为空"_s);
    if (refreshing_ || isExpiring(*credential_)) {
        QCoro::Task<> refreshing = refresh();
        co_await std::move(refreshing);
    }
    // Read again after the wait, because the refresh has replaced the credential.
    const QString token = baiduField(credential_, "accessToken");
    if (token.isEmpty())
        throw BaiduTokenInvalidException(u"未授权或凭据为空"_s);
    co_return token;
}

QCoro::Task<> BaiduOAuthTokenManager::refresh()
{
    if (refreshing_) {
        co_await qCoro(this, &BaiduOAuthTokenManager::refreshSettled);
        if (const std::exception_ptr error = lastRefreshError_)
            std::rethrow_exception(error);
        co_return;
    }
    // Set before the first suspension, so a caller arriving while the request is out takes the
    // waiting branch above.
    refreshing_ = true;
    lastRefreshError_ = nullptr;
    std::exception_ptr error;
    try {
        QCoro::Task<> running = runRefresh();
        co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    // The error is stored and the flag cleared before the signal: resumed waiters read
    // lastRefreshError_, and a caller that comes later must be able to start a new refresh.
    lastRefreshError_ = error;
    refreshing_ = false;
    Q_EMIT refreshSettled();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> BaiduOAuthTokenManager::refreshAfterRefusal(QString usedAccessToken)
{
    // If two requests were refused with token A and the first has already brought in B, the second
    // finds B here and returns without spending another refresh token.
    if (!refreshing_ && credential_ && baiduField(credential_, "accessToken") != usedAccessToken)
        co_return;
    QCoro::Task<> refreshing = refresh();
    co_await std::move(refreshing);
}

QCoro::Task<> BaiduOAuthTokenManager::runRefresh()
{
    // A copy, because adopt may replace credential_ while the request is out; the reply belongs to
    // the credential whose refresh token was sent.
    const std::optional<CloudCredential> old = credential_;
    const QString refreshToken = baiduField(old, "refreshToken");
    if (refreshToken.isEmpty())
        throw BaiduTokenInvalidException(u"无 refresh_token，需重新授权"_s);
    const QString app = baiduField(old, "app");
    QString pathAndQuery =
        u"/oauth/baidu/refresh?refresh_token="_s + QString::fromLatin1(QUrl::toPercentEncoding(refreshToken));
    if (!app.isEmpty())
        pathAndQuery += u"&app="_s + QString::fromLatin1(QUrl::toPercentEncoding(app));

    QCoro::Task<Json> calling = callApi(pathAndQuery, refreshToken);
    const Json reply = co_await std::move(calling);
    QCoro::Task<> swapping = swap(credentialFromTokens(reply, *old));
    co_await std::move(swapping);
    UnifiedLog::behavior(u"baidu_token_refreshed"_s,
                         {.output = Json{{"scope", jsonString(jsonField(reply, "scope")).toStdString()}}});
}

QCoro::Task<Json> BaiduOAuthTokenManager::callApi(QString pathAndQuery, QString refreshToken)
{
    const QUrl url = client_->urlFor(serverBase_ + pathAndQuery);
    HttpResponse response;
    // C++ allows no co_await inside a catch handler, so the 401 is only noted there and the
    // clearing happens after it.
    bool refused = false;
    try {
        QCoro::Task<HttpResponse> sending =
            client_->send(HttpRequest{"GET", url.toString(QUrl::FullyEncoded), {}, {}, {}});
        response = co_await std::move(sending);
    } catch (const HttpFailure& failure) {
        if (!failure.response() || failure.response()->status != 401)
            throw transportFailure("GET", url, failure);
        refused = true;
    }
    if (refused) {
        UnifiedLog::warn(u"BaiduOAuth"_s, u"refresh_token 失效，清凭据待重授权"_s);
        // Records the token that was sent; swap by itself records only the one held at that
        // moment.
        spentRefreshTokens_.insert(refreshToken);
        QCoro::Task<> clearing = swap(std::nullopt);
        co_await std::move(clearing);
        throw BaiduTokenInvalidException(u"授权已过期，请重新授权百度网盘"_s);
    }
    // Parsing with exceptions off turns malformed text into a value that is not an object, so both
    // cases meet in the check below.
    const Json reply = Json::parse(response.bytes.toStdString(), nullptr, false);
    if (!reply.is_object())
        throw HttpFailure(HttpFailure::Kind::BadResponse, u"刷新百度网盘授权失败：服务器返回的内容无法识别"_s,
                          response);
    if (!jsonBool(jsonField(reply, "success"))) {
        const Json* error = jsonField(reply, "error");
        throw BaiduTokenInvalidException(u"tovani-api 返回失败: "_s + (error ? jsonText(*error) : u"null"_s));
    }
    co_return reply;
}

CloudCredential BaiduOAuthTokenManager::credentialFromTokens(const Json& reply,
                                                             const CloudCredential& old) const
{
    const Json* expiresInValue = jsonField(reply, "expires_in");
    const std::optional<qint64> expiresIn =
        expiresInValue ? parseIntegerText(jsonText(*expiresInValue)) : std::nullopt;
    // With the clock at 1'000'000 ms and "expires_in" 3600, the expiry is 1'000'000 + 3'600'000 =
    // 4'600'000 ms.
    const qint64 expiresAt = clock_.nowMs() + expiresIn.value_or(kBaiduDefaultExpiresInSeconds) * 1000;
    Json fields{{"accessToken", jsonString(jsonField(reply, "access_token")).toStdString()},
                {"refreshToken", jsonString(jsonField(reply, "refresh_token")).toStdString()},
                {"expiresAt", QString::number(expiresAt).toStdString()}};
    // These two are copied from the old credential: the next refresh sends "app" again, and the
    // transport builds its work folder from "sandboxRoot". Other old fields are dropped.
    for (const char* kept : {"sandboxRoot", "app"}) {
        if (const std::optional<QString> value = old[kept])
            fields[kept] = value->toStdString();
    }
    return CloudCredential(u"baidu"_s, std::move(fields));
}

QCoro::Task<> BaiduOAuthTokenManager::swap(std::optional<CloudCredential> credential)
{
    const QString oldRefreshToken = baiduField(credential_, "refreshToken");
    // Clearing the credential also lands here, since an absent one reads as an empty refresh token
    // and so differs from the old.
    if (!oldRefreshToken.isEmpty() && oldRefreshToken != baiduField(credential, "refreshToken"))
        spentRefreshTokens_.insert(oldRefreshToken);
    // Installed before the callback is awaited, so a slow or failing keeper does not hold back the
    // new tokens.
    credential_ = credential;
    if (!onCredentialChanged_)
        co_return;
    try {
        QCoro::Task<> telling = onCredentialChanged_(std::move(credential));
        co_await std::move(telling);
    } catch (const std::exception&) {
        // The new tokens are in use here already; the keeper logs its own failures.
        logCaught(u"BaiduOAuth"_s, u"保存刷新后的凭据失败: "_s, {.level = LogLevel::Warn});
    }
}
