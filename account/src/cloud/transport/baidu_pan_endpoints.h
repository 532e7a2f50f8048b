#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// Where the Baidu Pan transport and its token refresh talk to. The build fixes the real values
// (CMake cache variables LUMORA_BAIDU_PAN_*, LUMORA_BAIDU_TOKEN_SERVER_URL); tests hand in their
// fake's addresses.
struct BaiduPanEndpoints {
    // Listing, file information, folder creation and deletion; no trailing "/".
    QString apiBaseUrl;
    // Uploads; no trailing "/".
    QString uploadBaseUrl;
    // The maker's account server that refreshes the tokens; no trailing "/".
    QString tokenServerUrl;
    // Sent as `User-Agent` with every Baidu call.
    QByteArray userAgent;
    // "/apps/<the app's folder>", used when the credential names no sandbox root.
    QString defaultSandboxRoot;
    // The hosts (with their subdomains) whose download links get the access token.
    QStringList downloadHosts;

    static BaiduPanEndpoints fromBuild();

    // Whether `link` is https (or, for a test's loopback host, http) on one of `downloadHosts`.
    bool isOwnDownloadLink(const QUrl& link) const;
};
