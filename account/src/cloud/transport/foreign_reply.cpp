/*
 * Tells replies of the storage from those of something in between, such as a sign-in page. The
 * checks look at status, Location, content type and the start of the body, and the resulting kind
 * selects the message the user reads. rejectRedirect throws by itself, while foreignReplyOf only
 * builds the error for its caller to throw.
 */
#include "account/src/cloud/transport/foreign_reply.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString messageOf(ForeignReplyError::Kind kind)
{
    switch (kind) {
    case ForeignReplyError::Kind::WebPage:
        return u"云端返回了网页而不是文件，可能需要先在浏览器里登录当前网络"_s;
    case ForeignReplyError::Kind::RedirectElsewhere:
        return u"云端请求被转到了其他网站，可能需要先在浏览器里登录当前网络"_s;
    case ForeignReplyError::Kind::RedirectSameHost:
        return u"云端要求改用另一个地址访问，请检查服务器地址（http 或 https、端口）是否正确"_s;
    case ForeignReplyError::Kind::OtherDocument:
        break;
    }
    return u"云端的回复不是存储服务的应答，请检查服务器地址，或先在浏览器里登录当前网络"_s;
}

QByteArray headerOf(const HttpResponse& reply, QByteArrayView name)
{
    for (const auto& [header, value] : reply.headers) {
        if (header.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

ForeignReplyError::ForeignReplyError(Kind kind)
    : StorageUnavailableError(messageOf(kind))
    , kind_(kind)
{}

bool isWebPage(const HttpResponse& reply)
{
    const QString type = reply.contentType.toLower();
    if (type.contains(u"text/html"_s) || type.contains(u"application/xhtml"_s))
        return true;
    // The opening of the body, past a byte order mark and blanks.
    QByteArray opening = reply.bytes.left(1024).toLower();
    // The mark has to go before trimming, since blanks may follow it and the comparisons below
    // need the tag at the very start.
    if (opening.startsWith("\xef\xbb\xbf"))
        opening.remove(0, 3);
    opening = opening.trimmed();
    if (opening.startsWith("<!doctype html") || opening.startsWith("<html"))
        return true;
    // XHTML behind an XML declaration.
    return opening.startsWith("<?xml") && (opening.contains("<!doctype html") || opening.contains("<html"));
}

void rejectRedirect(const QUrl& url, const HttpResponse& reply)
{
    if (reply.status < 300 || reply.status > 399)
        return;
    const QByteArray location = headerOf(reply, "location");
    // A 3xx reply without a Location, as a 304 usually is, passes through and stays the caller's
    // to handle.
    if (location.isEmpty())
        return;
    // A relative Location such as "/login" takes the host of the request and so counts as the same
    // host.
    const QUrl target = url.resolved(QUrl::fromEncoded(location.trimmed()));
    const bool sameHost = target.host().compare(url.host(), Qt::CaseInsensitive) == 0;
    throw ForeignReplyError(sameHost ? ForeignReplyError::Kind::RedirectSameHost
                                     : ForeignReplyError::Kind::RedirectElsewhere);
}

ForeignReplyError foreignReplyOf(const HttpResponse& reply)
{
    return ForeignReplyError(isWebPage(reply) ? ForeignReplyError::Kind::WebPage
                                              : ForeignReplyError::Kind::OtherDocument);
}
