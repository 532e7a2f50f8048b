#include "account/src/services/cloud_credential.h"
#include "tests/support/qt_printers.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

CloudCredential credential(const char* type, Json fields)
{
    return CloudCredential(QString::fromUtf8(type), std::move(fields));
}

} // namespace

TEST(CloudCredentialTest, IsCompleteOnlyWithWhatItsTypeNeeds)
{
    const Json dav{{"serverUrl", "https://dav.test"}, {"username", "reader"}, {"password", "p"}};
    Json davNoPassword = dav;
    davNoPassword["password"] = "";
    const Json s3{{"endpoint", "oss.test"}, {"accessKey", "AK"}, {"secretKey", "SK"}, {"bucket", "b"}};
    Json s3NoBucket = s3;
    s3NoBucket.erase("bucket");

    EXPECT_TRUE(credential("webdav", dav).isComplete());
    EXPECT_FALSE(credential("webdav", davNoPassword).isComplete());
    EXPECT_TRUE(credential("s3", s3).isComplete());
    EXPECT_FALSE(credential("s3", s3NoBucket).isComplete());
    EXPECT_TRUE(credential("baidu", Json{{"accessToken", "a"}, {"refreshToken", "r"}}).isComplete());
    EXPECT_FALSE(credential("baidu", Json{{"accessToken", "a"}}).isComplete());
    EXPECT_FALSE(credential("ftp", dav).isComplete());
}

TEST(CloudCredentialTest, IsIdentifiedByTypeHostAndAccountOnly)
{
    const CloudCredential first =
        credential("s3", Json{{"endpoint", "oss.test"}, {"accessKey", "AK"}, {"secretKey", "one"}});
    const CloudCredential second =
        credential("s3", Json{{"endpoint", "oss.test"}, {"accessKey", "AK"}, {"secretKey", "two"}});
    const CloudCredential elsewhere = credential(
        "s3",
        Json{{"endpoint", "oss.test"}, {"accessKey", "AK"}, {"bucket", "other"}, {"region", "eu-west-1"}});
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, elsewhere);
    EXPECT_EQ(qHash(first), qHash(elsewhere));
    EXPECT_EQ(QSet<CloudCredential>({first, second, elsewhere}).size(), 1);
    EXPECT_EQ(first.fingerprint(), u"s3|oss.test|AK"_s);
    EXPECT_NE(first, credential("s3", Json{{"endpoint", "oss.test"}, {"accessKey", "AK2"}}));
    EXPECT_NE(first, credential("webdav", Json{{"serverUrl", "oss.test"}, {"username", "AK"}}));
}

TEST(CloudCredentialTest, TheHostNeverCarriesUserInfo)
{
    const std::pair<const char*, QString> cases[] = {
        {"https://alice:pa?ss#1@dav.test/dav/", u"https://dav.test/dav/"_s},
        {"https://alice@dav.test", u"https://dav.test"_s},
        {"alice:secret@dav.test:8443/dav", u"dav.test:8443/dav"_s},
        {"https://dav.test/dav/?user=a@b", u"https://dav.test/dav/?user=a@b"_s},
        {"https://dav.test/dav", u"https://dav.test/dav"_s},
        // A password typed with "/" or "@" in it.
        {"http://alice:pa/ss@dav.test/dav", u"http://dav.test/dav"_s},
        {"https://me@mail.test:p@s/s@dav.test:8443/dav", u"https://dav.test:8443/dav"_s},
        // A mail address as a folder of the path is no user info.
        {"https://dav.test/remote.php/dav/files/me@mail.test/",
         u"https://dav.test/remote.php/dav/files/me@mail.test/"_s},
    };
    for (const auto& [address, host] : cases) {
        const CloudCredential dav =
            credential("webdav", Json{{"serverUrl", address}, {"username", "alice"}, {"password", "pw"}});
        const CloudCredential s3 = credential("s3", Json{{"endpoint", address}, {"accessKey", "alice"}});
        EXPECT_EQ(dav.host(), host) << address;
        EXPECT_EQ(s3.host(), host) << address;
        EXPECT_EQ(dav.fingerprint(), u"webdav|"_s + host + u"|alice"_s);
        for (const QString& secret : {u"secret"_s, u"pa?ss"_s, u"pa/ss"_s, u"p@s/s"_s})
            EXPECT_FALSE(dav.displaySummary().contains(secret)) << address;
    }
    // The same server typed with and without user info is the same storage.
    EXPECT_EQ(credential("webdav", Json{{"serverUrl", "https://alice:x@dav.test"}, {"username", "alice"}}),
              credential("webdav", Json{{"serverUrl", "https://dav.test"}, {"username", "alice"}}));
}

TEST(CloudCredentialTest, SummariesMaskTheAccountAndShowNoSecret)
{
    EXPECT_EQ(credential("webdav",
                         Json{{"serverUrl", "https://dav.test"}, {"username", "abcd"}, {"password", "pw"}})
                  .displaySummary(),
              u"WebDAV · https://dav.test · abcd"_s);
    EXPECT_EQ(
        credential("webdav", Json{{"serverUrl", "https://dav.test"}, {"username", "abcde"}}).displaySummary(),
        u"WebDAV · https://dav.test · ab***de"_s);
    EXPECT_EQ(credential("s3", Json{{"accessKey", "AKIA1234"}, {"secretKey", "SK"}}).displaySummary(),
              u"S3 ·  · AK***34"_s);
    EXPECT_EQ(credential("baidu", Json{{"accessToken", "a"}}).displaySummary(), u"百度网盘 · 已授权"_s);
    EXPECT_EQ(credential("ftp", Json::object()).displaySummary(), u"ftp"_s);
}

TEST(CloudCredentialTest, JsonKeepsTypesAndDropsNulls)
{
    const CloudCredential read = CloudCredential::fromJson(
        Json::parse(R"({"endpoint": "oss.test", "type": "s3", "region": null, "pathStyle": false})"));
    EXPECT_EQ(read.type(), u"s3"_s);
    EXPECT_EQ(read.fields().dump(), R"({"endpoint":"oss.test","pathStyle":false})");
    EXPECT_EQ(read["pathStyle"], u"false"_s);
    EXPECT_EQ(read["region"], std::nullopt);
    EXPECT_EQ(read.toJson().dump(), R"({"type":"s3","endpoint":"oss.test","pathStyle":false})");
    EXPECT_EQ(CloudCredential::fromJson(Json::parse(R"({"serverUrl": "x"})")).type(), u""_s);
}
