#include "account/src/services/cloud_credential.h"
#include "tests/support/qt_printers.h"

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
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.fingerprint(), u"s3|oss.test|AK"_s);
    EXPECT_NE(first, credential("s3", Json{{"endpoint", "oss.test"}, {"accessKey", "AK2"}}));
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
