#pragma once

#include "account/src/network/http_failure.h"
#include "account/src/services/cloud_credential.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One file of a listed folder.
struct CloudFile {
    // The file's name inside the listed folder, without any folder part.
    QString name;
    std::optional<QDateTime> mtime;
    // The content's version tag without quotes; it changes whenever the content is replaced.
    std::optional<QString> etag;

    bool operator==(const CloudFile&) const = default;
};

// The contract every storage transport keeps. Paths are relative to the work folder given to
// `init`, use "/" between segments and have no leading "/". Failures throw: the HTTP client's
// HttpFailure (its text made by transportFailure) or a UserFacingError with a Chinese message.
class CloudBackend {
public:
    virtual ~CloudBackend() = default;

    // Prepares the client from the credential's fields and keeps `workDir` ("" is the transport's
    // root). Called once before anything else; throws when the credential cannot be used.
    [[nodiscard]] virtual QCoro::Task<> init(CloudCredential credential, QString workDir) = 0;
    // Writes the probe ".sync_test" in the work folder, reads it back, compares and removes it.
    // Logs what fails and answers false; never throws.
    [[nodiscard]] virtual QCoro::Task<bool> testConnection() = 0;
    // Every file directly in `<workDir>/<dir>`; a folder that does not exist yet gives none.
    [[nodiscard]] virtual QCoro::Task<QList<CloudFile>> listFiles(QString dir) = 0;
    // The content of `<workDir>/<path>`; a missing file throws.
    [[nodiscard]] virtual QCoro::Task<QByteArray> downloadBytes(QString path) = 0;
    // Writes `<workDir>/<path>`, creating missing folders and replacing what is there; the new
    // ETag (or the service's version text), absent when the service gives none. Done only once the
    // storage holds these bytes: throws StoredBytesMismatch when it answered but does not.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) = 0;
    // The entry of the one file `<workDir>/<path>` as the storage answers for it alone (not from
    // a folder listing, which may leave files out); none when the storage says it is not there.
    // Other failures throw. By default the file's folder is listed.
    [[nodiscard]] virtual QCoro::Task<std::optional<CloudFile>> fileInfo(QString path);
    // Removes `<workDir>/<path>`; a file that is not there counts as removed. The default throws:
    // the transport cannot remove files.
    [[nodiscard]] virtual QCoro::Task<> deleteFile(QString path);
    // The names of the sub-folders directly in `<workDir>/<dir>` (files may be among them); none
    // when this transport cannot tell, the default. A folder that does not exist gives none found.
    [[nodiscard]] virtual QCoro::Task<std::optional<QStringList>> listFolderNames(QString dir);
    // Releases the client and caches.
    [[nodiscard]] virtual QCoro::Task<> dispose();
};

// An ETag as every transport compares it: quotes and a weak "W/" prefix removed; nullopt when
// nothing is left.
std::optional<QString> normalizedEtag(const QString& raw);
// The normalised "ETag" header among a reply's headers; nullopt without one.
std::optional<QString> etagHeaderOf(const QList<std::pair<QByteArray, QByteArray>>& headers);

// An upload the storage answered as done while the file then holds other bytes or none: a page of
// the network answering in the storage's place, or another write landing meanwhile. Never counts
// as sent. Carries the reply of the read-back when there was one.
class StoredBytesMismatch : public HttpFailure {
public:
    StoredBytesMismatch(QString detail, std::optional<HttpResponse> readBack)
        : HttpFailure(Kind::BadResponse, std::move(detail), std::move(readBack))
    {}
};
