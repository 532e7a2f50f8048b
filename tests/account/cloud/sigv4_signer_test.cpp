/*
 * Checks the SigV4 signing helpers against a JSON fixture of request and key vectors, and against
 * a small table of paths and queries. The request test follows the signing order: scope, canonical
 * path and query, headers, payload hash, then the whole Authorization value. The other tests check
 * key derivation and encoding alone, which helps to tell where a wrong signature comes from.
 */
#include "account/src/cloud/transport/sigv4_signer.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// An unreadable file gives a null value, on which contains() is false, so each test stops at its
// ASSERT instead of at a parse error.
nlohmann::json loadSigV4Vectors()
{
    QFile file(QStringLiteral(LUMORA_SIGV4_VECTORS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nlohmann::json::parse(file.readAll().toStdString());
}

QString textOf(const nlohmann::json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The quoted 'Z' is matched as a plain letter, so the parsed time is local. Setting the spec
// relabels the same clock reading as UTC; a conversion would shift the hour by the machine's
// offset and change the signature.
QDateTime amzTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, u"yyyyMMdd'T'HHmmss'Z'"_s);
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

// Every published request is signed to the very Authorization header AWS printed for it.
TEST(SigV4Signer, SignsThePublishedExamplesToTheirAuthorizationHeaders)
{
    const nlohmann::json vectors = loadSigV4Vectors();
    ASSERT_TRUE(vectors.contains("requests")) << "fixture missing: " << LUMORA_SIGV4_VECTORS;
    for (const nlohmann::json& vector : vectors["requests"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        const SigV4Scope scope{textOf(vector["accessKey"]), textOf(vector["secretKey"]),
                               textOf(vector["region"]), textOf(vector["service"]),
                               amzTime(textOf(vector["time"]))};
        EXPECT_EQ(scope.amzDate(), textOf(vector["time"]));
        QList<std::pair<QString, QString>> query;
        for (const nlohmann::json& pair : vector["query"])
            query.append({textOf(pair[0]), textOf(pair[1])});
        SigV4Request request;
        request.method = QByteArray::fromStdString(vector["method"].get<std::string>());
        request.canonicalPath = sigV4CanonicalPath(textOf(vector["path"]));
        request.canonicalQuery = sigV4CanonicalQuery(query);
        for (const nlohmann::json& header : vector["headers"])
            request.headers.append({QByteArray::fromStdString(header[0].get<std::string>()),
                                    QByteArray::fromStdString(header[1].get<std::string>())});
        request.payloadHash = sha256Hex(QByteArray::fromStdString(vector["body"].get<std::string>()));
        EXPECT_EQ(sigV4Authorization(request, scope).toStdString(),
                  vector["authorization"].get<std::string>());
    }
}

TEST(SigV4Signer, DerivesThePublishedSigningKey)
{
    const nlohmann::json vectors = loadSigV4Vectors();
    ASSERT_TRUE(vectors.contains("signingKeys"));
    for (const nlohmann::json& vector : vectors["signingKeys"]) {
        // The access key plays no part in key derivation, so any text will do. The vector holds a
        // date alone, and midnight is added because amzTime() needs the full form.
        const SigV4Scope scope{u"AK"_s, textOf(vector["secretKey"]), textOf(vector["region"]),
                               textOf(vector["service"]), amzTime(textOf(vector["date"]) + u"T000000Z"_s)};
        EXPECT_EQ(sigV4SigningKey(scope).toHex().toStdString(), vector["keyHex"].get<std::string>());
    }
}

// Only A-Z a-z 0-9 - _ . ~ stay bare: "(" ")" "!" "*" "'" are encoded too, or a key holding them
// is signed differently from how the service reads it.
TEST(SigV4Signer, EncodesEverythingButTheUnreservedCharacters)
{
    // Slashes stay as separators, and a doubled one is kept, not merged. Other text is encoded
    // byte by byte from its UTF-8 form, so 中 becomes %E4%B8%AD.
    const struct {
        QString path;
        QString canonical;
    } cases[] = {
        {u"/notes/TvContent/img(1).png"_s, u"/notes/TvContent/img%281%29.png"_s},
        {u"/a/!*'~-_.z"_s, u"/a/%21%2A%27~-_.z"_s},
        {u"/a b/中文+&=.json"_s, u"/a%20b/%E4%B8%AD%E6%96%87%2B%26%3D.json"_s},
        {u"/"_s, u"/"_s},
        {u"/a//b"_s, u"/a//b"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sigV4CanonicalPath(c.path), c.canonical) << c.path.toStdString();
    // The pairs go in unsorted and must come out ordered by name. Unlike in a path, a slash inside
    // a value is encoded as %2F, and a blank is %20, not "+".
    EXPECT_EQ(sigV4CanonicalQuery({{u"start-after"_s, u"TvContent/a (1).json"_s},
                                   {u"list-type"_s, u"2"_s},
                                   {u"prefix"_s, u"TvContent/"_s}}),
              u"list-type=2&prefix=TvContent%2F&start-after=TvContent%2Fa%20%281%29.json"_s);
    EXPECT_EQ(sigV4CanonicalQuery({}), QString());
}
