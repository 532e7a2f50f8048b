/*
 * Reads HTTP/1.1 requests straight from TCP sockets and writes back the replies that a callback
 * makes. Bytes gather in one buffer per connection until `takeRawHttpRequest` can cut a complete
 * request off the front; the request is stored, passed to the callback and answered on the same
 * socket. `rawHttpRequestBytes` goes the other way and turns a parsed request back into bytes.
 */
#include "tests/account/cloud/raw_http_fake.h"

#include <QTcpSocket>
#include <memory>

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 207:
        return "Multi-Status";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

std::optional<RawHttpRequest> takeRawHttpRequest(QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return on the lines, which `trimmed` takes off.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RawHttpRequest request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the length of the blank line that ends the head. Nothing has been removed yet, so
    // the request can be parsed again from its start when more bytes arrive.
    if (buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    return request;
}

QByteArray rawHttpRequestBytes(const RawHttpRequest& request, const QByteArray& extraHeaders)
{
    QByteArray out = request.method + ' ' + request.path + " HTTP/1.1\r\n";
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header) {
        if (header.key() != "connection")
            out += header.key() + ": " + header.value() + "\r\n";
    }
    // `extraHeaders` goes in as it is, so each line in it must bring its own line end.
    return out + extraHeaders + "\r\n" + request.body;
}

RawHttpFake::RawHttpFake(Answer answer)
    : answer_(std::move(answer))
{
    // Port 0 lets the system choose a free port, which `url` then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

void RawHttpFake::serve(QTcpSocket* socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // One read may bring half a request or several; the loop answers the complete ones and
        // leaves the rest in `buffer`.
        while (std::optional<RawHttpRequest> request = takeRawHttpRequest(*buffer)) {
            // Stored before the callback runs, so `requests()` already includes the current one
            // there.
            requests_.append(*request);
            const RawHttpReply reply = answer_(*request);
            QByteArray out =
                "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
            socket->write(out);
        }
    });
}
