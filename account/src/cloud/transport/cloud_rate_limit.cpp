/*
 * Recognises rate-limit answers in whatever was thrown, first by the HTTP status of an attached
 * reply, then by marker texts in the message. The exception that ends a run puts its count into
 * the user's message.
 */
#include "account/src/cloud/transport/cloud_rate_limit.h"

#include "account/src/network/http_failure.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

bool isRateLimitStatus(const HttpFailure& failure)
{
    const std::optional<HttpResponse>& response = failure.response();
    return response && (response->status == 429 || response->status == 503);
}

bool isRateLimitText(const QString& text)
{
    const QString lower = text.toLower();
    // The leading blank keeps "1429" from matching while "HTTP 429" does.
    static const QStringList kMarkers{u" 429"_s, u" 503"_s, u"too many requests"_s, u"service unavailable"_s,
                                      u"31045"_s};
    for (const QString& marker : kMarkers) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

} // namespace

CloudRateLimitedException::CloudRateLimitedException(int count)
    : StorageUnavailableError(u"云盘限流（连续 %1 次 429/503），已中止本轮，稍后自动续传"_s.arg(count))
    , count_(count)
{}

bool isRateLimitError(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure& failure) {
        // A failure without a reply, or with another status, is still judged by its text.
        return isRateLimitStatus(failure) || isRateLimitText(QString::fromUtf8(failure.what()));
    } catch (const std::exception& other) {
        return isRateLimitText(QString::fromUtf8(other.what()));
    } catch (...) {
        return false;
    }
}
