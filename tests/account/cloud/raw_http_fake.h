#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <optional>

// One request as the raw fake read it.
struct RawHttpRequest {
    QByteArray method;
    QByteArray path;
    // Header names lower-cased.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Takes the first complete request off the front of `buffer`; nullopt while it is incomplete.
std::optional<RawHttpRequest> takeRawHttpRequest(QByteArray& buffer);
// The request as bytes on the wire, with `extraHeaders` lines added.
QByteArray rawHttpRequestBytes(const RawHttpRequest& request, const QByteArray& extraHeaders = {});

// A reply of the raw fake: any status (206, 304, 401 with XML, 503), headers and body as given.
struct RawHttpReply {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// An HTTP/1.1 server on 127.0.0.1 at a free port, on the test's own event loop, answering every
// method (PROPFIND and MKCOL included) with what `answer` says and keeping every request.
class RawHttpFake {
public:
    using Answer = std::function<RawHttpReply(const RawHttpRequest&)>;

    explicit RawHttpFake(Answer answer);
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    const QList<RawHttpRequest>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket);

    Answer answer_;
    QTcpServer server_;
    QList<RawHttpRequest> requests_;
};
