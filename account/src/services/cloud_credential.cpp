#include "account/src/services/cloud_credential.h"

using namespace Qt::StringLiterals;

namespace {

// The Baidu Pan service as the credential's host.
const QString kBaiduPanHost = u"pan.baidu.com"_s;

QString orEmpty(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// An address without its user info ("https://user:pass@host/dav" → "https://host/dav"), also
// when it has no scheme; everything else stays as typed. A typed password may hold "?" or "#"
// unescaped, so only "/" ends the authority.
QString withoutUserInfo(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(u"://"_s);
    const qsizetype authorityStart = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    const qsizetype slash = address.indexOf(u'/', authorityStart);
    const qsizetype authorityEnd = slash >= 0 ? slash : address.size();
    const qsizetype userInfoEnd = address.lastIndexOf(u'@', authorityEnd - 1);
    if (userInfoEnd < authorityStart)
        return address;
    return address.left(authorityStart) + address.mid(userInfoEnd + 1);
}

QString maskedAccount(const QString& account)
{
    if (account.size() <= 4)
        return account;
    return account.left(2) + u"***"_s + account.right(2);
}

} // namespace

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
        return withoutUserInfo(orEmpty((*this)["serverUrl"]));
    if (type_ == u"s3"_s)
        return withoutUserInfo(orEmpty((*this)["endpoint"]));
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
    return orEmpty((*this)[type_ == u"webdav"_s ? "password" : "secretKey"]);
}

QString CloudCredential::fingerprint() const
{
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
    return qHash(credential.fingerprint(), seed);
}
