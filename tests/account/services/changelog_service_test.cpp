#include "account/src/services/changelog_service.h"
#include "tests/account/services/services_fixture.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

class ChangelogServiceTest : public ServicesFixture {
protected:
    ChangelogServiceTest() { QDir().mkpath(assets_ + u"/assets/set"_s); }

    void writeAsset(const QString& version, const QByteArray& text)
    {
        QFile file(assets_ + u"/"_s + ChangelogService::assetPath(version));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    TovaniAccountConfig config(int requestVersion, const QString& version = u"1.4.0"_s) const
    {
        TovaniAccountConfig config;
        config.appVersion = version;
        config.requestVersion = requestVersion;
        return config;
    }

    QString assets_ = home_.makeFolder(u"bundle"_s);
    ChangelogService service_{preferences_, assets_};
};

} // namespace

TEST_F(ChangelogServiceTest, TheAppCarriesAReadableChangelogOfThisVersion)
{
    ChangelogService bundled(preferences_);
    const std::optional<Changelog> changelog = runTask(bundled.load(QStringLiteral(LUMORA_TEST_APP_VERSION)));
    ASSERT_TRUE(changelog);
    EXPECT_EQ(changelog->version, QStringLiteral(LUMORA_TEST_APP_VERSION));
    EXPECT_FALSE(changelog->date.isEmpty());
    ASSERT_FALSE(changelog->changes.isEmpty());
    for (const ChangeSection& section : changelog->changes) {
        EXPECT_TRUE(QStringList({u"feature"_s, u"improvement"_s, u"fix"_s}).contains(section.type));
        EXPECT_FALSE(section.items.isEmpty());
    }
}

TEST_F(ChangelogServiceTest, ReadsEveryValueAsTextWithItsDefaults)
{
    writeAsset(u"2.0"_s, R"({"version": 2.0, "changes": [
        {"title": "杂项", "items": ["一", 2, true]},
        "not a section",
        {"type": "fix"}
    ]})");

    const std::optional<Changelog> changelog = runTask(service_.load(u"2.0"_s));

    ASSERT_TRUE(changelog);
    EXPECT_EQ(changelog->version, u"2.0"_s);
    EXPECT_EQ(changelog->date, u""_s);
    EXPECT_EQ(changelog->changes, (QList<ChangeSection>{{u"other"_s, u"杂项"_s, {u"一"_s, u"2"_s, u"true"_s}},
                                                        {u"fix"_s, u""_s, {}}}));
}

TEST_F(ChangelogServiceTest, AMissingOrMalformedFileGivesNoneAndOneErrorRecord)
{
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {u"3.0"_s, R"({"changes": {"type": "fix"}})"},
        {u"3.1"_s, R"({"changes": [{"items": "one"}]})"},
        {u"3.2"_s, "[]"},
        {u"3.3"_s, "{broken"},
        {u"3.4"_s, {}},
    };
    for (const auto& [version, text] : cases) {
        if (!text.isNull())
            writeAsset(version, text);
        EXPECT_EQ(runTask(service_.load(version)), std::nullopt) << version.toStdString();
    }
    EXPECT_EQ(runTask(service_.load(u""_s)), std::nullopt);

    const QStringList errors = logged(u"ChangelogService"_s);
    ASSERT_EQ(errors.size(), 5);
    EXPECT_TRUE(errors.at(0).startsWith(u"load failed: path=assets/set/v3.0.json, error="_s))
        << errors.at(0).toStdString();
    EXPECT_EQ(errors.at(4), u"load failed: path=assets/set/v3.4.json, error=asset not found"_s);
}

TEST_F(ChangelogServiceTest, HandsTheChangelogOutOncePerBuild)
{
    const QString key = ChangelogService::kLastVersionKey;

    EXPECT_EQ(runTask(service_.loadOnUpgrade(config(0))), std::nullopt);
    EXPECT_TRUE(logged(u"ChangelogService"_s).isEmpty());

    // Missing file: nothing, and the next start tries again.
    preferences_.setInt(key, 11);
    EXPECT_EQ(runTask(service_.loadOnUpgrade(config(12))), std::nullopt);
    EXPECT_EQ(preferences_.getInt(key), 11);

    writeAsset(u"1.4.0"_s, R"({"version": "1.4.0", "date": "2025-05-01"})");
    const std::optional<Changelog> first = runTask(service_.loadOnUpgrade(config(12)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->version, u"1.4.0"_s);
    EXPECT_EQ(preferences_.getInt(key), 12);
    EXPECT_EQ(runTask(service_.loadOnUpgrade(config(12))), std::nullopt);

    // A fresh installation (nothing stored) sees the installed version's changelog.
    preferences_.remove(key);
    EXPECT_TRUE(runTask(service_.loadOnUpgrade(config(12))));
}

TEST(ChangelogTest, ShareText)
{
    Changelog bare{u"1.4.0"_s, u"2025-05-01"_s, {}};
    EXPECT_EQ(bare.toShareText(u"Lumora"_s),
              u"【Lumora v1.4.0 更新日志】2025-05-01\n\n- 本次更新包含稳定性与体验优化"_s);
    EXPECT_EQ(bare.toShareText(u"Lumora"_s, u""_s), bare.toShareText(u"Lumora"_s));

    Changelog full{
        u"2.0"_s, u""_s, {{u"feature"_s, u"新功能"_s, {u"划线"_s, u"导出"_s}}, {u"fix"_s, u"修复"_s, {}}}};
    EXPECT_EQ(
        full.toShareText(u"Lumora"_s, u"https://lumora.test/d"_s),
        u"【Lumora v2.0 更新日志】\n\n· 新功能\n- 划线\n- 导出\n\n· 修复\n\n下载地址：https://lumora.test/d"_s);
}
