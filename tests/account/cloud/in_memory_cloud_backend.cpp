/*
 * Keeps a cloud transport's files in a storage object in memory, so sync code can run against it
 * without a server. `init` must come first: it checks the address and trims the work folder. A
 * file call then turns its relative path into a storage path with `fullPath`, passes `reach`,
 * which counts the request and may refuse it, and only then reads or changes the shared maps.
 * Backends made on one storage see each other's files and counters at once, while the address,
 * work folder and state flags belong to one backend.
 */
#include "tests/account/cloud/in_memory_cloud_backend.h"

#include "account/src/cloud/transport/transport_failure.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kInMemoryCloudTag = u"InMemoryCloud"_s;
const QByteArray kInMemoryProbe = "lumora sync test";

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

HttpFailure statusFailure(QByteArrayView method, const QUrl& url, int status)
{
    const HttpFailure raw(HttpFailure::Kind::BadResponse,
                          u"status %1 for %2"_s.arg(status).arg(url.toString()),
                          HttpResponse{status, {}, {}, QString()});
    return transportFailure(method, url, raw);
}

} // namespace

InMemoryCloudBackend::InMemoryCloudBackend(std::shared_ptr<InMemoryCloudStorage> storage)
    : storage_(std::move(storage))
{
    ++storage_->backendsMade;
}

QCoro::Task<> InMemoryCloudBackend::init(CloudCredential credential, QString workDir)
{
    const QUrl base(credential.host(), QUrl::StrictMode);
    if (!base.isValid() || (base.scheme() != u"http"_s && base.scheme() != u"https"_s) ||
        base.host().isEmpty())
        throw UserFacingError(u"服务地址无效，请填写以 https:// 开头的地址"_s);
    baseUrl_ = credential.host();
    // Without slashes at its end the address can be joined to a path in `urlOf` with exactly one.
    while (baseUrl_.endsWith(u'/'))
        baseUrl_.chop(1);
    workDir_ = workDir;
    // Stored paths have no slash at either end: "/TvContent/" becomes "TvContent", and "/" becomes
    // empty, which is the root.
    while (workDir_.startsWith(u'/'))
        workDir_.remove(0, 1);
    while (workDir_.endsWith(u'/'))
        workDir_.chop(1);
    initialised_ = true;
    co_return;
}

QString InMemoryCloudBackend::fullPath(const QString& relative) const
{
    if (!initialised_ || disposed_)
        throw std::logic_error("in-memory transport used before init or after dispose");
    // Compares whole segments, so "a/../b" is refused while a name such as "a..b" passes.
    if (relative.startsWith(u'/') || relative.split(u'/').contains(u".."_s))
        throw std::invalid_argument("transport paths are relative to the work folder");
    if (relative.isEmpty())
        return workDir_;
    return workDir_.isEmpty() ? relative : workDir_ + u'/' + relative;
}

QUrl InMemoryCloudBackend::urlOf(const QString& path) const
{
    return QUrl(baseUrl_ + u'/' + path);
}

void InMemoryCloudBackend::reach(QByteArrayView method, const QString& path)
{
    // Counted before the reachability check, so a refused request counts as well.
    ++storage_->requests;
    if (!storage_->reachable)
        throw transportFailure(method, urlOf(path),
                               HttpFailure(HttpFailure::Kind::ConnectionError, u"Connection refused"_s));
}

void InMemoryCloudBackend::upload(const QByteArray& bytes, const QString& full)
{
    reach("PUT", full);
    // A storage that is not writable answers 403 whatever the path; otherwise a path that is
    // already a folder gives 409.
    if (!storage_->writable || storage_->folders.contains(full))
        throw statusFailure("PUT", urlOf(full), storage_->writable ? 409 : 403);
    // Adds each missing ancestor: "TvContent/articles/1.json" brings in "TvContent/articles" and
    // then "TvContent". The empty root is in `folders` from the start, so the walk ends there at
    // the latest.
    for (QString folder = parentOf(full); !storage_->folders.contains(folder); folder = parentOf(folder))
        storage_->folders.insert(folder);
    storage_->files[full] = {bytes, QDateTime::currentDateTimeUtc(), storage_->nextEtag()};
}

void InMemoryCloudBackend::remove(const QString& full)
{
    reach("DELETE", full);
    storage_->files.remove(full);
}

QCoro::Task<bool> InMemoryCloudBackend::testConnection()
{
    // A success costs three requests. An exception, also the one `fullPath` throws before `init`
    // or after `dispose`, becomes false here instead of reaching the caller.
    try {
        const QString probe = fullPath(u".sync_test"_s);
        upload(kInMemoryProbe, probe);
        reach("GET", probe);
        const bool same = storage_->files.value(probe).bytes == kInMemoryProbe;
        remove(probe);
        co_return same;
    } catch (const std::exception& error) {
        UnifiedLog::warn(kInMemoryCloudTag, u"连接测试失败: "_s + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<QList<CloudFile>> InMemoryCloudBackend::listFiles(QString dir)
{
    const QString folder = fullPath(dir);
    reach("PROPFIND", folder);
    QList<CloudFile> listed;
    // A folder that no write has made lists as empty, not as a 404.
    if (!storage_->folders.contains(folder))
        co_return listed;
    for (auto file = storage_->files.cbegin(); file != storage_->files.cend(); ++file) {
        // Only direct children match. "TvContent/articles" has 18 characters, so `mid(19)` leaves
        // "1.json"; the root has no slash to skip.
        if (parentOf(file.key()) == folder)
            listed.append(
                {file.key().mid(folder.isEmpty() ? 0 : folder.size() + 1), file->mtime, file->etag});
    }
    co_return listed;
}

QCoro::Task<QByteArray> InMemoryCloudBackend::downloadBytes(QString path)
{
    const QString full = fullPath(path);
    reach("GET", full);
    const auto file = storage_->files.constFind(full);
    if (file == storage_->files.cend())
        throw statusFailure("GET", urlOf(full), 404);
    const QByteArray bytes = file->bytes;
    co_return bytes;
}

QCoro::Task<std::optional<QString>> InMemoryCloudBackend::uploadBytes(QByteArray bytes, QString path)
{
    const QString full = fullPath(path);
    upload(bytes, full);
    co_return storage_->files.value(full).etag;
}

QCoro::Task<> InMemoryCloudBackend::dispose()
{
    if (!disposed_) {
        disposed_ = true;
        ++storage_->backendsDisposed;
    }
    co_return;
}
