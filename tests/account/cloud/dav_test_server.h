#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real WebDAV server that a test starts on a free loopback port, serving a share in a temp
// folder with Basic authentication. Stopped (and its folder removed) when destroyed.
class DavTestServer {
public:
    enum class Kind {
        // Debian's apache2 with mod_dav and mod_dav_fs; the share under "/dav/", an access log.
        Apache,
        // `rclone serve webdav`; the share at the root.
        Rclone,
    };

    // The server of `kind`, started and answering; null when its program is not installed
    // (`whyMissing` then says which one). Throws when the program is there but does not start.
    static std::unique_ptr<DavTestServer> start(Kind kind, QString* whyMissing);
    ~DavTestServer();
    DavTestServer(const DavTestServer&) = delete;
    DavTestServer& operator=(const DavTestServer&) = delete;

    // "http://127.0.0.1:<port>/dav/" for Apache, "http://127.0.0.1:<port>/" for rclone.
    QString serverUrl() const { return serverUrl_; }
    QString username() const { return QStringLiteral("alice"); }
    QString password() const { return QStringLiteral("dav-SECRET-pw 1"); }
    // The request lines Apache logged so far ("PROPFIND /dav/x/ HTTP/1.1 207"); empty for rclone.
    QStringList accessLog() const;
    // The share's folder on disk.
    QString sharePath() const { return dir_.filePath(QStringLiteral("share")); }
    // A folder of the share, made and opened to the server's workers: a storage of its own for
    // one test (its URL is serverUrl() + name + "/"). Answers its path on disk.
    QString makeShareFolder(const QString& name) const;

private:
    DavTestServer() = default;
    void launch(const QString& program, const QStringList& arguments, int port);

    QTemporaryDir dir_;
    QProcess process_;
    QString serverUrl_;
};
