#include "account/src/cloud/cloud_provider_adapter.h"
#include "account/src/cloud/cloud_test_presets.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CloudProviderAdapterTest, MaskAccountKeepsTheEdgesOrTheMailDomain)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {u"a"_s, u"a***"_s},
        {u"abc"_s, u"a***"_s},
        {u"abcd"_s, u"a***"_s},
        {u"abcde"_s, u"ab***de"_s},
        {u"reader@example.com"_s, u"re***@example.com"_s},
        // "@" too early or at the end: the last two characters instead.
        {u"a@example.com"_s, u"a@***om"_s},
        {u"reader@"_s, u"re***r@"_s},
        {u"AKIAEXAMPLE99"_s, u"AK***99"_s},
    };
    for (const auto& [account, masked] : cases)
        EXPECT_EQ(CloudProviderAdapter::maskAccount(account), masked) << account.toStdString();
}

TEST(CloudProviderAdapterTest, HostOfGivesTheBareHostName)
{
    const struct {
        const char* type;
        Json fields;
        QString host;
    } cases[] = {
        {"s3", Json{{"endpoint", "oss-cn-hangzhou.aliyuncs.com"}}, u"oss-cn-hangzhou.aliyuncs.com"_s},
        {"s3", Json{{"endpoint", "http://127.0.0.1:9000"}}, u"127.0.0.1"_s},
        {"s3", Json{{"endpoint", "minio.local:9000/"}}, u"minio.local"_s},
        {"webdav", Json{{"serverUrl", "https://dav.example.com/dav/"}}, u"dav.example.com"_s},
        {"webdav", Json{{"serverUrl", "https://user:secret@dav.example.com/dav"}}, u"dav.example.com"_s},
        {"webdav", Json{{"serverUrl", "httpdav.example.com"}}, u"httpdav.example.com"_s},
        {"webdav", Json::object(), QString()},
        {"baidu", Json::object(), u"pan.baidu.com"_s},
        // An address that does not parse is shown as typed.
        {"s3", Json{{"endpoint", "oss.example.com:port"}}, u"oss.example.com:port"_s},
    };
    for (const auto& [type, fields, host] : cases) {
        const CloudCredential credential(QString::fromLatin1(type), fields);
        EXPECT_EQ(CloudProviderAdapter::hostOf(credential), host) << fields.dump();
    }
}

TEST(CloudProviderAdapterTest, TheRegistryOffersWebDavThenS3AndNoBaidu)
{
    const QList<CloudProviderAdapter> all = CloudProviderRegistry::all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, u"webdav"_s);
    EXPECT_EQ(all[1].id, u"s3"_s);
    EXPECT_EQ(CloudProviderRegistry::byId(u"s3"_s)->displayName, u"S3 对象存储"_s);
    EXPECT_EQ(CloudProviderRegistry::byId(u"baidu"_s), std::nullopt);
    EXPECT_EQ(CloudProviderRegistry::byId(u"WebDAV"_s), std::nullopt);
}

TEST(CloudProviderAdapterTest, FormsEditExactlyTheFieldsTheCredentialReads)
{
    const auto keysOf = [](const CloudProviderAdapter& adapter) {
        QStringList keys;
        for (const CloudFieldDescriptor& field : adapter.fields)
            keys.append(field.key + (field.obscure ? u"*"_s : QString()));
        return keys;
    };
    const WebDavProviderAdapter webdav;
    EXPECT_EQ(keysOf(webdav), (QStringList{u"serverUrl"_s, u"username"_s, u"password*"_s}));
    ASSERT_EQ(webdav.presets.size(), 1);
    EXPECT_EQ(webdav.presets[0].label, u"坚果云"_s);
    EXPECT_EQ(webdav.presets[0].values.value(u"serverUrl"_s), webdav.fields[0].hint);
    EXPECT_EQ(webdav.fields[0].keyboard, CloudFieldKeyboard::Url);

    const S3ProviderAdapter s3;
    EXPECT_EQ(keysOf(s3), (QStringList{u"endpoint"_s, u"accessKey"_s, u"secretKey*"_s, u"bucket"_s,
                                       u"region"_s, u"pathStyle"_s}));
    EXPECT_TRUE(s3.presets.isEmpty());
    EXPECT_TRUE(s3.fields[5].help);
}

TEST(CloudProviderAdapterTest, TheOldTestStorageIsKnownByFingerprintAndCarriesNoSecret)
{
    const CloudCredential preset = CloudTestPresets::qiniuS3();
    EXPECT_EQ(preset.type(), u"s3"_s);
    EXPECT_EQ(preset["accessKey"], u"Tq3wVbR8_yKpLm2NxZc5HdGf7JsWe4Ua9Ct6YrQv"_s);
    EXPECT_EQ(preset["pathStyle"], u"false"_s);
    EXPECT_TRUE(preset.fields()["pathStyle"].is_boolean());
    EXPECT_EQ(preset["secretKey"], std::nullopt);
    EXPECT_FALSE(preset.isComplete());

    // A stored copy of it, with whatever secret an earlier build filled in, is the same storage.
    Json stored = preset.toJson();
    stored["secretKey"] = "anything";
    stored["bucket"] = "other";
    EXPECT_EQ(CloudCredential::fromJson(stored), preset);
}
