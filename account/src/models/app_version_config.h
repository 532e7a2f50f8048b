#pragma once

#include "account/src/network/json_kit.h"

#include <QString>

// The newest version of the app as the server announces it.
struct AppVersionConfig {
    QString name;
    // The version's build number, compared with the request version.
    qint64 code = 0;
    QString changelog;
    QString apkUrl;
    bool enable = true;
    // An update that must be taken.
    bool forceUpdate = false;
    // The lowest build that may go on without updating (below 1: none).
    qint64 minSupportedCode = 0;
    QString marketUrl;
    // "landing" (a page that offers the download) or "direct" (the file itself).
    QString urlType = QStringLiteral("landing");

    static AppVersionConfig fromJson(const Json& object);

    // The address of the download: `marketUrl` when set, else `apkUrl`.
    QString downloadUrl() const;
    // A page that offers the download, unless `urlType` is "direct".
    bool isLandingUrl() const;
    // Whether the build `current` should be offered this version.
    bool shouldPrompt(qint64 current) const;

    bool operator==(const AppVersionConfig&) const = default;
};
