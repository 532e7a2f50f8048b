#include "account/src/config/lumora_account_config.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LumoraAccountConfigTest, DescribesTheAppWithTheMakersPages)
{
    const TovaniAccountConfig config = lumoraAccountConfig(u"0.1.0"_s, u"7"_s);
    const QString site = makerSiteUrl();

    EXPECT_TRUE(site.startsWith(u"https://"_s) && site.endsWith(u'/'));
    EXPECT_EQ(config.appId, u"1011"_s);
    EXPECT_EQ(config.productName, u"Lumora"_s);
    EXPECT_EQ(config.appCode, u"content"_s);
    EXPECT_EQ(config.appVersion, u"0.1.0"_s);
    EXPECT_EQ(config.requestVersion, 7);
    EXPECT_EQ(config.privacyUrl(), site + u"content/private.html"_s);
    EXPECT_EQ(config.agreementUrl(), site + u"content/agreement.html"_s);
    EXPECT_EQ(config.changelogUrl(), site + u"content/changelog.html"_s);
    EXPECT_EQ(config.resolvedShareAppUrl(), site + u"content/"_s);
    EXPECT_EQ(config.resolvedShareSlogan(), u"好文章存进自己的电脑里，稍后读、精读都不怕原文被删"_s);
    EXPECT_TRUE(config.resolvedShareText().startsWith(u"我在用 Lumora：好文章存进自己的电脑里"_s));
    EXPECT_TRUE(config.resolvedShareText().endsWith(u"：https://"_s + site.mid(8)));
    EXPECT_EQ(config.featureLines.size(), 3);
    EXPECT_TRUE(config.accountServerUrl.endsWith(u'/'));
}

TEST(LumoraAccountConfigTest, AnUnreadableBuildNumberCountsAsOne)
{
    // Empty, non-numeric, zero and negative build numbers all fall back to request version 1.
    for (const QString& build : {u""_s, u"abc"_s, u"0"_s, u"-3"_s})
        EXPECT_EQ(lumoraAccountConfig(u"0.1.0"_s, build).requestVersion, 1) << build.toStdString();
    // Spaces around the number are tolerated: " 42 " gives 42 and not the fallback.
    EXPECT_EQ(lumoraAccountConfig(u"0.1.0"_s, u" 42 "_s).requestVersion, 42);
}

TEST(LumoraAccountConfigTest, TheThemeIsTheAppsRed)
{
    const TovaniAccountTheme theme = lumoraAccountTheme();
    EXPECT_EQ(theme.primary, QColor(QRgb(0xFFC33E2B)));
    EXPECT_EQ(theme.accent, QColor(QRgb(0xFFFA704A)));
    EXPECT_EQ(theme.cornerRadius, 18.0);
    EXPECT_EQ(theme.firstBackground.second, QColor(QRgb(0xFF16171B)));
    // QColor keeps its channels rounded, so 0.08 need not come back exactly and is compared with a
    // tolerance.
    EXPECT_NEAR(theme.subtleFill(false).alphaF(), 0.08, 0.001);
    EXPECT_EQ(theme.textSecondary(false), QColor(QRgb(0xFF6B7280)));
    // The utility tone darkens the primary colour by 18 %.
    EXPECT_EQ(theme.heroGradient().second,
              QColor(qRound(0xC3 * 0.82), qRound(0x3E * 0.82), qRound(0x2B * 0.82)));
}
