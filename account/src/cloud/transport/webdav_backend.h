#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/cloud/transport/storage_pause.h"
#include "account/src/network/http_client.h"

#include <memory>

class Clock;
class HttpFailure;
class QNetworkAccessManager;

// The transport of a "webdav" credential: a WebDAV server over HTTP(S) with Basic authentication,
// reached by PROPFIND, MKCOL, PUT, GET and DELETE only. Replies below 500 come back as replies
// (the operation reads their status); 500 and above, time-outs and broken connections are
// failures, tried three times in all when they look passing (503, 429, 504, time-outs, sockets,
// connections), waiting 500 then 1000 ms on `clock`. No request goes out before a pause the server
// asked for (Retry-After) has passed: a short one is waited out, a longer one refuses it
// (`pauses`, shared with the other transports of the storage; none: this transport's own). A
// redirect the client does not follow (to another host) and a listing that is a web page or no
// multistatus fail with ForeignReplyError.
class WebDavBackend final : public CloudBackend {
public:
    WebDavBackend(QNetworkAccessManager& network, Clock& clock,
                  std::shared_ptr<StoragePauses> pauses = nullptr);

    // Reads `serverUrl`, `username` and `password`; never fails.
    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    // Writes, reads back and deletes ".sync_test"; logs "连接测试失败: …" and answers false on any
    // failure.
    QCoro::Task<bool> testConnection() override;
    // A listing answered 404 or 409 is an empty folder; 200 and 207 are read; any other status
    // fails with it (a wrong password is no empty folder).
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override;
    QCoro::Task<QByteArray> downloadBytes(QString path) override;
    // A PROPFIND of depth 0 on the file: 404 is none.
    QCoro::Task<std::optional<CloudFile>> fileInfo(QString path) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override;
    // 404 counts as done.
    QCoro::Task<> deleteFile(QString path) override;
    // A listing names sub-folders like files.
    QCoro::Task<std::optional<QStringList>> listFolderNames(QString dir) override;

private:
    QCoro::Task<HttpResponse> sendOnce(HttpRequest request, HttpHeaders* replyHeaders = nullptr);
    QCoro::Task<HttpResponse> sendWithRetry(HttpRequest request, HttpHeaders* replyHeaders = nullptr);
    QCoro::Task<> ensureDir(QString path);
    // The ETag of the file at `path` read back; throws StoredBytesMismatch when it holds other
    // bytes than `bytes`.
    QCoro::Task<std::optional<QString>> etagIfStill(QString path, QByteArray bytes);
    QString fullPath(const QString& relative) const;

    QNetworkAccessManager& network_;
    Clock& clock_;
    std::shared_ptr<StoragePauses> pauses_;
    // The server as its pauses are kept: scheme, host and port.
    QString storage_;
    QString workDir_;
    std::unique_ptr<HttpClient> client_;
};

// Registers the WebDAV transport's maker: new transports on `network` waiting on `clock`, sharing
// the makers' storage pauses.
void registerWebDavBackend(CloudBackendMakers& makers, QNetworkAccessManager& network, Clock& clock);
