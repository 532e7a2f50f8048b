#include "account/src/cloud/transport/cloud_backend.h"

QCoro::Task<> CloudBackend::dispose()
{
    co_return;
}

std::optional<QString> normalizedEtag(const QString& raw)
{
    QString etag = raw.trimmed();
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
