/*
 * Fills in the form descriptions of the storage types and shortens a credential's account and
 * address for display. The constructors only set fields of the base class, so the registry can
 * return them by value as CloudProviderAdapter: slicing loses nothing. The list is built anew on
 * each call, so callers share no state.
 */
#include "account/src/cloud/cloud_provider_adapter.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QString WebDavProviderAdapter::presetServerUrl()
{
    return u"https://dav.jianguoyun.com/dav/"_s;
}

QString CloudProviderAdapter::maskAccount(const QString& account)
{
    if (account.isEmpty())
        return {};
    // Two characters from each end of a four-character account would show all of it.
    if (account.size() < 5)
        return account.left(1) + u"***"_s;
    qsizetype cut = account.indexOf(u'@');
    if (cut < 2 || cut >= account.size() - 1)
        cut = account.size() - 2;
    return account.left(2) + u"***"_s + account.mid(cut);
}

QString CloudProviderAdapter::hostOf(const CloudCredential& credential)
{
    const QString host = credential.host();
    if (host.isEmpty())
        return {};
    const bool hasScheme = host.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
                           host.startsWith(u"https://"_s, Qt::CaseInsensitive);
    // Without a scheme in front, QUrl would read "nas.local:5006" as scheme "nas.local" and find
    // no host.
    const QString address = hasScheme ? host : u"https://"_s + host;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return host;
    return url.host();
}

WebDavProviderAdapter::WebDavProviderAdapter()
{
    // testCloudConnection compares this id with "webdav" to word its failure message, so both must
    // change together.
    id = u"webdav"_s;
    displayName = u"WebDAV"_s;
    tagline = u"坚果云、Nextcloud、群晖 NAS 等"_s;
    icon = CloudProviderIcon::Server;
    fields = {
        {u"serverUrl"_s, u"服务器地址"_s, presetServerUrl(), false, CloudFieldKeyboard::Url, std::nullopt},
        {u"username"_s, u"账号"_s, u"邮箱或用户名"_s, false, CloudFieldKeyboard::Text, std::nullopt},
        {u"password"_s, u"密码（应用密码）"_s, u"坚果云请使用应用密码"_s, true, CloudFieldKeyboard::Text,
         u"坚果云需在网页版「账户信息 → 安全选项」生成应用密码，不能使用登录密码。"_s},
    };
    // The preset's key has to match the key of the address field above.
    presets = {{u"坚果云"_s, {{u"serverUrl"_s, presetServerUrl()}}}};
}

S3ProviderAdapter::S3ProviderAdapter()
{
    id = u"s3"_s;
    displayName = u"S3 对象存储"_s;
    tagline = u"阿里云 OSS、腾讯云 COS、MinIO、缤纷云等"_s;
    icon = CloudProviderIcon::Cloud;
    fields = {
        {u"endpoint"_s, u"服务端点"_s, u"https://s3.example.com"_s, false, CloudFieldKeyboard::Url,
         std::nullopt},
        {u"accessKey"_s, u"Access Key"_s, u"你的 Access Key"_s, false, CloudFieldKeyboard::Text,
         std::nullopt},
        {u"secretKey"_s, u"Secret Key"_s, u"你的 Secret Key"_s, true, CloudFieldKeyboard::Text, std::nullopt},
        {u"bucket"_s, u"Bucket 名称"_s, u"your-bucket"_s, false, CloudFieldKeyboard::Text, std::nullopt},
        {u"region"_s, u"Region"_s, u"us-east-1"_s, false, CloudFieldKeyboard::Text, std::nullopt},
        {u"pathStyle"_s, u"Path-Style 地址"_s, QString(), false, CloudFieldKeyboard::Text,
         u"MinIO / Cloudflare R2 / 纯 IP 地址会自动启用；关闭后若服务不兼容可手动开启（AWS S3 / 阿里云 OSS 等保持关闭）"_s},
    };
}

QList<CloudProviderAdapter> CloudProviderRegistry::all()
{
    return {WebDavProviderAdapter(), S3ProviderAdapter()};
}

std::optional<CloudProviderAdapter> CloudProviderRegistry::byId(const QString& id)
{
    for (const CloudProviderAdapter& adapter : all()) {
        // Returned as a copy, since the list lives only as long as the loop.
        if (adapter.id == id)
            return adapter;
    }
    return std::nullopt;
}
