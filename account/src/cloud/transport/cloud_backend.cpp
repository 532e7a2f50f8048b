/*
 * Fallbacks for transports that leave the optional calls alone, and the ETag clean-up they share.
 * Only fileInfo does real work, searching the listing that the virtual listFiles returns.
 */
#include "account/src/cloud/transport/cloud_backend.h"

#include "account/src/utils/user_facing_error.h"

using namespace Qt::StringLiterals;

QCoro::Task<> CloudBackend::dispose()
{
    co_return;
}

QCoro::Task<std::optional<CloudFile>> CloudBackend::fileInfo(QString path)
{
    // "a/b.txt" splits into "a" and "b.txt"; without a slash the index is -1, so the folder is
    // empty and the name is the whole path.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? path.left(slash) : QString();
    const QString name = path.mid(slash + 1);
    QCoro::Task<QList<CloudFile>> listing = listFiles(folder);
    for (const CloudFile& file : co_await std::move(listing)) {
        if (file.name == name)
            co_return file;
    }
    co_return std::nullopt;
}

QCoro::Task<> CloudBackend::deleteFile(QString path)
{
    Q_UNUSED(path);
    throw UserFacingError(u"此存储不支持删除文件"_s);
    // Never reached, but it makes this a coroutine, so the error surfaces at co_await.
    co_return;
}

QCoro::Task<std::optional<QStringList>> CloudBackend::listFolderNames(QString dir)
{
    Q_UNUSED(dir);
    co_return std::nullopt;
}

std::optional<QString> normalizedEtag(const QString& raw)
{
    QString etag = raw.trimmed();
    // The weak prefix precedes the quotes, so it goes first: W/"abc" becomes abc.
    if (etag.startsWith(QStringLiteral("W/")))
        etag.remove(0, 2);
    etag.remove(u'"');
    etag = etag.trimmed();
    if (etag.isEmpty())
        return std::nullopt;
    return etag;
}

std::optional<QString> etagHeaderOf(const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    for (const auto& [name, value] : headers) {
        if (name.compare("etag", Qt::CaseInsensitive) == 0)
            return normalizedEtag(QString::fromUtf8(value));
    }
    return std::nullopt;
}
