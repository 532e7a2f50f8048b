#pragma once

#include "account/src/cloud/transport/baidu_oauth_token_manager.h"
#include "account/src/cloud/transport/baidu_pan_endpoints.h"
#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/network/http_client.h"

#include <QHash>
#include <QList>
#include <memory>
#include <utility>

class Clock;
class QNetworkAccessManager;

// Query parameters in order; each name and value is percent-encoded when sent.
using BaiduQuery = QList<std::pair<QString, QString>>;

// The transport of a "baidu" credential: the Baidu Pan open-platform REST interface under the
// app's sandbox folder, authorised by the shared token manager's access token. A file is
// downloaded by its numeric id, so every listing fills a cache from path to file id. The
// version text of a file is its server modification time in whole seconds: two replacements
// within one second keep one version.
class BaiduPanBackend final : public CloudBackend {
public:
    BaiduPanBackend(QNetworkAccessManager& network, std::shared_ptr<BaiduOAuthTokenManager> tokens,
                    BaiduPanEndpoints endpoints = BaiduPanEndpoints::fromBuild());

    // Work folder = sandbox root + `workDir`; hands the credential to the token manager.
    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    // Makes the work folder, writes, reads back and deletes ".sync_test"; logs and answers false
    // on any failure.
    QCoro::Task<bool> testConnection() override;
    // Pages of 1000; errno -9 (no such folder) is an empty list. Folders are left out.
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override;
    // By the cached file id (a path no listing has seen lists its folder first), then the file's
    // download link.
    QCoro::Task<QByteArray> downloadBytes(QString path) override;
    // The server's modification time in seconds as text, absent when the reply has none.
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override;
    QCoro::Task<> deleteFile(QString path) override;
    QCoro::Task<> dispose() override;

    // The credential's sandbox root, else the build's default.
    QString sandboxRoot() const;
    const QString& workDir() const { return workDir_; }

private:
    QCoro::Task<QString> get(QString path, BaiduQuery query);
    QCoro::Task<HttpResponse> send(QByteArray method, QString baseUrl, QString path, BaiduQuery query,
                                   QByteArray body, QString contentType);
    QCoro::Task<QString> lookupFsId(QString path);
    QCoro::Task<> ensureDir(QString path);
    QCoro::Task<Json> postForm(BaiduQuery query, QByteArray form);
    QString absolutePath(const QString& path) const;
    // The path relative to the work folder when it lies under it, else as it is.
    QString cacheKeyOf(const QString& absolute) const;

    std::shared_ptr<BaiduOAuthTokenManager> tokens_;
    BaiduPanEndpoints endpoints_;
    std::unique_ptr<HttpClient> client_;
    std::optional<CloudCredential> credential_;
    QString workDir_;
    QHash<QString, QString> fsIds_;
};

// The account library as the keeper of refreshed credentials: a new one goes to
// TovaniAccount::saveCloudCredential (stored, applied, pushed), none to
// TovaniAccount::clearCloudCredential.
BaiduCredentialChanged baiduCredentialKeeper();

// Makes a Baidu Pan transport the factory's transport of kind BaiduPan, on the build's addresses,
// with baiduCredentialKeeper. Every transport it makes shares one token manager.
void registerBaiduPanBackend(CloudBackendMakers& makers, QNetworkAccessManager& network, const Clock& clock);

// The same with the credential callback and the addresses given (tests).
void registerBaiduPanBackend(CloudBackendMakers& makers, QNetworkAccessManager& network, const Clock& clock,
                             BaiduCredentialChanged onCredentialChanged, BaiduPanEndpoints endpoints);
