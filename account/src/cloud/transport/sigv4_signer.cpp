/*
 * Turns a request and a scope into the Authorization value through a chain of pure functions. The
 * request becomes canonical text, its hash goes into the string to sign, and a key derived from
 * the secret signs that string. Path and query must have passed through the encoders before they
 * are put in the request, since nothing here encodes them later. No state is kept, so the same
 * input gives the same signature.
 */
#include "account/src/cloud/transport/sigv4_signer.h"

#include <algorithm>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

using namespace Qt::StringLiterals;

namespace {

bool isSigV4Unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

QByteArray lowerHex(const unsigned char* bytes, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)).toHex();
}

} // namespace

QString sigV4Encode(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char c : text.toUtf8()) {
        if (isSigV4Unreserved(c)) {
            encoded += QLatin1Char(c);
        } else {
            // Where char is signed, a byte above 0x7F is negative and its shift would index
            // outside kHex. With the cast, "é" (bytes C3 A9) becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            encoded += u'%';
            encoded += QLatin1Char(kHex[byte >> 4]);
            encoded += QLatin1Char(kHex[byte & 0xF]);
        }
    }
    return encoded;
}

QString sigV4CanonicalPath(const QString& path)
{
    // Splitting first keeps the separators out of the encoder, which would turn "/" into "%2F":
    // "/a b//c" gives "/a%20b//c".
    QStringList segments = path.split(u'/');
    for (QString& segment : segments)
        segment = sigV4Encode(segment);
    return segments.join(u'/');
}

QString sigV4CanonicalQuery(const QList<std::pair<QString, QString>>& parameters)
{
    QList<std::pair<QString, QString>> encoded;
    // Encoding comes before sorting because it can change the order: "é" sorts after "z", but its
    // encoded form "%C3%A9" sorts before it. An empty value still yields "name=".
    for (const auto& [name, value] : parameters)
        encoded.append({sigV4Encode(name), sigV4Encode(value)});
    // Encoded text is ASCII, so ordering by UTF-16 code units is ordering by bytes.
    std::sort(encoded.begin(), encoded.end());
    QStringList pairs;
    for (const auto& [name, value] : encoded)
        pairs.append(name + u'=' + value);
    return pairs.join(u'&');
}

QByteArray sha256Hex(QByteArrayView bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size()), digest);
    return lowerHex(digest, sizeof digest);
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), static_cast<size_t>(data.size()), mac, &size);
    // Returns the raw 32 bytes, not hex, because sigV4SigningKey feeds each result into the next
    // HMAC as its key.
    return QByteArray(reinterpret_cast<const char*>(mac), static_cast<qsizetype>(size));
}

QString SigV4Scope::amzDate() const
{
    // Converting to UTC first can change the day: 01:30 on 12 June at +08:00 is signed as
    // 20240611T173000Z. dateStamp must convert the same way so both agree on the date.
    return time.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

QString SigV4Scope::dateStamp() const
{
    return time.toUTC().toString(u"yyyyMMdd"_s);
}

QString SigV4Scope::credentialScope() const
{
    return dateStamp() + u'/' + region + u'/' + service + u"/aws4_request"_s;
}

namespace {

QList<std::pair<QByteArray, QByteArray>> canonicalHeaderList(const SigV4Request& request)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    // simplified() also collapses inner runs of whitespace to one space, so "a   b" is signed as
    // "a b".
    for (const auto& [name, value] : request.headers)
        headers.append({name.toLower(), value.simplified()});
    // Both the header lines and the signed-header names are built from this list, which keeps
    // their order identical.
    std::sort(headers.begin(), headers.end());
    return headers;
}

} // namespace

QByteArray sigV4SignedHeaders(const SigV4Request& request)
{
    QByteArrayList names;
    for (const auto& header : canonicalHeaderList(request))
        names.append(header.first);
    return names.join(';');
}

QByteArray sigV4CanonicalRequest(const SigV4Request& request)
{
    QByteArray canonicalHeaders;
    for (const auto& [name, value] : canonicalHeaderList(request))
        canonicalHeaders += name + ':' + value + '\n';
    // Each header line already ends with a newline, so the extra one leaves the blank line that
    // closes the header block.
    return request.method.toUpper() + '\n' + request.canonicalPath.toUtf8() + '\n' +
           request.canonicalQuery.toUtf8() + '\n' + canonicalHeaders + '\n' + sigV4SignedHeaders(request) +
           '\n' + request.payloadHash;
}

QByteArray sigV4StringToSign(const SigV4Request& request, const SigV4Scope& scope)
{
    return "AWS4-HMAC-SHA256\n" + scope.amzDate().toUtf8() + '\n' + scope.credentialScope().toUtf8() + '\n' +
           sha256Hex(sigV4CanonicalRequest(request));
}

QByteArray sigV4SigningKey(const SigV4Scope& scope)
{
    const QByteArray secret = "AWS4" + scope.secretKey.toUtf8();
    // Each step keys the next, in the order date, region, service, terminator; these must match
    // credentialScope or the signature will not verify.
    const QByteArray dated = hmacSha256(secret, scope.dateStamp().toUtf8());
    const QByteArray regional = hmacSha256(dated, scope.region.toUtf8());
    const QByteArray serviced = hmacSha256(regional, scope.service.toUtf8());
    return hmacSha256(serviced, "aws4_request");
}

QByteArray sigV4Authorization(const SigV4Request& request, const SigV4Scope& scope)
{
    const QByteArray signature =
        hmacSha256(sigV4SigningKey(scope), sigV4StringToSign(request, scope)).toHex();
    return "AWS4-HMAC-SHA256 Credential=" + scope.accessKey.toUtf8() + '/' +
           scope.credentialScope().toUtf8() + ", SignedHeaders=" + sigV4SignedHeaders(request) +
           ", Signature=" + signature;
}
