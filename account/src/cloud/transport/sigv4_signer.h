#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

// AWS Signature Version 4 ("AWS4-HMAC-SHA256") over requests whose path and query are already in
// their canonical, percent-encoded form, so what is signed is exactly what goes on the wire.

// Percent-encodes every byte of the UTF-8 text except A-Z a-z 0-9 - _ . ~ (upper-case hex).
QString sigV4Encode(const QString& text);
// Each "/"-separated segment of `path` encoded with sigV4Encode; "/" and empty segments stay.
QString sigV4CanonicalPath(const QString& path);
// name=value pairs, both encoded, sorted by encoded name (then value), joined with "&"; empty for
// no parameters.
QString sigV4CanonicalQuery(const QList<std::pair<QString, QString>>& parameters);

QByteArray sha256Hex(QByteArrayView bytes);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// Who signs, where and when.
struct SigV4Scope {
    QString accessKey;
    QString secretKey;
    QString region;
    QString service;
    // Any zone; signed in UTC.
    QDateTime time;

    // "20240612T080000Z" and "20240612".
    QString amzDate() const;
    QString dateStamp() const;
    // date/region/service/aws4_request
    QString credentialScope() const;
};

// One request as it is signed. `headers` are the headers to sign, with any names and values;
// they are lower-cased, trimmed and sorted here.
struct SigV4Request {
    QByteArray method;
    QString canonicalPath;
    QString canonicalQuery;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray payloadHash;
};

QByteArray sigV4SignedHeaders(const SigV4Request& request);
QByteArray sigV4CanonicalRequest(const SigV4Request& request);
QByteArray sigV4StringToSign(const SigV4Request& request, const SigV4Scope& scope);
QByteArray sigV4SigningKey(const SigV4Scope& scope);
// The value of the Authorization header.
QByteArray sigV4Authorization(const SigV4Request& request, const SigV4Scope& scope);
