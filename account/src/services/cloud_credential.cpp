/*
 * Holds the login data of one storage service as a type plus JSON fields, and derives host,
 * account, secret and display text from them. The type decides which fields are read: webdav, s3
 * and baidu are known, while others give an empty host and account and count as incomplete. Typed
 * addresses pass through addressWithoutUserInfo on their way to host, and fingerprint, the hash
 * and the WebDAV summary build on that.
 */
#include "account/src/services/cloud_credential.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The Baidu Pan service as the credential's host.
const QString kBaiduPanHost = u"pan.baidu.com"_s;

QString orEmpty(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// "host", "host:port" or "[v6]:port" as an address's authority holds them, without user info.
bool isPlainAuthority(QStringView text)
{
    // Outside brackets a colon can only lead a port of one to five digits, so "user:pass" is not
    // plain but "nas:5005" is.
    static const QRegularExpression form(
        uR"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._~%!$&'()*+,;=-]+)(:\d{1,5})?$)"_s);
    return form.match(text.toString()).hasMatch();
}

} // namespace

QString addressWithoutUserInfo(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(u"://"_s);
    const qsizetype authorityStart = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    const QStringView rest = QStringView(address).mid(authorityStart);
    const QStringView head = rest.left(rest.indexOf(u'/') >= 0 ? rest.indexOf(u'/') : rest.size());
    if (!head.contains(u'@') && isPlainAuthority(head))
        return address;
    // A typed password may hold "/", "?", "#" or "@" unescaped: the user info ends at the last "@"
    // that a plain host follows. An "@" further on in the path (a mail address as a folder name)
    // may cut more than the user info, never less.
    for (qsizetype at = rest.lastIndexOf(u'@'); at >= 0; at = at > 0 ? rest.lastIndexOf(u'@', at - 1) : -1) {
        // The loop ends by hand after index 0: a search from -1 would start again at the last
        // character.
        const QStringView after = rest.mid(at + 1);
        const qsizetype slash = after.indexOf(u'/');
        if (isPlainAuthority(slash >= 0 ? after.left(slash) : after))
            return address.left(authorityStart) + after.toString();
    }
    // No "@" had a plain host after it, so the cut falls at the last "@" before the first slash.
    if (const qsizetype at = head.lastIndexOf(u'@'); at >= 0)
        return address.left(authorityStart) + rest.mid(at + 1).toString();
    return address;
}

QString storageLabel(const QString& type, const QString& address)
{
    const QString host = address.trimmed();
    if (host.isEmpty())
        return type;
    const QUrl url(host, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return type + u" · "_s + url.host();
    // A bare "host/path", possibly with user info.
    QString authority = addressWithoutUserInfo(host).section(u'/', 0, 0);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    return type + u" · "_s + authority;
}

namespace {

QString maskedAccount(const QString& account)
{
    // "alice" becomes "al***ce"; names of up to four characters come back unchanged.
    if (account.size() <= 4)
        return account;
    return account.left(2) + u"***"_s + account.right(2);
}

} // namespace

// Anything but an object becomes {}, so the lookups and toJson can rely on an object.
CloudCredential::CloudCredential(QString type, Json fields)
    : type_(std::move(type))
    , fields_(fields.is_object() ? std::move(fields) : Json::object())
{}

std::optional<QString> CloudCredential::operator[](const char* key) const
{
    const Json* value = jsonField(fields_, key);
    if (value == nullptr || value->is_null())
        return std::nullopt;
    return jsonText(*value);
}

QString CloudCredential::host() const
{
    if (type_ == u"webdav"_s)
        return addressWithoutUserInfo(orEmpty((*this)["serverUrl"]));
    if (type_ == u"s3"_s)
        return addressWithoutUserInfo(orEmpty((*this)["endpoint"]));
    if (type_ == u"baidu"_s)
        return kBaiduPanHost;
    return {};
}

QString CloudCredential::account() const
{
    if (type_ == u"webdav"_s)
        return orEmpty((*this)["username"]);
    if (type_ == u"s3"_s)
        return orEmpty((*this)["accessKey"]);
    return {};
}

QString CloudCredential::secret() const
{
    // Types other than webdav read secretKey, baidu included; isComplete checks baidu's two tokens
    // directly instead.
    return orEmpty((*this)[type_ == u"webdav"_s ? "password" : "secretKey"]);
}

QString CloudCredential::fingerprint() const
{
    // Leaves the secret out, so a changed password keeps the same fingerprint and hash. For baidu,
    // which has no account here, it is "baidu|pan.baidu.com|".
    return type_ + u'|' + host() + u'|' + account();
}

bool CloudCredential::isComplete() const
{
    if (type_ == u"webdav"_s)
        return !host().isEmpty() && !account().isEmpty() && !secret().isEmpty();
    if (type_ == u"s3"_s)
        return !host().isEmpty() && !account().isEmpty() && !secret().isEmpty() &&
               !orEmpty((*this)["bucket"]).isEmpty();
    if (type_ == u"baidu"_s)
        return !orEmpty((*this)["accessToken"]).isEmpty() && !orEmpty((*this)["refreshToken"]).isEmpty();
    return false;
}

QString CloudCredential::displaySummary() const
{
    const QString account = maskedAccount(this->account());
    if (type_ == u"webdav"_s)
        return u"WebDAV · "_s + host() + u" · "_s + account;
    if (type_ == u"s3"_s)
        return u"S3 · "_s + orEmpty((*this)["bucket"]) + u" · "_s + account;
    if (type_ == u"baidu"_s)
        return u"百度网盘 · 已授权"_s;
    return type_;
}

Json CloudCredential::toJson() const
{
    // The fields are written after the type and would overwrite it if one were named "type";
    // fromJson keeps that key out of them.
    Json object = Json::object();
    object["type"] = type_.toStdString();
    for (const auto& [key, value] : fields_.items())
        object[key] = value;
    return object;
}

CloudCredential CloudCredential::fromJson(const Json& object)
{
    Json fields = Json::object();
    if (!object.is_object())
        return {};
    for (const auto& [key, value] : object.items()) {
        if (key != "type" && !value.is_null())
            fields[key] = value;
    }
    const Json* type = jsonField(object, "type");
    return CloudCredential(type != nullptr ? jsonString(type) : QString(), std::move(fields));
}

size_t qHash(const CloudCredential& credential, size_t seed) noexcept
{
    // Credentials that compare equal must have equal fingerprints, or hashed containers will miss
    // them.
    return qHash(credential.fingerprint(), seed);
}
