/*
 * Supplies the service addresses set at build time and decides which download links may carry the
 * access token.
 */
#include "account/src/cloud/transport/baidu_pan_endpoints.h"

using namespace Qt::StringLiterals;

namespace {

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

BaiduPanEndpoints BaiduPanEndpoints::fromBuild()
{
    return BaiduPanEndpoints{
        .apiBaseUrl = withoutTrailingSlashes(QStringLiteral(LUMORA_BAIDU_PAN_API_URL)),
        .uploadBaseUrl = withoutTrailingSlashes(QStringLiteral(LUMORA_BAIDU_PAN_UPLOAD_URL)),
        .tokenServerUrl = withoutTrailingSlashes(QStringLiteral(LUMORA_BAIDU_TOKEN_SERVER_URL)),
        .userAgent = QByteArrayLiteral(LUMORA_BAIDU_PAN_USER_AGENT),
        .defaultSandboxRoot = withoutTrailingSlashes(QStringLiteral(LUMORA_BAIDU_PAN_SANDBOX_ROOT)),
        .downloadHosts = QStringLiteral(LUMORA_BAIDU_PAN_DOWNLOAD_HOSTS).split(u',', Qt::SkipEmptyParts),
    };
}

bool BaiduPanEndpoints::isOwnDownloadLink(const QUrl& link) const
{
    if (!link.isValid() || !link.userInfo().isEmpty())
        return false;
    const QString host = link.host().toLower();
    // Plain http passes for loopback alone, and such a host must still be listed in downloadHosts.
    const bool loopback = host == u"127.0.0.1"_s || host == u"localhost"_s;
    if (link.scheme() != u"https"_s && !(loopback && link.scheme() == u"http"_s))
        return false;
    for (const QString& own : downloadHosts) {
        const QString name = own.trimmed().toLower();
        // The added dot limits matches to real subdomains: "example.com" accepts "d.example.com"
        // but not "myexample.com".
        if (!name.isEmpty() && (host == name || host.endsWith(u'.' + name)))
            return true;
    }
    return false;
}
