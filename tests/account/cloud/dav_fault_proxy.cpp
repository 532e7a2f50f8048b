/*
 * Accepts connections on loopback, reads one HTTP request from each, and lets faultOf_ decide what
 * becomes of it. serve() either writes a reply made here, aborts the connection, or hands the
 * request to forward(), which relays it over a second socket. The reply helpers return an empty
 * array to say that a fault is not theirs, and serve() tries them in turn. Everything runs in
 * socket signals on the event loop, so the thread that owns the proxy must keep its loop turning.
 */
#include "tests/account/cloud/dav_fault_proxy.h"

#include <QTcpSocket>
#include <memory>

namespace {

// The status line the proxy answers itself for `fault`; empty for the faults it does not answer.
QByteArray ownStatusOf(DavFault fault)
{
    switch (fault) {
    case DavFault::TooManyRequests:
        return "429 Too Many Requests";
    case DavFault::ServiceUnavailable:
        return "503 Service Unavailable";
    case DavFault::ServerError:
        return "500 Internal Server Error";
    case DavFault::InsufficientStorage:
        return "507 Insufficient Storage";
    case DavFault::Unauthorized:
        return "401 Unauthorized";
    default:
        return {};
    }
}

// A multistatus naming only the listed folder itself.
QByteArray emptyListingReply(const QByteArray& folderPath)
{
    // The href repeats the requested path, which marks the entry as the folder itself. It is
    // escaped because it lands inside XML: "/dav/a&b/" becomes "/dav/a&amp;b/".
    const QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>)"
                            R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>)" +
                            QString::fromUtf8(folderPath).toHtmlEscaped().toUtf8() +
                            R"(</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>)"
                            R"(</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>)"
                            R"(</D:multistatus>)";
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The whole reply of a portal or a pause; empty for the other faults.
QByteArray ownReplyOf(DavFault fault)
{
    // `headers` is either empty or whole lines that each end in CRLF, because Content-Length
    // follows it directly. The length counts bytes, not characters: the four Chinese characters of
    // the sign-in page take 12 bytes in UTF-8.
    const auto reply = [](const QByteArray& status, const QByteArray& headers,
                          const QByteArray& body) -> QByteArray {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    switch (fault) {
    case DavFault::SignInPage:
        return reply("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                     "<!DOCTYPE html><html><head><title>Wi-Fi</title></head><body>请先登录</body></html>");
    case DavFault::RedirectToPortal:
        // Names under .invalid are reserved and never resolve, so a client that follows this
        // redirect reaches no real host.
        return reply("302 Found", "Location: http://portal.invalid/login?next=dav\r\n", {});
    case DavFault::RedirectToSignIn:
        return reply("302 Found", "Location: http://127.0.0.1:1/login?from=storage\r\n", {});
    case DavFault::ForeignXml:
        return reply("200 OK", "Content-Type: application/xml\r\n",
                     R"(<?xml version="1.0"?><portal><state>login-required</state></portal>)");
    case DavFault::BusyFor120s:
        return reply("503 Service Unavailable", "Retry-After: 120\r\n", {});
    default:
        return {};
    }
}

} // namespace

DavFaultProxy::DavFaultProxy(QUrl upstream, FaultOf faultOf)
    : upstream_(std::move(upstream))
    , faultOf_(std::move(faultOf))
{
    // Port 0 lets the system pick a free port. Listening starts in the constructor because
    // urlFor() needs the port that was picked.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One newConnection signal can stand for several waiting clients, so the queue is emptied
        // each time.
        while (QTcpSocket* client = server_.nextPendingConnection())
            serve(client);
    });
}

QString DavFaultProxy::urlFor(const QUrl& upstream) const
{
    // Only the port changes; host, path and query stay, so a folder below the server's address can
    // be passed too. The host has to be a loopback one for the request to arrive here.
    QUrl url = upstream;
    url.setPort(server_.serverPort());
    return url.toString();
}

// One request per connection: every reply closes it, so the client never waits on a kept one.
void DavFaultProxy::serve(QTcpSocket* client)
{
    // Shared by the calls of the readyRead handler, since a request may arrive in several pieces;
    // nothing is decided until takeRawHttpRequest() finds a complete one.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
        buffer->append(client->readAll());
        const std::optional<RawHttpRequest> request = takeRawHttpRequest(*buffer);
        if (!request)
            return;
        // Bytes that arrive after the first request must not trigger a second answer on this
        // connection.
        QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
        // Incremented before the call, so the first request is number 1. Connections that never
        // deliver a complete request are not counted.
        const DavFault fault = faultOf_(*request, ++count_);
        if (const QByteArray own = ownReplyOf(fault); !own.isEmpty()) {
            client->write(own);
            // disconnectFromHost() first sends what is still buffered, unlike the abort() used for
            // Drop, which closes at once.
            client->disconnectFromHost();
        } else if (const QByteArray status = ownStatusOf(fault); !status.isEmpty()) {
            client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
        } else if (fault == DavFault::Drop) {
            client->abort();
        } else if (fault == DavFault::EmptyListing && request->method == "PROPFIND") {
            client->write(emptyListingReply(request->path));
            client->disconnectFromHost();
        } else {
            forward(client, *request, fault == DavFault::CutReply);
        }
    });
}

void DavFaultProxy::forward(QTcpSocket* client, const RawHttpRequest& request, bool cut)
{
    // As a child of the client socket it is deleted along with it, so it cannot outlive the
    // connection it serves.
    auto* upstream = new QTcpSocket(client);
    auto reply = std::make_shared<QByteArray>();
    QObject::connect(upstream, &QTcpSocket::readyRead, upstream,
                     [upstream, reply] { reply->append(upstream->readAll()); });
    // The end of the reply is recognised by the server closing the connection, which is why the
    // request is sent with "Connection: close". On a kept connection this handler would not run
    // when the reply is complete.
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, upstream, reply, cut] {
        reply->append(upstream->readAll());
        // Half of all bytes, headers included: of a 301-byte reply, 150 are sent, while its
        // Content-Length still announces the full body.
        client->write(cut ? reply->left(reply->size() / 2) : *reply);
        client->disconnectFromHost();
    });
    // upstream_ must name its port, as QUrl::port() gives -1 without one. Connecting goes on in
    // the background, and the socket holds the request written next until it is connected.
    upstream->connectToHost(upstream_.host(), quint16(upstream_.port()));
    upstream->write(rawHttpRequestBytes(request, "Connection: close\r\n"));
}
