#pragma once

#include "tests/account/cloud/raw_http_fake.h"

#include <QTcpServer>
#include <QUrl>
#include <functional>

// What the fault proxy does with one request.
enum class DavFault {
    // Passed on to the server, its reply passed back whole.
    None,
    // Answered by the proxy itself with that status.
    TooManyRequests,
    ServiceUnavailable,
    ServerError,
    InsufficientStorage,
    Unauthorized,
    // The connection closed without a reply.
    Drop,
    // Passed on, but only the first half of the reply comes back before the connection closes.
    CutReply,
    // A listing (PROPFIND) answered by the proxy as a folder with nothing in it, as a storage
    // that lost its files would; any other request is passed on.
    EmptyListing,
    // A network that answers in the server's place: its sign-in page (200, HTML), a redirect to
    // it (on another host, or on this one at a port where nothing listens), or a document of its
    // own in XML.
    SignInPage,
    RedirectToPortal,
    RedirectToSignIn,
    ForeignXml,
    // 503 asking for a pause of 120 s (Retry-After).
    BusyFor120s,
};

// A proxy on 127.0.0.1 at a free port in front of a real WebDAV server, on the test's event loop:
// it counts requests and, where `faultOf` says so, answers 401, 429, 500, 503 or 507, drops the connection or
// cuts the reply (a listing cut halfway), lists a folder as empty or plays a network's sign-in portal.
// `faultOf` gets each request and its number (from 1).
class DavFaultProxy {
public:
    using FaultOf = std::function<DavFault(const RawHttpRequest&, int number)>;

    DavFaultProxy(QUrl upstream, FaultOf faultOf);
    // `upstream`'s address with this proxy's port.
    QString urlFor(const QUrl& upstream) const;
    int requestCount() const { return count_; }

private:
    void serve(QTcpSocket* client);
    void forward(QTcpSocket* client, const RawHttpRequest& request, bool cut);

    QUrl upstream_;
    FaultOf faultOf_;
    QTcpServer server_;
    int count_ = 0;
};
