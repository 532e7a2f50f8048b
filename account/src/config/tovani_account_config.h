#pragma once

#include "account/src/config/account_server.h"
#include "account/src/config/tovani_account_theme.h"

#include <QString>
#include <QStringList>

// The maker as the about and feedback screens present them.
struct TovaniAccountMakerProfile {
    QString name;
    QString biography;
    QString avatarUrl;
    QString contactHandle;
    QString contactEmail;
    QString officialAccountImageUrl;
    QString feedbackFormUrl;
    // The developer's own page, opened from the about page's developer card.
    QString homePageUrl;
    QString wechatId;
    // What a request to join the WeChat group should say; empty: the product name.
    QString wechatGroupRemark;
    QString officialAccountName;
    QString xiaohongshuName;
    // The title of the about page's card of the maker's other apps.
    QString worksTitle;
};

struct TovaniAccountBranding {
    QString companyName;
    QString personaTitle;
    QString madeByLine;
    // With the year; the about page's footer.
    QString rightsNotice;
};

// How the app describes itself to the account library: built once in code at start-up and read
// through accountConfigProvider. The page templates hold "{app}", which the app code replaces.
struct TovaniAccountConfig {
    QString appId;
    QString productName;
    QString iconAsset;
    TovaniAccountTheme theme;
    // Ends with "/".
    QString accountServerUrl = ::accountServerUrl();
    QString agreementUrlTemplate;
    QString privacyUrlTemplate;
    QString helpUrlTemplate;
    // Markdown files (or resources) of the two texts the app carries and shows in a page of its
    // own; empty: the web page alone.
    QString agreementTextFile;
    QString privacyTextFile;
    QString changelogUrlTemplate;
    QString appCode;
    int privacyVersion = 1;
    // The installed build number (1 when it cannot be read).
    int requestVersion = 1;
    QString appVersion;
    QString slogan;
    QStringList featureLines;
    QString tagline;
    QString shareText;
    QString shareSlogan;
    QString shareUrl;
    QString makerSiteUrl;
    QString makerToolsLine;
    TovaniAccountMakerProfile makerProfile;
    TovaniAccountBranding branding;

    QString agreementUrl() const;
    QString privacyUrl() const;
    QString docsUrl() const;
    QString changelogUrl() const;
    // The share address trimmed, else docsUrl().
    QString resolvedShareAppUrl() const;
    // The share slogan trimmed, else the slogan trimmed, else "一款用心打磨的小工具".
    QString resolvedShareSlogan() const;
    // The share text trimmed, else the text composed of the name, slogan, address and maker.
    QString resolvedShareText() const;
    // The WeChat group remark trimmed, else the product name.
    QString resolvedWechatGroupRemark() const;
};
