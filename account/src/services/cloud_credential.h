#pragma once

#include "account/src/network/json_kit.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

// The user's storage credential: its type ("s3", "webdav" or "baidu") and its fields. Field values
// keep the JSON type they came with ("pathStyle" may be a boolean); readers take them as text.
// Two credentials are the same storage when their fingerprints match, whatever their secrets.
class CloudCredential {
public:
    CloudCredential() = default;
    // `fields` must be a JSON object.
    CloudCredential(QString type, Json fields);

    const QString& type() const { return type_; }
    const Json& fields() const { return fields_; }
    // The field's text form ("true"/"false" for a boolean); absent when missing or null.
    std::optional<QString> operator[](const char* key) const;

    // The storage address: "serverUrl" for WebDAV, "endpoint" for S3, the Pan host for Baidu;
    // never with user info ("user:password@"), so nothing made from it carries a password.
    QString host() const;
    // The account name: "username" for WebDAV, "accessKey" for S3, else empty.
    QString account() const;
    // type|host|account: the credential's identity.
    QString fingerprint() const;
    // Every field the type needs to connect is non-empty.
    bool isComplete() const;
    // One line for logs and confirmations, with the account masked and no secret.
    QString displaySummary() const;

    // {"type": type, ...fields in order}.
    Json toJson() const;
    // Fields without "type" and without null values; never throws for an object.
    static CloudCredential fromJson(const Json& object);

    bool operator==(const CloudCredential& other) const { return fingerprint() == other.fingerprint(); }

private:
    QString secret() const;

    QString type_;
    Json fields_ = Json::object();
};

// An address ("https://user:pass@host/dav", also without scheme) with its user info cut off;
// anything else stays as typed.
QString addressWithoutUserInfo(const QString& address);

// The storage as it may be shown and logged: the type, and " · " and the server's host name when
// the address has one. User names, passwords, keys, buckets and paths never enter it.
QString storageLabel(const QString& type, const QString& address);

// Hashes what equality compares: the fingerprint.
size_t qHash(const CloudCredential& credential, size_t seed = 0) noexcept;
