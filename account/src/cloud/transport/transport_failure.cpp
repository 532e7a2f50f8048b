/*
 * Builds the text of a failed request from parts picked one by one, so nothing of the client's own
 * message gets in unless it passes a check. A reply with a status decides the text; the failure's
 * kind and detail count only without one. The rebuilt failure goes up to callers such as the
 * WebDAV retry loop.
 */
#include "account/src/cloud/transport/transport_failure.h"

using namespace Qt::StringLiterals;

namespace {

// The standard reason phrase; the server's own phrase is not kept (it is outside text).
QString reasonPhraseOf(int status)
{
    switch (status) {
    case 400:
        return u"Bad Request"_s;
    case 401:
        return u"Unauthorized"_s;
    case 403:
        return u"Forbidden"_s;
    case 404:
        return u"Not Found"_s;
    case 405:
        return u"Method Not Allowed"_s;
    case 408:
        return u"Request Timeout"_s;
    case 409:
        return u"Conflict"_s;
    case 412:
        return u"Precondition Failed"_s;
    case 413:
        return u"Content Too Large"_s;
    case 423:
        return u"Locked"_s;
    case 429:
        return u"Too Many Requests"_s;
    case 500:
        return u"Internal Server Error"_s;
    case 501:
        return u"Not Implemented"_s;
    case 502:
        return u"Bad Gateway"_s;
    case 503:
        return u"Service Unavailable"_s;
    case 504:
        return u"Gateway Timeout"_s;
    case 507:
        return u"Insufficient Storage"_s;
    // An empty phrase leaves the number alone: 418 reads "HTTP 418", with no trailing blank.
    default:
        return {};
    }
}

QString wordsOf(HttpFailure::Kind kind)
{
    switch (kind) {
    case HttpFailure::Kind::ConnectTimeout:
        return u"connection timeout"_s;
    case HttpFailure::Kind::SendTimeout:
        return u"send timeout"_s;
    case HttpFailure::Kind::ReceiveTimeout:
        return u"receive timeout"_s;
    case HttpFailure::Kind::BadCertificate:
        return u"bad certificate"_s;
    case HttpFailure::Kind::Canceled:
        return u"canceled"_s;
    case HttpFailure::Kind::ConnectionError:
        return u"connection error"_s;
    case HttpFailure::Kind::TooLarge:
        return u"reply too large"_s;
    // Without a status these two say nothing more exact, so they share the general words below.
    case HttpFailure::Kind::BadResponse:
    case HttpFailure::Kind::Unknown:
        break;
    }
    return u"request failed"_s;
}

// The network layer's own words ("Connection closed", "Socket operation timed out") only when
// they cannot hold an address: the layer writes whole URLs into some of its texts.
bool isAddressFree(const QString& detail)
{
    // One such character drops the whole detail; nothing is cut out of it.
    return !detail.contains(u"://"_s) && !detail.contains(u'@') && !detail.contains(u'?') &&
           !detail.contains(u'/') && !detail.contains(u'=');
}

} // namespace

QString describeTransportFailure(QByteArrayView method, const QUrl& url, const HttpFailure& failure)
{
    // Encoded, a "?" within a file name stays "%3F" and a blank "%20".
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = u"/"_s;
    QString text = QString::fromLatin1(method) + u' ' + path + u": "_s;
    // A reply with status 0 counts as none and falls through to the kind's words.
    if (const std::optional<HttpResponse>& response = failure.response(); response && response->status > 0) {
        text += u"HTTP "_s + QString::number(response->status);
        const QString reason = reasonPhraseOf(response->status);
        if (!reason.isEmpty())
            text += u' ' + reason;
        return text;
    }
    text += wordsOf(failure.kind());
    // Line breaks and runs of blanks become single blanks, which keeps the text on one line.
    const QString detail = failure.detail().simplified();
    if (!detail.isEmpty() && isAddressFree(detail))
        text += u": "_s + detail;
    return text;
}

HttpFailure transportFailure(QByteArrayView method, const QUrl& url, const HttpFailure& failure)
{
    // Kind and reply must pass through unchanged: isPassingWebDavFailure decides on a retry from
    // them, not from the text.
    return HttpFailure(failure.kind(), describeTransportFailure(method, url, failure), failure.response());
}
