#pragma once

#include "account/src/models/account_session.h"
#include "account/src/models/app_recommend.h"
#include "account/src/models/app_version_config.h"
#include "account/src/models/campaign_config.h"
#include "account/src/network/json_kit.h"

#include <QList>
#include <QString>
#include <optional>

// The app configuration the account server delivers: the newest version, the announcements, the
// maker's other apps and the user's current session.
struct AppServerConfig {
    QList<AppRecommend> otherApps;
    std::optional<AppVersionConfig> version;
    QList<CampaignConfig> activities;
    std::optional<AccountSession> session;
    // The reply's code and message; 600 and "" for a configuration read from the cache.
    int statusCode = 600;
    QString statusMsg;

    // Reads the reply's "data" object. Throws ModelFormatError when a part has the wrong shape
    // ("otherApps" no object, its "data" no list of objects, "activities" no list, a campaign or
    // app or session that cannot be read).
    static AppServerConfig fromJson(const Json& object, int statusCode = 600, const QString& statusMsg = {});

    bool operator==(const AppServerConfig&) const = default;
};
