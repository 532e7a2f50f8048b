/*
 * Supplies the values with which this app describes itself to the account library.
 * lumoraAccountConfig gathers them into one TovaniAccountConfig, taking the look from
 * lumoraAccountTheme, the section name from lumoraAppCode and the request version from
 * parseBuildNumber. Page addresses are joined to the maker's site by plain concatenation, so that
 * address has to end with a slash. Nothing is kept between calls: a call builds a fresh object.
 */
#include "account/src/config/lumora_account_config.h"

#ifndef LUMORA_MAKER_SITE_URL
#error "LUMORA_MAKER_SITE_URL is set by the build"
#endif

using namespace Qt::StringLiterals;

QString makerSiteUrl()
{
    return QStringLiteral(LUMORA_MAKER_SITE_URL);
}

QString lumoraContactEmail()
{
    return u"hello@tovani.app"_s;
}

TovaniAccountTheme lumoraAccountTheme()
{
    TovaniAccountTheme theme;
    theme.primary = QColor(QRgb(0xFFC33E2B));
    theme.secondary = QColor(QRgb(0xFFE06C5A));
    theme.success = QColor(QRgb(0xFF10B981));
    theme.accent = QColor(QRgb(0xFFFA704A));
    theme.cornerRadius = 18.0;
    // With this tone heroGradient derives its second colour from primary, so a change of primary
    // changes the whole header gradient.
    theme.tone = TovaniAccountTone::Utility;
    theme.accountIcon = u"person_outline_rounded"_s;
    theme.firstBackground = {QColor(Qt::white), QColor(QRgb(0xFF16171B))};
    theme.secondBackground = {QColor(Qt::white), QColor(QRgb(0xFF1C1D21))};
    return theme;
}

int parseBuildNumber(const QString& buildNumber)
{
    bool readable = false;
    // toInt clears the flag and gives 0 for text that is no whole number or does not fit an int.
    // So " 42 " gives 42, while "", "1.2", "0" and "-3" all give 1.
    const int build = buildNumber.trimmed().toInt(&readable);
    return readable && build > 0 ? build : 1;
}

QString lumoraAppCode()
{
    return u"content"_s;
}

TovaniAccountConfig lumoraAccountConfig(const QString& appVersion, const QString& buildNumber)
{
    const QString site = makerSiteUrl();

    TovaniAccountConfig config;
    // Forms the end of the keys under which CloudConfigSync keeps the credential and its
    // confirmation; with another id, the entries already stored would no longer be found.
    config.appId = u"1011"_s;
    config.productName = u"Lumora"_s;
    config.iconAsset = u"assets/icon/app_icon.png"_s;
    config.theme = lumoraAccountTheme();
    // "{app}" stays in the text here and is filled in by the config's URL methods: with the code
    // "content" the path becomes "content/agreement.html".
    config.agreementUrlTemplate = site + u"{app}/agreement.html"_s;
    config.privacyUrlTemplate = site + u"{app}/private.html"_s;
    config.agreementTextFile = u":/assets/legal/agreement.md"_s;
    config.privacyTextFile = u":/assets/legal/privacy.md"_s;
    config.helpUrlTemplate = site + u"{app}/"_s;
    config.changelogUrlTemplate = site + u"{app}/changelog.html"_s;
    config.appCode = lumoraAppCode();
    config.privacyVersion = 1;
    config.requestVersion = parseBuildNumber(buildNumber);
    config.appVersion = appVersion;
    config.slogan = u"你看到的好文章，都应该存在自己的电脑里。"_s;
    config.featureLines = {u"看到的好文章，存进自己电脑里"_s, u"文字图片全部本地化，删文了也还在"_s,
                           u"像读书一样精读：划线、写想法、导出笔记"_s};
    config.tagline = u"稍后阅读 · 本地优先 · 精读划线"_s;
    // shareText and shareUrl stay unset, so resolvedShareText composes its message around this
    // slogan and links to docsUrl().
    config.shareSlogan = u"好文章存进自己的电脑里，稍后读、精读都不怕原文被删"_s;
    config.makerSiteUrl = site;
    config.makerToolsLine = u"更多 Tovani 效率小工具"_s;
    // Designated initialisers must follow the order in which the struct declares its members. The
    // empty wechatGroupRemark makes resolvedWechatGroupRemark answer "Lumora".
    config.makerProfile = {
        .name = u"Tovani"_s,
        .biography = u"独立开发者，做让阅读和记录更顺手的小工具。"_s,
        .avatarUrl = site + u"assets/avatar.png"_s,
        .contactHandle = u"tovani_studio"_s,
        .contactEmail = lumoraContactEmail(),
        .officialAccountImageUrl = site + u"assets/official_account.png"_s,
        .feedbackFormUrl = site + u"feedback/"_s,
        .homePageUrl = site,
        .wechatId = u"tovani_studio"_s,
        .wechatGroupRemark = {},
        .officialAccountName = u"Tovani 小作坊"_s,
        .xiaohongshuName = u"Tovani 的小工具"_s,
        .worksTitle = u"Tovani 的其他作品"_s,
    };
    config.branding = {
        .companyName = u"Tovani Studio"_s,
        .personaTitle = u"独立开发者"_s,
        .madeByLine = u"Tovani 出品"_s,
        .rightsNotice = u"© 2026 Tovani Studio"_s,
    };
    return config;
}
