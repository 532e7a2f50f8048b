/*
 * Lets one process per user own a local socket and take one line of text from each later start.
 * claimSingleInstance() first tries forward() as a client and calls listen() only when nobody
 * answers. On the server side accept() checks the peer's user and starts a timer, and readFrom()
 * collects one line, answers "ok" and emits it. The blocking waits are on the client side and in
 * the probe of listen(); accepted connections are handled through signals and need a running event
 * loop.
 */
#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace single_instance {

QString defaultServerName()
{
    // Qt makes this folder private to the user when XDG_RUNTIME_DIR is unset.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // For uid 1000 and the runtime folder /run/user/1000 this gives /run/user/1000/lumora-1000.
    // The uid keeps users apart when the shared temp folder is the fallback.
    return folder + u"/lumora-"_s + QString::number(::getuid());
}

// The wide signed type holds every uid_t value beside -1, so an unknown peer never compares equal
// to a real user id.
qint64 peerUid(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return -1;
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return -1;
    return uid;
#endif
}

ForwardResult forward(const QString& serverName, const QString& link, int timeoutMs, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return ForwardResult::Failed;
    };

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto code = socket.error();
        // Only these two errors mean that nobody listens; a socket file left behind refuses the
        // connection. Anything else, such as a timeout, is a failure, so the caller does not start
        // a second instance beside a slow one.
        if (code == QLocalSocket::ServerNotFoundError || code == QLocalSocket::ConnectionRefusedError)
            return ForwardResult::NoInstance;
        return fail(socket.errorString());
    }
    // The link may name what the user reads; it goes to no one but the same user.
    if (peerUid(socket.socketDescriptor()) != qint64(::getuid()))
        return fail(u"the socket %1 belongs to another user"_s.arg(serverName));

    // An empty link becomes a bare newline, which the other end reports as an empty line.
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return fail(socket.errorString());
    // The line is with the instance once written; its answer only confirms it was read.
    QByteArray answer;
    // The answer may arrive in pieces. A timeout or a closed connection ends the loop too, and the
    // result is still Forwarded.
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    if (!answer.startsWith("ok"))
        std::fprintf(stderr, "lumora: the running instance did not confirm the link\n");
    socket.disconnectFromServer();
    return ForwardResult::Forwarded;
}

} // namespace single_instance

SingleInstanceServer::SingleInstanceServer(uid_t allowedUid, QObject* parent)
    : QObject(parent)
    , allowedUid_(allowedUid)
    , server_(new QLocalServer(this))
{
    // Takes effect only when set before listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceServer::accept);
}

SingleInstanceServer::~SingleInstanceServer() = default;

QString SingleInstanceServer::serverName() const
{
    return server_->fullServerName();
}

bool SingleInstanceServer::listen(const QString& serverName)
{
    if (server_->listen(serverName))
        return true;
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // A live server and a leftover socket file both give AddressInUseError; only connecting
        // tells them apart. Removing the file without this probe would cut a live instance off
        // from later starts.
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (probe.waitForConnected(1000)) {
            error_ = u"another instance listens at %1"_s.arg(serverName);
            return false;
        }
        QLocalServer::removeServer(serverName);
        if (server_->listen(serverName))
            return true;
    }
    error_ = server_->errorString();
    return false;
}

void SingleInstanceServer::accept()
{
    // Takes every waiting connection, so a later signal may find none left.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (single_instance::peerUid(socket->socketDescriptor()) != qint64(allowedUid_)) {
            socket->abort();
            socket->deleteLater();
            Q_EMIT peerRejected(u"a peer of another user"_s);
            continue;
        }
        // A child of the socket, so it goes with the connection and cannot fire for a deleted one.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [this, socket] {
            socket->abort();
            Q_EMIT peerRejected(u"a peer that sent no line in time"_s);
        });
        timeout->start(kClientTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that came before readyRead was connected may not be announced again.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstanceServer::readFrom(QLocalSocket* socket)
{
    // An incomplete line waits for the next readyRead, unless it is already over the limit.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLineBytes) {
            socket->abort();
            Q_EMIT peerRejected(u"a peer that sent more than one line can hold"_s);
        }
        return;
    }
    // The extra byte is for the newline: 65536 bytes plus '\n' still pass, while a longer line
    // comes back without its newline and is refused below.
    const QByteArray line = socket->readLine(kMaxLineBytes + 1);
    if (!line.endsWith('\n')) {
        socket->abort();
        Q_EMIT peerRejected(u"a peer that sent more than one line can hold"_s);
        return;
    }
    // One line per connection: whatever follows is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // The line is in, so the timeout must not abort the socket while the answer is still going
    // out.
    qDeleteAll(socket->findChildren<QTimer*>());
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT lineReceived(QString::fromUtf8(line.chopped(1)).trimmed());
}

SingleInstanceClaim claimSingleInstance(SingleInstanceServer& server, const QString& serverName,
                                        const QString& link, int timeoutMs, QString* error)
{
    // Two starts at once: the one that loses the race to listen hands its link to the winner.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // When another start wins the race, the first pass finds no instance and fails to listen;
        // the second pass then forwards to the winner.
        switch (single_instance::forward(serverName, link, timeoutMs, error)) {
        case single_instance::ForwardResult::Forwarded:
            return SingleInstanceClaim::AlreadyRunning;
        case single_instance::ForwardResult::Failed:
            return SingleInstanceClaim::Unreachable;
        case single_instance::ForwardResult::NoInstance:
            break;
        }
        if (server.listen(serverName))
            return SingleInstanceClaim::Listening;
    }
    if (error)
        *error = server.errorString();
    return SingleInstanceClaim::NotListening;
}
