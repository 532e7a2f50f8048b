#pragma once

#include "account/src/cloud/transport/cloud_backend.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

// One storage held in memory, shared by every transport made on it (like two devices on one
// server). Folders exist only once a write made them; every replaced file gets a new ETag.
class InMemoryCloudStorage {
public:
    struct StoredFile {
        QByteArray bytes;
        QDateTime mtime;
        QString etag;
    };

    // While false, every request of every transport fails as a refused connection does.
    bool reachable = true;
    // While false, writes fail as a read-only share answers them (403).
    bool writable = true;

    QMap<QString, StoredFile> files;
    QSet<QString> folders{QString()};

    // Transports made on this storage, and how many of them were disposed.
    int backendsMade = 0;
    int backendsDisposed = 0;
    // Requests that reached the storage.
    int requests = 0;

    QString nextEtag() { return QStringLiteral("mem-%1").arg(++etagCounter_); }

private:
    int etagCounter_ = 0;
};

// A CloudBackend over an InMemoryCloudStorage that keeps the transport contract the way the real
// transports do: `init` refuses a credential whose address is no http(s) URL, failures are the
// HTTP failures a server would give (404 for a missing file, 403 for a read-only share), rendered by
// transportFailure; after `dispose` every call fails.
class InMemoryCloudBackend final : public CloudBackend {
public:
    explicit InMemoryCloudBackend(std::shared_ptr<InMemoryCloudStorage> storage);

    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override;
    QCoro::Task<QByteArray> downloadBytes(QString path) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override;
    QCoro::Task<> dispose() override;

private:
    // The storage path of `relative` below the work folder; throws for a path that is not
    // relative or walks up.
    QString fullPath(const QString& relative) const;
    // Counts the request and fails it when the storage cannot be reached.
    void reach(QByteArrayView method, const QString& path);
    QUrl urlOf(const QString& path) const;
    void upload(const QByteArray& bytes, const QString& full);
    void remove(const QString& full);

    std::shared_ptr<InMemoryCloudStorage> storage_;
    QString baseUrl_;
    QString workDir_;
    bool initialised_ = false;
    bool disposed_ = false;
};
