/*
 * Checks how a config turns its raw fields into page addresses and share texts, and which colours
 * the theme gives to changelog sections. makeConfig fills a config by hand, and the fallback test
 * then blanks or sets fields one after another. The getters work from the fields as they are at
 * the call, so each change shows in the next result.
 */
#include "account/src/config/tovani_account_config.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TovaniAccountConfig makeConfig()
{
    TovaniAccountConfig config;
    config.appId = u"1011"_s;
    config.productName = u"Lumora"_s;
    config.appCode = u"content"_s;
    config.agreementUrlTemplate = u"https://maker.test/{app}/agreement.html"_s;
    config.privacyUrlTemplate = u"https://maker.test/{app}/private.html"_s;
    config.helpUrlTemplate = u"https://maker.test/{app}/"_s;
    config.changelogUrlTemplate = u"https://maker.test/{app}/changelog.html"_s;
    config.slogan = u"你看到的好文章，都应该存在自己的手机里。"_s;
    config.shareSlogan = u"好文章存进自己的手机里"_s;
    config.makerSiteUrl = u"https://maker.test/"_s;
    config.makerToolsLine = u"更多小工具"_s;
    config.branding.madeByLine = u"小作坊出品"_s;
    return config;
}

} // namespace

TEST(TovaniAccountConfigTest, FillsTheAppCodeIntoThePageTemplates)
{
    const TovaniAccountConfig config = makeConfig();
    EXPECT_EQ(config.privacyUrl(), u"https://maker.test/content/private.html"_s);
    EXPECT_EQ(config.agreementUrl(), u"https://maker.test/content/agreement.html"_s);
    EXPECT_EQ(config.changelogUrl(), u"https://maker.test/content/changelog.html"_s);
    EXPECT_EQ(config.resolvedShareAppUrl(), config.docsUrl());
    EXPECT_TRUE(config.accountServerUrl.endsWith(u'/'));
}

TEST(TovaniAccountConfigTest, ShareTextsFallBackInTurn)
{
    TovaniAccountConfig config = makeConfig();
    // A text of spaces counts as unset, so the share text is composed from the other fields.
    config.shareText = u"   "_s;
    EXPECT_EQ(config.resolvedShareText(),
              u"我在用 Lumora：好文章存进自己的手机里\n\n📱 Lumora（小作坊出品）："
              u"https://maker.test/content/\n🧰 更多小工具：https://maker.test/"_s);
    // Two steps down: a blank shareSlogan gives way to slogan, and once that is empty too, to a
    // built-in sentence.
    config.shareSlogan = u" "_s;
    EXPECT_EQ(config.resolvedShareSlogan(), config.slogan);
    config.slogan.clear();
    EXPECT_EQ(config.resolvedShareSlogan(), u"一款用心打磨的小工具"_s);
    // A text of one's own is trimmed and replaces the composed one whole, so the address set next
    // does not appear in it.
    config.shareText = u"  自己的话 "_s;
    config.shareUrl = u" https://share.test "_s;
    EXPECT_EQ(config.resolvedShareText(), u"自己的话"_s);
    EXPECT_EQ(config.resolvedShareAppUrl(), u"https://share.test"_s);
}

TEST(TovaniAccountThemeTest, ChangelogSectionsHaveTheirColours)
{
    EXPECT_EQ(TovaniAccountTheme::changelogSectionColor(u"other"_s, false), QColor(QRgb(0xFF9CA0A8)));
    EXPECT_EQ(TovaniAccountTheme::changelogSectionColor(u"fix"_s, true), QColor(QRgb(0xFFFB923C)));
    EXPECT_EQ(TovaniAccountTheme::changelogSectionColor(u"feature"_s, false), QColor(QRgb(0xFF22C55E)));
}
