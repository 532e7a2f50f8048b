#pragma once

#include <QObject>
#include <QString>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// One Lumora per user: the first start listens on a local socket in the user's private runtime
// folder; a later start hands its link (or an empty line, to bring the window forward) to it and
// exits. Each side checks that the other runs as the same user.
namespace single_instance {

// "<runtime folder>/lumora-<uid>": per user, in a folder only that user can enter.
QString defaultServerName();

// The user id of the process at the other end of a connected local socket; -1 when unknown.
qint64 peerUid(qintptr socketDescriptor);

enum class ForwardResult {
    Forwarded,  // a running instance took the line
    NoInstance, // nobody listens: this process should become the instance
    Failed      // something answered but could not be trusted or reached
};

// Sends `link` (may be empty) to the instance listening at `serverName`, waiting at most
// `timeoutMs` for each step. `error` receives the reason of a failure.
ForwardResult forward(const QString& serverName, const QString& link, int timeoutMs,
                      QString* error = nullptr);

} // namespace single_instance

// The running instance's end: accepts lines from later starts of the same user.
class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    // Longer lines are cut off with the connection; links are far shorter.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    static constexpr int kClientTimeoutMs = 5000;

    // Only peers running as `allowedUid` are heard.
    explicit SingleInstanceServer(uid_t allowedUid, QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Listens at `serverName`, readable and writable by this user only. A socket file left behind
    // by an instance that ended is replaced; a live instance is not.
    bool listen(const QString& serverName);
    QString errorString() const { return error_; }
    QString serverName() const;

Q_SIGNALS:
    // One line from a later start: a link, or empty when it was started without one.
    void lineReceived(const QString& line);
    // A peer of another user, or one that sent too much or nothing in time, was cut off.
    void peerRejected(const QString& reason);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    uid_t allowedUid_;
    QLocalServer* server_;
    QString error_;
};

// What a start should do, after claiming the instance at `serverName`.
enum class SingleInstanceClaim {
    Listening,      // this process is the instance; `server` listens
    AlreadyRunning, // the link went to the running instance; this process should exit
    Unreachable,    // something answers at the socket but took no link: `error` says why
    NotListening    // nothing answers, and listening failed too: `error` says why
};

// Forwards `link` to a running instance, or else makes `server` listen.
SingleInstanceClaim claimSingleInstance(SingleInstanceServer& server, const QString& serverName,
                                        const QString& link, int timeoutMs, QString* error);
