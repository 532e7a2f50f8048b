#pragma once

#include "account/src/cloud/transport/cloud_backend.h"
#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/cloud/transport/storage_pause.h"
#include "account/src/network/http_client.h"
#include "account/src/network/json_kit.h"

#include <QList>
#include <memory>
#include <utility>

class Clock;
class QNetworkAccessManager;

// The S3 settings of a storage credential.
struct CloudConfig {
    QString endpoint;
    QString accessKey;
    QString secretKey;
    QString bucket;
    // "us-east-1" when the field is absent; a present value is kept even when empty.
    QString region;
    // A boolean field as it is, a text field true only for "true" in any case, else detected.
    bool pathStyle = false;

    static CloudConfig fromCredentialFields(const Json& fields);
};

// One page of a ListObjectsV2 reply: the files directly under the prefix, whether more follow and
// the last key of the page (every key counts, also those left out), from which the next page starts.
struct S3ListPage {
    QList<CloudFile> files;
    bool truncated = false;
    std::optional<QString> lastKey;
};

// Reads one ListObjectsV2 reply; `prefix` ends with "/" and only keys right below it are files.
S3ListPage parseS3ListPage(const QString& xml, const QString& prefix);
// The folder names of one ListObjectsV2 reply asked with a "/" delimiter: each common prefix right
// below `prefix`, without it and without the closing "/".
QStringList parseS3CommonPrefixes(const QString& xml, const QString& prefix);

// The transport for any storage speaking the S3 REST interface. Objects are keyed by the work
// folder (without its leading "/") and the relative path; folders are only key prefixes. Every
// request is signed (Signature V4, service "s3") at the moment it is sent, with the clock's time.
// A reply that is a web page, a redirect to another host or a listing that is no ListBucketResult
// fails with ForeignReplyError; after a 429 or 503 asking for a pause (Retry-After) no request goes
// out until it has passed (`pauses`, shared with the other transports; none: this one's own).
class S3Backend final : public CloudBackend {
public:
    S3Backend(QNetworkAccessManager& network, Clock& clock, std::shared_ptr<StoragePauses> pauses = nullptr);

    // Throws a UserFacingError when the endpoint cannot be read as an address.
    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override;
    QCoro::Task<QByteArray> downloadBytes(QString path) override;
    // A HEAD of the object: 404 is none.
    QCoro::Task<std::optional<CloudFile>> fileInfo(QString path) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override;
    QCoro::Task<> deleteFile(QString path) override;
    // The key prefixes one level below the folder (ListObjectsV2 with a "/" delimiter).
    QCoro::Task<std::optional<QStringList>> listFolderNames(QString dir) override;
    QCoro::Task<> dispose() override;

    // Path-style addressing for IP addresses, localhost, MinIO and R2; virtual-host otherwise.
    static bool detectPathStyle(const QString& endpoint);

    // "scheme://host[:port]" (the bucket in front of the host in virtual-host style) and the
    // value of the signed Host header; set by init.
    const QString& baseUrl() const { return baseUrl_; }
    const QString& signedHost() const { return signedHost_; }
    // The request path of a relative path (not yet encoded).
    QString requestPathOf(const QString& relativePath) const;

private:
    QString keyOf(const QString& relativePath) const;
    QString fullPath(const QString& key) const;
    std::shared_ptr<HttpClient> client() const;
    // Signs and sends; a failure is rethrown with the transport's text (status kept, no secret).
    // `replyHeaders`, when given, receives the reply's headers.
    QCoro::Task<HttpResponse> sendSigned(QByteArray method, QString path,
                                         QList<std::pair<QString, QString>> query, QByteArray body,
                                         HttpHeaders* replyHeaders = nullptr);
    QCoro::Task<QByteArray> getObject(QString path);
    QCoro::Task<std::optional<QString>> putObject(QByteArray bytes, QString path);
    QCoro::Task<> deleteObject(QString path);

    QNetworkAccessManager& network_;
    Clock& clock_;
    std::shared_ptr<StoragePauses> pauses_;
    CloudConfig config_;
    QString workDir_;
    QString baseUrl_;
    QString signedHost_;
    QString bucketPath_;
    std::shared_ptr<HttpClient> client_;
};

// Makes the S3 transport the factory's transport of kind S3 (every type but webdav and baidu).
void registerS3Backend(CloudBackendMakers& makers, QNetworkAccessManager& network, Clock& clock);
